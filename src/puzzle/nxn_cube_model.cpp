/*
 * Keeps a cube of size 2 to 7 as one flat list of sticker colours and turns it by cycling entries
 * four at a time. A token goes through apply_move to parse_move, turn_once picks the layers the
 * result stands for, and turn_layer finds the stickers of each layer from a face and a depth
 * counted from that face. Only clockwise quarter turns are carried out; half and counter-clockwise
 * turns are repeats of them. The index formulas all use n, so state must hold 6 x n x n entries
 * before a turn. Parsing, splitting and inverting are static and touch no cube.
 */
#include "puzzle/nxn_cube_model.h"

#include "puzzle/cube_3x3_turns.h"
#include "puzzle/cube_model.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

// These numbers are also the order of the face blocks in state, so they must agree with
// FACE_ORDER, FACE_INDEX and the string "ULFRBD" in turn_rotation.
constexpr int U = 0, L = 1, F = 2, R = 3, B = 4, D = 5;
const QChar TYPOGRAPHIC_PRIME(0x2019);

bool is_prime(QChar c, bool typographic_allowed = true)
{
    return c == QLatin1Char('\'') || (typographic_allowed && c == TYPOGRAPHIC_PRIME);
}

// How many characters at the end of the token form its turn suffix, and the
// turn count that suffix gives.
std::pair<int, int> read_suffix(const QString& token)
{
    // Two-character endings are tried first: judged by its last character alone, "R2'" would be a
    // counter-clockwise quarter turn instead of a half turn. Three quarter turns backwards equal
    // one forwards, so "3'" gives 1.
    const int len = static_cast<int>(token.size());
    if (len >= 2) {
        const QChar a = token.at(len - 2);
        const QChar b = token.at(len - 1);
        if ((a == QLatin1Char('2') && is_prime(b)) || (is_prime(a) && b == QLatin1Char('2')))
            return {2, -2};
        if ((a == QLatin1Char('3') && is_prime(b)) || (is_prime(a) && b == QLatin1Char('3')))
            return {2, 1};
    }
    if (len >= 1) {
        const QChar last = token.at(len - 1);
        if (is_prime(last))
            return {1, 3};
        if (last == QLatin1Char('3'))
            return {1, 3};
        if (last == QLatin1Char('2'))
            return {1, 2};
    }
    return {0, 1};
}

