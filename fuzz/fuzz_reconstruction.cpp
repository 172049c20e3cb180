// Reconstruction texts and pages, as pasted or fetched: any bytes must parse
// without a crash, and whatever comes back must be a whole replay.
#include "replay/replay_data_parser.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto& replay : {ReplayDataParser::parse(text),
                               ReplayDataParser::parse_reconstruction_page(
                                   text, QStringLiteral("https://example.org/solve/1"))}) {
        if (replay && (replay->scramble.isEmpty() || replay->moves.empty()))
            std::abort();
    }
    const auto pairs = ReplayDataParser::detect_concatenated_moves(text);
    (void)ReplayDataParser::fix_concatenated_moves(text, pairs);
    return 0;
}
