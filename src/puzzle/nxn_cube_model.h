#pragma once

#include <QChar>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class CubeModel;

// A move token parsed into its parts; `base` is null when the token names no move.
struct ParsedMove
{
    static constexpr int SLICE = 0;  // M E S: the middle slice of the 3x3x3 only
    static constexpr int INNER_SLICES = -1;  // m e s: every inner layer
    static constexpr int LAYER_RANGE = -2;  // "2-3Rw"
    static constexpr int ROTATION = -999;  // x y z

    QChar base;  // U L F R B D, M E S, x y z
    bool wide = false;
    int depth = 0;
    // 1 clockwise quarter turn, 2 half turn, 3 counter-clockwise (three
    // quarter turns), -2 a half turn written with a prime.
    int turn_count = 1;
    int first_layer = 0;  // layer ranges only
    int last_layer = 0;

    bool is_move() const { return !base.isNull(); }
    bool operator==(const ParsedMove&) const = default;
};

// The sticker model of the cubes 2x2x2 to 7x7x7 and the parser of the full
// cube notation. Faces U L F R B D, N x N stickers each, row-major, in the
// 3x3x3 model's orientation; at N = 3 the layout is the same index for index.
class NxNCubeModel
{
public:
    static const QStringList FACE_ORDER;
    static const QMap<QChar, int> FACE_INDEX;
    static const QMap<QChar, QChar> OPPOSITE_FACE;

    // Throws std::invalid_argument for sizes outside 2..7.
    explicit NxNCubeModel(int size = 3);
    // With the colours given: for threads that must not read the settings.
    NxNCubeModel(int size, const QMap<QString, QString>& colors);

    int size() const { return n; }
    // A face missing from the custom map is grey.
    void reset(const std::optional<QMap<QString, QString>>& colors = std::nullopt);
    NxNCubeModel clone() const { return *this; }

    int get_face_offset(QChar face) const;
    QString get_sticker(QChar face, int row, int column) const;
    void set_sticker(QChar face, int row, int column, const QString& color);
    QStringList get_face_state(QChar face) const;

    static ParsedMove parse_move(const QString& token);
    void apply_move(const QString& token);
    void apply_scramble(const QString& scramble);
    // The scramble cut into move tokens: "R2U'" gives R2 and U'.
    static QStringList split_scramble(const QString& scramble);
    static QString invert_move(const QString& token);
    static QString get_reverse_scramble(const QString& scramble);
    static QString normalize_move(const QString& token);

    // Colour-neutral: every face one colour, whatever colour.
    bool is_solved() const;

    // Throws std::invalid_argument unless N = 3.
    CubeModel to_3x3_model() const;
    static NxNCubeModel from_3x3_model(const CubeModel& model);

    static QMap<QString, QString> get_colors();

    int n;
    QStringList state;  // 6 x N x N colours

private:
    // Layer d (1 = outer) of the face, clockwise as seen from that face.
    void turn_layer(int face, int depth);
    void turn_face_stickers(int face);
    void turn_rotation(int face);
    void turn_once(const ParsedMove& move);
};
