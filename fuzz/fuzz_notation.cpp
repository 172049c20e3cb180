// Move notation and scrambles, as typed, pasted or stored: every model and
// every reverse must take any text without a crash.
#include "puzzle/cube_model.h"
#include "puzzle/nxn_cube_model.h"
#include "puzzle/scramble_generator.h"
#include "domain/cube_colors.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const QMap<QString, QString> colors = STANDARD_CUBE_COLORS;
    const int cube_size = 2 + data[0] % 6;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    NxNCubeModel cube(cube_size, colors);
    cube.apply_scramble(text);
    (void)NxNCubeModel::get_reverse_scramble(text);
    for (const QString& token : NxNCubeModel::split_scramble(text)) {
        (void)NxNCubeModel::parse_move(token);
        (void)NxNCubeModel::invert_move(token);
        (void)NxNCubeModel::normalize_move(token);
    }
    for (const char* puzzle : {"square1", "skewb", "pyraminx"})
        (void)ScrambleGenerator::reverse_scramble(text, QString::fromLatin1(puzzle));
    (void)ScrambleGenerator::square1_tokens(text);
    return 0;
}
