/*
 * Finds short solutions of the four-edge cross on a 3x3x3 cube by searching a precomputed distance
 * table. A sticker model is reduced to a signature of edge places and flips, the signature is
 * packed into a code, and the code is looked up to give a state number. From there the search runs
 * on integers through the successor and distance arrays, and its paths become move texts only for
 * scoring and ranking. The tables must already be complete and consistent when the constructor
 * takes them, because the search indexes them without checks.
 */
#include "solving/cross_solver_engine.h"

#include "puzzle/cube_3x3_turns.h"

#include <QSet>

#include <algorithm>
#include <utility>

// The order is relied on elsewhere: index / 3 gives the face, skip_after compares those face
// numbers, and the successor columns, in memory and in the cache, follow the same numbering.
const std::array<const char*, CrossSolverEngine::MOVE_COUNT> CrossSolverEngine::MOVES_STR = {
    "U", "U'", "U2", "D", "D'", "D2", "L", "L'", "L2", "R", "R'", "R2", "F", "F'", "F2", "B", "B'", "B2"};

// The face in brackets is the one the rotation brings down: x' takes the front face to D, z takes
// the right face there. The first row needs no rotation.
const std::array<CrossSolverEngine::ColorSetup, 6> CrossSolverEngine::COLOR_SETUPS = {{
    {"Yellow (Down)", "", "#FFFF00"},
    {"White (Up)", "x2", "#FFFFFF"},
    {"Green (Front)", "x'", "#00FF00"},
    {"Blue (Back)", "x", "#0000FF"},
    {"Red (Right)", "z", "#FF0000"},
    {"Orange (Left)", "z'", "#FFA500"},
}};

namespace {

// The twelve edge places as (first sticker, second sticker).
constexpr std::array<std::array<int, 2>, 12> EDGE_PLACES = {{
    {7, 19}, {5, 28}, {1, 37}, {3, 10},
    {21, 14}, {23, 30}, {39, 32}, {41, 12},
    {46, 25}, {50, 34}, {52, 43}, {48, 16},
}};
// The centres whose colours name edge k's second colour: F, R, B, L.
constexpr std::array<int, 4> SIDE_CENTRES = {22, 31, 40, 13};
constexpr int DOWN_CENTRE = 49;

// Per move and place: the place it goes to (low four bits) and whether its
// stickers swap roles (bit 4), read off the sticker layout once.
struct EdgeMoves
{
    // Indexed by move, then by the place an edge leaves. Twelve places need four bits, so 21 (16 +
    // 5) means "goes to place 5 and flips".
    std::array<std::array<uint8_t, 12>, CrossSolverEngine::MOVE_COUNT> to{};