// Group 5 takes any run of suffix marks, which range_turn_count then reads. Letters match in
// either case, so parse_move raises the face letter itself.
const QRegularExpression& layer_range_pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d+)-(\\d+)([ULFRBD])(w?)(['23]*)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Looks only at which marks occur, not at their order, and 3 outranks 2: "3'" gives 1, "2'" and
// "'2" both give -2, and no mark gives 1.
int range_turn_count(const QString& modifiers)
{
    const bool three = modifiers.contains(QLatin1Char('3'));
    const bool two = modifiers.contains(QLatin1Char('2'));
    const bool prime = modifiers.contains(QLatin1Char('\''));
    if (three)
        return prime ? 1 : 3;
    if (two)
        return prime ? -2 : 2;
    return prime ? 3 : 1;
}

}  // namespace

const QStringList NxNCubeModel::FACE_ORDER = {"U", "L", "F", "R", "B", "D"};
const QMap<QChar, int> NxNCubeModel::FACE_INDEX = {{'U', U}, {'L', L}, {'F', F},
                                                   {'R', R}, {'B', B}, {'D', D}};
const QMap<QChar, QChar> NxNCubeModel::OPPOSITE_FACE = {{'U', 'D'}, {'D', 'U'}, {'L', 'R'},
                                                        {'R', 'L'}, {'F', 'B'}, {'B', 'F'}};

NxNCubeModel::NxNCubeModel(int size)
    : NxNCubeModel(size, get_colors())
{
}

// The size is checked before reset, which allocates and fills state from n.
NxNCubeModel::NxNCubeModel(int size, const QMap<QString, QString>& colors)
    : n(size)
{
    if (size < 2 || size > 7)
        throw std::invalid_argument(
            QStringLiteral("Cube size must be between 2 and 7, got %1").arg(size).toStdString());
    reset(colors);
}

QMap<QString, QString> NxNCubeModel::get_colors()
{
    return CubeModel::get_colors();
}

void NxNCubeModel::reset(const std::optional<QMap<QString, QString>>& colors)
{
    const QMap<QString, QString> palette = colors ? *colors : get_colors();
    state.clear();
    state.reserve(6 * n * n);
    for (const QString& face : FACE_ORDER) {
        const QString color = palette.value(face, FALLBACK_STICKER_COLOR);
        for (int i = 0; i < n * n; ++i)
            state.append(color);
    }
}

// On a 4x4x4 the R block starts at 3 * 16 = 48, so R row 1, column 2 is entry 48 + 4 + 2 = 54.
// Lower case is accepted, and an unknown letter gives offset 0, the U block.
int NxNCubeModel::get_face_offset(QChar face) const
{
    return FACE_INDEX.value(face.toUpper(), 0) * n * n;
}

QString NxNCubeModel::get_sticker(QChar face, int row, int column) const
{
    return state.at(get_face_offset(face) + row * n + column);
}

// Row and column must lie in 0 to n - 1: a column of n would land in the next row, or in the next
// face from the last row.
void NxNCubeModel::set_sticker(QChar face, int row, int column, const QString& color)
{
    state[get_face_offset(face) + row * n + column] = color;
}

QStringList NxNCubeModel::get_face_state(QChar face) const
{
    return state.mid(get_face_offset(face), n * n);
}

// The typographic prime is replaced first, so CubeModel's normalizer gets only the plain
// apostrophe.
QString NxNCubeModel::normalize_move(const QString& token)
{
    QString plain = token;
    plain.replace(TYPOGRAPHIC_PRIME, QLatin1Char('\''));
    return CubeModel::normalize_move(plain);
}

// Peels the token from the outside in: suffix, w, leading digits, then the letter. "3Rw'" loses
// the prime (turn count 3), then the w (wide), then the 3 (prefix), which leaves R with depth 3:
// the three outer layers, counter-clockwise. Text that names no move gives a null base instead of
// an exception.
ParsedMove NxNCubeModel::parse_move(const QString& raw)
{
    ParsedMove move;
    const QString token = raw.trimmed();
    if (token.isEmpty())
        return move;

    // Only a range has a hyphen; the pattern is not tried on every plain turn.
    if (token.contains(QLatin1Char('-'))) {
        const auto range = layer_range_pattern().match(token);
        if (range.hasMatch()) {
            // The w of a range is accepted but not stored, since turn_once turns the same layers
            // with or without it.
            move.base = range.captured(3).at(0).toUpper();
            move.first_layer = range.captured(1).toInt();
            move.last_layer = range.captured(2).toInt();
            move.depth = ParsedMove::LAYER_RANGE;
            move.turn_count = range_turn_count(range.captured(5));
            return move;
        }
    }

    const auto [suffix_length, turn_count] = read_suffix(token);
    move.turn_count = turn_count;
    QString body = token.left(token.size() - suffix_length);
    const bool wide = body.contains(QLatin1Char('w'), Qt::CaseInsensitive);
    body.remove(QLatin1Char('w'), Qt::CaseInsensitive);

    int digits = 0;
    // isDigit also accepts digits of other scripts, which toInt would not read, so only ASCII
    // digits count as a prefix.
    while (digits < body.size() && body.at(digits).isDigit() && body.at(digits).unicode() < 0x80)
        ++digits;
    // This also keeps body.at(digits) below in range. A lone "3" ends here: read_suffix takes it
    // as a suffix and the body is empty.
    if (digits == body.size())
        return ParsedMove{};  // nothing after the prefix
    const bool has_prefix = digits > 0;
    const int prefix = has_prefix ? body.left(digits).toInt() : 0;
    const QChar c = body.at(digits);

    switch (c.unicode()) {
    case 'x': case 'y': case 'z':
        move.base = c;
        move.depth = ParsedMove::ROTATION;
        return move;
    case 'M': case 'E': case 'S':
        move.base = c;
        move.depth = ParsedMove::SLICE;
        return move;
    // Case matters for slices: on a 5x5x5 "m" turns layers 2 to 4, while "M" parses as a move but
    // turn_once does nothing with it.
    case 'm': case 'e': case 's':
        move.base = c.toUpper();
        move.depth = ParsedMove::INNER_SLICES;
        return move;
    case 'r': case 'l': case 'u': case 'd': case 'f': case 'b':
        move.base = c.toUpper();
        move.wide = true;
        move.depth = has_prefix ? prefix : 2;
        return move;
    case 'R': case 'L': case 'U': case 'D': case 'F': case 'B':
        move.base = c;
        // The prefix changes meaning with w. On a 5x5x5 "3Rw" turns layers 1 to 3 together, while
        // "3R" turns the third layer alone.
        if (wide) {
            move.wide = true;
            move.depth = has_prefix ? prefix : 2;
        } else {
            move.depth = has_prefix ? prefix : 1;
        }
        return move;
    default:
        return ParsedMove{};
    }
}

void NxNCubeModel::turn_face_stickers(int face)
{
    // (r, c) moves to (c, N-1-r): each ring of four is one 4-cycle.
    QString* s = state.data() + face * n * n;
    // Each pass handles one ring and stops one short of its last corner, which already belongs to
    // the cycle begun at the first. A 4x4 face takes 3 + 1 = 4 cycles for its 16 stickers; with
    // odd n the centre is left alone.
    for (int r = 0; r < n / 2; ++r) {
        for (int c = r; c < n - 1 - r; ++c) {
            const int a = r * n + c;
            const int b = c * n + (n - 1 - r);
            const int d2 = (n - 1 - r) * n + (n - 1 - c);
            const int e = (n - 1 - c) * n + r;
            cube3::cycle4(s, a, b, d2, e);
        }
    }
}

// Depth must lie in 1 to n. At depth n the opposite face's own stickers stay put, so a caller
// turning the whole cube has to turn them itself.
void NxNCubeModel::turn_layer(int face, int depth)
{
    if (depth == 1)
        turn_face_stickers(face);
    // The layer is line i on faces that count from the turning face and line j on those that count
    // towards it. For R at depth 2 on a 4x4x4, i = 1 and j = 2, so with t = 0 the cycle is U(0,2),
    // B(3,1), D(0,2), F(0,2); B runs backwards because it is seen from behind.
    const int i = depth - 1;
    const int j = n - depth;
    const int nn = n * n;
    auto at = [&](int f, int row, int column) { return f * nn + row * n + column; };
    // data() detaches the implicitly shared list, so a clone made earlier keeps its colours.
    QString* s = state.data();
    for (int t = 0; t < n; ++t) {
        const int rt = n - 1 - t;
        std::array<int, 4> strip{};
        switch (face) {
        case U: strip = {at(F, i, t), at(L, i, t), at(B, i, t), at(R, i, t)}; break;
        case D: strip = {at(F, j, t), at(R, j, t), at(B, j, t), at(L, j, t)}; break;
        case R: strip = {at(U, t, j), at(B, rt, i), at(D, t, j), at(F, t, j)}; break;
        case L: strip = {at(U, t, i), at(F, t, i), at(D, t, i), at(B, rt, j)}; break;
        case F: strip = {at(U, j, t), at(R, t, i), at(D, i, rt), at(L, rt, j)}; break;
        case B: strip = {at(U, i, rt), at(L, t, i), at(D, j, t), at(R, rt, j)}; break;
        default: return;
        }
        cube3::cycle4(s, strip[0], strip[1], strip[2], strip[3]);
    }
}

void NxNCubeModel::turn_rotation(int face)
{
    // Every layer of the face clockwise, and the opposite face's own stickers
    // counter-clockwise (its layer N is among the layers just turned).
    for (int d = 1; d <= n; ++d)
        turn_layer(face, d);
    // OPPOSITE_FACE is keyed by letter, so the index is turned back into one. Three clockwise
    // quarter turns then make the counter-clockwise one.
    const int opposite = FACE_INDEX.value(OPPOSITE_FACE.value(QLatin1Char("ULFRBD"[face])));
    for (int k = 0; k < 3; ++k)
        turn_face_stickers(opposite);
}

// One quarter turn in the move's base direction; turn_count is left to apply_move. The named
// depths are ruled out first because they are markers, not layer numbers, and must not reach the
// comparisons further down.
void NxNCubeModel::turn_once(const ParsedMove& move)
{
    const QChar base = move.base;
    if (move.depth == ParsedMove::ROTATION) {
        turn_rotation(base == QLatin1Char('x') ? R : base == QLatin1Char('y') ? U : F);
        return;
    }
    if (move.depth == ParsedMove::SLICE || move.depth == ParsedMove::INNER_SLICES) {
        if (move.depth == ParsedMove::SLICE && n != 3)
            return;  // M E S name the middle slice of the 3x3x3 only
        // M turns the way L does, E the way D does and S the way F does. On a 2x2x2 there is no
        // inner layer and the loop does not run.
        const int face = base == QLatin1Char('M') ? L : base == QLatin1Char('E') ? D : F;
        for (int d = 2; d <= n - 1; ++d)
            turn_layer(face, d);
        return;
    }
    const int face = FACE_INDEX.value(base);
    if (move.depth == ParsedMove::LAYER_RANGE) {
        // Ranges are clamped to the inner layers: "1-3R" on a 5x5x5 turns layers 2 and 3 and
        // leaves the outer one.
        for (int d = std::max(move.first_layer, 2); d <= std::min(move.last_layer, n - 1); ++d)
            turn_layer(face, d);
        return;
    }
    if (n == 3) {
        // Wide moves are the face and the middle slice whatever the depth; any
        // depth but 1 on a single layer is the middle slice alone.
        if (move.wide || move.depth == 1)
            turn_layer(face, 1);
        if (move.wide || move.depth != 1)
            turn_layer(face, 2);
        return;
    }
    if (move.wide) {
        // Looping up to layer n would leave the opposite face's stickers unturned, so this case
        // goes to turn_rotation. "Rw" on a 2x2x2 has depth 2 and lands here.
        if (move.depth >= n) {
            turn_rotation(face);  // every layer: the whole cube turns
            return;
        }
        for (int d = 1; d <= move.depth; ++d)
            turn_layer(face, d);
        return;
    }
    // A single layer at depth n or beyond is ignored, so "4R" does nothing on a 4x4x4.
    if (move.depth == 1 || (move.depth >= 2 && move.depth <= n - 1))
        turn_layer(face, move.depth);
}

void NxNCubeModel::apply_move(const QString& token)
{
    const ParsedMove move = parse_move(token);
    if (!move.is_move())
        return;
    // The count -2 differs from 2 only in how it was written, so abs gives two quarter turns for
    // both; 3 is the counter-clockwise turn.
    const int times = std::abs(move.turn_count);
    for (int k = 0; k < times; ++k)
        turn_once(move);
}

QStringList NxNCubeModel::split_scramble(const QString& scramble)
{
    static const QRegularExpression white(QStringLiteral("\\s+"));
    // A 2 or 3 right after a letter is taken as that letter's suffix: "R3Uw" gives R3 and Uw. To
    // get R and 3Uw a blank must stand between them.
    static const QRegularExpression move(QStringLiteral("[0-9]*[A-Za-z]w?[23]?['\u2019]?2?"));
    QStringList tokens;
    for (const QString& piece : scramble.split(white, Qt::SkipEmptyParts)) {
        for (auto it = move.globalMatch(piece); it.hasNext();)
            tokens << it.next().captured(0);
    }
    return tokens;
}

void NxNCubeModel::apply_scramble(const QString& scramble)
{
    for (const QString& token : split_scramble(scramble))
        apply_move(token);
}

// Keeps the token's own spelling up to the suffix and replaces only the suffix, so "3Rw" becomes
// "3Rw'" and "3Rw'" becomes "3Rw". Half turns undo themselves, and both 2 and -2 come out with a
// plain 2.
QString NxNCubeModel::invert_move(const QString& raw)
{
    const ParsedMove move = parse_move(raw);
    if (!move.is_move())
        return {};
    const QString token = raw.trimmed();
    QString stem;
    if (move.depth == ParsedMove::LAYER_RANGE) {
        const auto match = layer_range_pattern().match(token);
        stem = token.left(token.size() - match.capturedLength(5));
    } else {
        stem = token.left(token.size() - read_suffix(token).first);
    }
    switch (move.turn_count) {
    case 1: return stem + QLatin1Char('\'');
    case 3: return stem;
    default: return stem + QLatin1Char('2');
    }
}

// The last move has to be undone first, hence the reversal. Pieces are cut at blanks only, so each
// move must stand apart from the next.
QString NxNCubeModel::get_reverse_scramble(const QString& scramble)
{
    static const QRegularExpression white(QStringLiteral("\\s+"));
    QStringList pieces = scramble.split(white, Qt::SkipEmptyParts);
    std::reverse(pieces.begin(), pieces.end());
    for (QString& piece : pieces)
        piece = invert_move(piece);
    return pieces.join(QLatin1Char(' '));
}

// Faces are compared only within themselves, so a cube that was merely rotated still counts as
// solved.
bool NxNCubeModel::is_solved() const
{
    const int nn = n * n;
    for (int f = 0; f < 6; ++f) {
        const QString& first = state.at(f * nn);
        for (int k = 1; k < nn; ++k) {
            if (state.at(f * nn + k) != first)
                return false;
        }
    }
    return true;
}

CubeModel NxNCubeModel::to_3x3_model() const
{
    if (n != 3)
        throw std::invalid_argument("Can only convert 3x3 cube to CubeModel");
    CubeModel model;
    model.state = state;
    return model;
}

NxNCubeModel NxNCubeModel::from_3x3_model(const CubeModel& model)
{
    // This constructor fetches colours through get_colors() before the state is replaced, so
    // threads that must not read the settings should not call it.
    NxNCubeModel cube(3);
    cube.state = model.state;
    return cube;
}