    EdgeMoves()
    {
        for (int m = 0; m < CrossSolverEngine::MOVE_COUNT; ++m) {
            // Label every sticker by its index and see where each label ends up.
            std::array<int, CrossHintCubeModel::STICKERS> dest{};
            std::array<uint8_t, CrossHintCubeModel::STICKERS> labels{};
            for (int i = 0; i < CrossHintCubeModel::STICKERS; ++i)
                labels[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
            // Afterwards labels[j] holds the old index of the sticker now at j. The loop below
            // inverts that, so dest[i] tells where sticker i went.
            turn_labels(labels, QString::fromLatin1(CrossSolverEngine::MOVES_STR[static_cast<size_t>(m)]));
            for (int j = 0; j < CrossHintCubeModel::STICKERS; ++j)
                dest[labels[static_cast<size_t>(j)]] = j;
            for (int p = 0; p < 12; ++p) {
                const int a = dest[static_cast<size_t>(EDGE_PLACES[static_cast<size_t>(p)][0])];
                const int b = dest[static_cast<size_t>(EDGE_PLACES[static_cast<size_t>(p)][1])];
                // An edge lands on exactly one place, either with its stickers in the listed order
                // or swapped. A place the turn does not touch maps to itself without a flip.
                for (int q = 0; q < 12; ++q) {
                    const auto& place = EDGE_PLACES[static_cast<size_t>(q)];
                    if (place[0] == a && place[1] == b)
                        to[static_cast<size_t>(m)][static_cast<size_t>(p)] = static_cast<uint8_t>(q);
                    else if (place[0] == b && place[1] == a)
                        to[static_cast<size_t>(m)][static_cast<size_t>(p)] = static_cast<uint8_t>(q | 16);
                }
            }
        }
    }

    // The model's turns, on stickers that carry their index instead of a colour.
    static void turn_labels(std::array<uint8_t, CrossHintCubeModel::STICKERS>& labels, const QString& move)
    {
        // Only a clockwise quarter turn is available, so a prime move is made of three and a half
        // turn of two.
        const int turns = move.endsWith(QLatin1Char('\'')) ? 3 : move.endsWith(QLatin1Char('2')) ? 2 : 1;
        for (int i = 0; i < turns; ++i)
            cube3::quarter_turn(labels.data(), static_cast<char>(move.at(0).unicode()));
    }
};

// Built on first use and shared from then on. The language runs the initialisation of a local
// static once, even when several threads arrive together.
const EdgeMoves& edge_moves()
{
    static const EdgeMoves moves;
    return moves;
}

// Faces are numbered U 0, D 1, L 2, R 3, F 4, B 5; move 10 (R') gives 10 / 3 = 3.
int face_of(int move)
{
    return move / 3;
}

// U after D, L after R and F after B are never generated: of two opposite
// faces only one order is tried.
bool skip_after(int face, int last_face)
{
    // A negative last face marks the start of a path, where every face is allowed.
    if (last_face < 0)
        return false;
    // A second turn of the same face is refused too, since the pair would equal a single turn or
    // none. So U D is tried, while D U and U U2 are not.
    return face == last_face || (face == 0 && last_face == 1) || (face == 2 && last_face == 3)
        || (face == 4 && last_face == 5);
}

// Opposite faces share an axis and their turns commute. Empty or unknown text gives -1, which
// normal_form never groups.
int axis_of_text(const QString& move)
{
    switch (move.isEmpty() ? 0 : move.at(0).unicode()) {
    case 'U':
    case 'D': return 0;
    case 'L':
    case 'R': return 1;
    case 'F':
    case 'B': return 2;
    default: return -1;
    }
}

// Half turns give 0 because they have no direction that a later turn could undo.
int quarter_direction(const QString& move)
{
    if (move.endsWith(QLatin1Char('2')))
        return 0;
    return move.endsWith(QLatin1Char('\'')) ? -1 : 1;
}

}  // namespace

// Builds the reverse index from signature code to state number. It reads tables_ and not the
// parameter, which has already been moved from. Codes that belong to no state stay -1.
CrossSolverEngine::CrossSolverEngine(CrossTables tables)
    : tables_(std::move(tables))
    , state_by_code_(SIGNATURE_CODES, -1)
{
    for (size_t s = 0; s < tables_.signatures.size(); ++s) {
        const int code = signature_code(tables_.signatures[s]);
        if (code >= 0)
            state_by_code_[static_cast<size_t>(code)] = static_cast<int32_t>(s);
    }
}

// Colours are compared with the centres instead of fixed values, so the result follows whatever
// orientation the model was set up in: the cross colour is the one on the down centre. The flip is
// 0 when that colour lies on the place's first sticker.
std::optional<CrossSignature> CrossSolverEngine::get_signature(const CrossHintCubeModel& model)
{
    const int down = model.get_color(DOWN_CENTRE);
    CrossSignature signature{};
    for (int k = 0; k < 4; ++k) {
        const int side = model.get_color(SIDE_CENTRES[static_cast<size_t>(k)]);
        bool found = false;
        for (int p = 0; p < 12 && !found; ++p) {
            const int first = model.get_color(EDGE_PLACES[static_cast<size_t>(p)][0]);
            const int second = model.get_color(EDGE_PLACES[static_cast<size_t>(p)][1]);
            if (first == down && second == side) {
                signature[static_cast<size_t>(2 * k)] = static_cast<uint8_t>(p);
                signature[static_cast<size_t>(2 * k + 1)] = 0;
                found = true;
            } else if (first == side && second == down) {
                signature[static_cast<size_t>(2 * k)] = static_cast<uint8_t>(p);
                signature[static_cast<size_t>(2 * k + 1)] = 1;
                found = true;
            }
        }
        if (!found)
            return std::nullopt;
    }
    return signature;
}

// Packs the places as base-12 digits above four flip bits. The solved signature has places 8, 9,
// 10, 11, which make 15251, and no flips, so its code is 15251 * 16 = 244016. The largest possible
// value, 20735 * 16 + 15, is one below SIGNATURE_CODES.
int CrossSolverEngine::signature_code(const CrossSignature& signature)
{
    int places = 0;
    int flips = 0;
    for (int k = 0; k < 4; ++k) {
        const int place = signature[static_cast<size_t>(2 * k)];
        const int flip = signature[static_cast<size_t>(2 * k + 1)];
        if (place >= 12 || flip > 1)
            return -1;
        // Two edges cannot share a place. This leaves 12 * 11 * 10 * 9 * 16 = 190080 valid
        // signatures, which is STATE_COUNT.
        for (int j = 0; j < k; ++j) {
            if (signature[static_cast<size_t>(2 * j)] == place)
                return -1;
        }
        places = places * 12 + place;
        flips |= flip << k;
    }
    return places * 16 + flips;
}

// Looks up each edge's place on its own and toggles its flip when bit 4 is set. The move must be
// 0-17 and the places below 12; neither is checked here.
CrossSignature CrossSolverEngine::apply_to_signature(const CrossSignature& signature, int move)
{
    const auto& to = edge_moves().to[static_cast<size_t>(move)];
    CrossSignature out = signature;
    for (size_t k = 0; k < 4; ++k) {
        const uint8_t step = to[signature[2 * k]];
        out[2 * k] = step & 15;
        out[2 * k + 1] = static_cast<uint8_t>(signature[2 * k + 1] ^ (step >> 4));
    }
    return out;
}

bool CrossSolverEngine::tables_are_consistent(const CrossTables& tables)
{
    const size_t n = STATE_COUNT;
    // The sizes are tested first, so that the element reads at the end of the condition and in the
    // loops stay in range.
    if (tables.signatures.size() != n || tables.successors.size() != n * MOVE_COUNT || tables.distances.size() != n
        || tables.signatures[0] != SOLVED_SIGNATURE || tables.distances[0] != 0)
        return false;
    std::vector<int32_t> state_by_code(SIGNATURE_CODES, -1);
    for (size_t s = 0; s < n; ++s) {
        const int code = signature_code(tables.signatures[s]);
        // Rejecting repeats among STATE_COUNT valid codes means every valid signature has exactly
        // one state, so the lookups below always find one.
        if (code < 0 || state_by_code[static_cast<size_t>(code)] >= 0)
            return false;
        state_by_code[static_cast<size_t>(code)] = static_cast<int32_t>(s);
    }
    // Every successor is the state its turn reaches, and every distance is one
    // more than its best neighbour's: the distances are then the true ones.
    for (size_t s = 0; s < n; ++s) {
        const int d = tables.distances[s];
        if (d > MAX_DISTANCE || (s != 0 && d == 0))
            return false;
        bool closer = s == 0;
        for (int m = 0; m < MOVE_COUNT; ++m) {
            const int32_t next = tables.successors[s * MOVE_COUNT + static_cast<size_t>(m)];
            const int code = signature_code(apply_to_signature(tables.signatures[s], m));
            // Equality with a looked-up state also proves that next is in range, which the
            // distance read after it depends on.
            if (next != state_by_code[static_cast<size_t>(code)])
                return false;
            const int e = tables.distances[static_cast<size_t>(next)];
            // Every turn can be undone by another, so neighbouring states differ by at most one in
            // distance, in either direction.
            if (e > d + 1 || e < d - 1)
                return false;
            closer = closer || e == d - 1;
        }
        if (!closer)
            return false;
    }
    return true;
}

int CrossSolverEngine::state_of(const CrossSignature& signature) const
{
    const int code = signature_code(signature);
    return code < 0 ? -1 : state_by_code_[static_cast<size_t>(code)];
}

// Adds 11 per move and a weight per face, then subtracts bonuses for easy sequences. For R U R':
// 33 for length, -18 for the faces, -15 for the trigger and -5 for each of the two neighbouring
// pairs give -10.
int CrossSolverEngine::score_moves(const QStringList& moves)
{
    auto face_weight = [](const QString& move) {
        switch (move.isEmpty() ? 0 : move.at(0).unicode()) {
        case 'B': return 20;
        case 'F': return 10;
        case 'L': return 1;
        case 'R': return -7;
        case 'U': return -4;
        default: return 0;
        }
    };
    auto face = [](const QString& move) { return move.isEmpty() ? QChar() : move.at(0); };
    auto in_rul = [&](const QString& move) {
        const QChar f = face(move);
        return f == QLatin1Char('R') || f == QLatin1Char('U') || f == QLatin1Char('L');
    };
    int score = 11 * static_cast<int>(moves.size());
    for (const QString& move : moves)
        score += face_weight(move);
    for (qsizetype i = 0; i + 2 < moves.size(); ++i) {
        const QChar outer = face(moves[i]);
        const bool sides = outer == QLatin1Char('R') || outer == QLatin1Char('L');
        const int a = quarter_direction(moves[i]);
        const int b = quarter_direction(moves[i + 2]);
        // The bonus needs the same side face to turn one way and back around a U turn of any
        // amount. Half turns are left out by a != 0.
        if (sides && face(moves[i + 2]) == outer && face(moves[i + 1]) == QLatin1Char('U') && a != 0 && b == -a)
            score -= 15;
    }
    for (qsizetype i = 0; i + 1 < moves.size(); ++i) {
        if (face(moves[i]) != face(moves[i + 1]) && in_rul(moves[i]) && in_rul(moves[i + 1]))
            score -= 5;
    }
    return score;
}

// Only the face letter changes, so primes and half turns are kept: one turn makes F U' L2 out of R
// U' F2. The result is the same solution as seen after that many y rotations.
QStringList CrossSolverEngine::rotate_y(const QStringList& moves, int turns)
{
    QStringList out = moves;
    for (int t = 0; t < turns; ++t) {
        for (QString& move : out) {
            if (move.isEmpty())
                continue;
            switch (move.at(0).unicode()) {
            case 'R': move[0] = QLatin1Char('F'); break;
            case 'F': move[0] = QLatin1Char('L'); break;
            case 'L': move[0] = QLatin1Char('B'); break;
            case 'B': move[0] = QLatin1Char('R'); break;
            default: break;
            }
        }
    }
    return out;
}

QString CrossSolverEngine::normal_form(const QStringList& moves)
{
    QStringList out = moves;
    qsizetype start = 0;
    while (start < out.size()) {
        qsizetype end = start + 1;
        const int axis = axis_of_text(out[start]);
        // A run ends at a new axis or at a repeated face. Unknown text has axis -1 and forms a run
        // of its own; the axis tests come first, so at(0) is never called on an empty string.
        while (end < out.size() && axis >= 0 && axis_of_text(out[end]) == axis && out[end].at(0) != out[end - 1].at(0))
            ++end;
        // Sorting only inside a run keeps the meaning: U D R and D U R both become D U R, while
        // turns on different axes keep their order.
        std::sort(out.begin() + start, out.begin() + end);
        start = end;
    }
    return out.join(QLatin1Char(' '));
}

// Returns an empty list when the model has no valid signature, a single marker record when the
// cross is already solved, and otherwise at most `hints` ranked solutions of up to distance +
// extra_depth moves.
QList<CrossSolution> CrossSolverEngine::solve_down_cross(const CrossHintCubeModel& set_up, const QString& setup,
                                                         int hints, int extra_depth) const
{
    hints = std::max(1, hints);
    extra_depth = std::max(0, extra_depth);
    const std::optional<CrossSignature> signature = get_signature(set_up);
    const int start = signature ? state_of(*signature) : -1;
    if (start < 0)
        return {};
    const int d = distance(start);
    if (d == 0) {
        CrossSolution marker;
        marker.setup = setup;
        marker.solution = CrossSolution::ALREADY_SOLVED;
        return {marker};
    }

    // Bounded depth-first search on state numbers alone.
    const int bound = d + extra_depth;
    // Caps the raw solutions at ten per requested hint. They are gathered in move order, not best
    // first, so the ranking chooses among the first ones found.
    const size_t limit = static_cast<size_t>(hints) * 10;
    std::vector<std::vector<int>> raw;
    std::vector<int> path;
    path.reserve(static_cast<size_t>(bound));
    const int32_t* successors = tables_.successors.data();
    const uint8_t* distances = tables_.distances.data();
    auto search = [&](auto&& self, int state, int depth, int last_face) -> void {
        // The table distance is exact, so a branch is cut as soon as it cannot finish within the
        // bound. With d = 3 and one extra move the bound is 4, and a state still 3 away after two
        // turns is dropped.
        const int e = distances[state];
        if (depth + e > bound)
            return;
        // A path ends the first time the cross is solved, so solutions are never extended with
        // further turns.
        if (e == 0) {
            raw.push_back(path);
            return;
        }
        // The limit is tested again after every return, so a full list unwinds all levels of the
        // recursion.
        for (int m = 0; m < MOVE_COUNT && raw.size() < limit; ++m) {
            if (skip_after(face_of(m), last_face))
                continue;
            // A turn that moves no cross edge only burns the slack: skipping it
            // here keeps the raw cap for solutions the filter below would keep.
            const int next = successors[static_cast<size_t>(state) * MOVE_COUNT + static_cast<size_t>(m)];
            if (next == state)
                continue;
            path.push_back(m);
            self(self, next, depth + 1, face_of(m));
            path.pop_back();
        }
    };
    search(search, start, 0, -1);

    std::vector<CrossSolution> candidates;
    QSet<QString> seen;
    for (const std::vector<int>& moves : raw) {
        // A turn that moves no cross edge is wasted: drop the whole solution.
        int state = start;
        bool wasted = false;
        QStringList texts;
        for (int m : moves) {
            const int next = successors[static_cast<size_t>(state) * MOVE_COUNT + static_cast<size_t>(m)];
            wasted = wasted || next == state;
            state = next;
            texts << QString::fromLatin1(MOVES_STR[static_cast<size_t>(m)]);
        }
        if (wasted)
            continue;
        const QString normal = normal_form(texts);
        if (seen.contains(normal))
            continue;
        seen.insert(normal);
        static const std::array<const char*, 4> Y_SETUPS = {"", "y", "y'", "y2"};
        // Number of y turns for each name at the same index: y' equals three of them.
        static constexpr std::array<int, 4> Y_TURNS = {0, 1, 3, 2};
        CrossSolution record;
        record.setup = setup;
        record.solution = texts.join(QLatin1Char(' '));
        record.move_count = static_cast<int>(texts.size());
        for (size_t r = 0; r < Y_SETUPS.size(); ++r) {
            const QStringList rotated = rotate_y(texts, Y_TURNS[r]);
            const int score = score_moves(rotated);
            // The first pass always fills the record. The strict comparison lets the earlier entry
            // win a tie, so no rotation is preferred when it scores equally.
            if (r == 0 || score < record.score) {
                record.score = score;
                record.y_setup = QString::fromLatin1(Y_SETUPS[r]);
                record.converted_solution = rotated.join(QLatin1Char(' '));
            }
        }
        candidates.push_back(std::move(record));
    }
    // Equal keys keep the search order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const CrossSolution& a, const CrossSolution& b) {
        // The lower score wins, and equal scores are settled by the shorter solution.
        return std::pair(a.score, a.move_count) < std::pair(b.score, b.move_count);
    });
    QList<CrossSolution> ranked;
    for (size_t i = 0; i < candidates.size() && ranked.size() < hints; ++i)
        ranked.append(std::move(candidates[i]));
    return ranked;
}

std::vector<CrossColorResult> CrossSolverEngine::solve_all_colors(const CrossHintCubeModel& model, int hints_per_color,
                                                                  int extra_depth) const
{
    std::vector<CrossColorResult> results;
    results.reserve(COLOR_SETUPS.size());
    for (const ColorSetup& row : COLOR_SETUPS) {
        CrossColorResult result;
        result.color = QString::fromLatin1(row.label);
        result.color_hex = QString::fromLatin1(row.hex);
        result.setup = QString::fromLatin1(row.setup);
        // Each colour starts from its own copy, otherwise the rotations would add up from row to
        // row.
        CrossHintCubeModel set_up = model.clone();
        if (!result.setup.isEmpty())
            set_up.apply_move(result.setup);
        result.solutions = solve_down_cross(set_up, result.setup, hints_per_color, extra_depth);
        results.push_back(std::move(result));
    }
    return results;
}
