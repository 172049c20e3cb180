#include "puzzle/small_puzzle_solvers.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>

namespace {

// Pieces are followed as integer vectors in cube coordinates (x right, y up,
// z toward the viewer): a position, and for pieces that can twist in place a
// second vector fixed to the piece (a sticker's direction, an end of an edge).
using Vec = std::array<int, 3>;

int dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// One clockwise step, seen from outside along `axis`: a quarter turn about a
// face axis (|axis| = 1) or a third of a turn about a cube corner (|axis|^2 =
// 3). Both map the integer grid onto itself, so the division is exact.
Vec turn(const Vec& v, const Vec& axis)
{
    const int along = dot(axis, v);
    const Vec side = cross(axis, v);
    Vec out{};
    for (size_t k = 0; k < 3; ++k) {
        out[k] = dot(axis, axis) == 1 ? along * axis[k] - side[k]
                                      : (along * axis[k] - v[k] - side[k]) / 2;
    }
    return out;
}

struct Move
{
    const char* name;
    Vec axis;
    int steps; // clockwise steps
};

// A part of the state that moves on its own: groups of vectors, the first of
// each its position; a move turns the groups whose position lies on the
// axis' side. When the pieces are anonymous only what sits where counts (the
// orientation of each 2x2x2 slot), so the groups are sorted.
struct PartSpec
{
    std::vector<std::vector<Vec>> groups;
    bool anonymous = false;
};

std::vector<int> code_of(std::vector<std::vector<Vec>> groups, bool anonymous)
{
    if (anonymous)
        std::sort(groups.begin(), groups.end());
    std::vector<int> code;
    for (const std::vector<Vec>& group : groups) {
        for (const Vec& v : group)
            code.insert(code.end(), v.begin(), v.end());
    }
    return code;
}

// Every state of the part reachable from the start, numbered in the order
// found (solved is 0), and the move table: [state * moves + move].
std::vector<std::uint32_t> explore(const PartSpec& part, const std::vector<Move>& moves,
                                   std::uint32_t& count)
{
    std::map<std::vector<int>, std::uint32_t> index;
    std::vector<std::vector<std::vector<Vec>>> states{part.groups};
    index.emplace(code_of(part.groups, part.anonymous), 0);
    std::vector<std::uint32_t> table;
    for (size_t s = 0; s < states.size(); ++s) {
        for (const Move& move : moves) {
            std::vector<std::vector<Vec>> next = states[s];
            for (std::vector<Vec>& group : next) {
                if (dot(group.front(), move.axis) <= 0)
                    continue;
                for (Vec& v : group) {
                    for (int i = 0; i < move.steps; ++i)
                        v = turn(v, move.axis);
                }
            }
            const auto [it, added] = index.emplace(code_of(next, part.anonymous),
                                                   static_cast<std::uint32_t>(states.size()));
            if (added)
                states.push_back(std::move(next));
            table.push_back(it->second);
        }
    }
    count = static_cast<std::uint32_t>(states.size());
    return table;
}

constexpr std::uint8_t UNSEEN = 0xFF;

// The state space as the product of two parts, with the distance to solved of
// every state.
class DistanceTable
{
public:
    DistanceTable(std::vector<Move> moves, const PartSpec& first, const PartSpec& second,
                  int min_moves)
        : moves_(std::move(moves))
        , min_moves_(min_moves)
    {
        first_ = explore(first, moves_, first_count_);
        second_ = explore(second, moves_, second_count_);
        for (const Move& move : moves_) {
            const int back = static_cast<int>(
                std::find_if(moves_.begin(), moves_.end(),
                             [&](const Move& other) {
                                 return other.axis == move.axis &&
                                        (other.steps + move.steps) % order(move) == 0;
                             }) -
                moves_.begin());
            inverse_.push_back(back);
        }
        search();
    }

    std::uint32_t size() const { return first_count_ * second_count_; }

    std::uint32_t next(std::uint32_t state, int move) const
    {
        const size_t m = moves_.size();
        const std::uint32_t a = state / second_count_;
        const std::uint32_t b = state % second_count_;
        return first_[a * m + static_cast<size_t>(move)] * second_count_ +
               second_[b * m + static_cast<size_t>(move)];
    }

    int distance(std::uint32_t state) const
    {
        return state < depth_.size() && depth_[state] != UNSEEN ? depth_[state] : -1;
    }

    const std::vector<std::uint64_t>& histogram() const { return histogram_; }

    std::optional<int> move_index(const QString& token) const
    {
        for (size_t i = 0; i < moves_.size(); ++i) {
            if (token == QLatin1String(moves_[i].name))
                return static_cast<int>(i);
        }
        return std::nullopt;
    }

    QString name(int move) const { return QLatin1String(moves_[static_cast<size_t>(move)].name); }
    int inverse(int move) const { return inverse_[static_cast<size_t>(move)]; }

    // Down the table one optimal move at a time; among equally good moves a
    // random one when a generator is given, else the first.
    std::vector<int> solution(std::uint32_t state, std::mt19937_64* rng) const
    {
        std::vector<int> path;
        while (depth_[state] > 0) {
            std::vector<int> closer;
            for (int m = 0; m < static_cast<int>(moves_.size()); ++m) {
                if (depth_[next(state, m)] + 1 == depth_[state])
                    closer.push_back(m);
            }
            const int pick =
                rng ? closer[std::uniform_int_distribution<size_t>(0, closer.size() - 1)(*rng)]
                    : closer.front();
            path.push_back(pick);
            state = next(state, pick);
        }
        return path;
    }

    std::uint32_t random_state(std::mt19937_64& rng) const
    {
        std::uniform_int_distribution<std::uint32_t> any(0, size() - 1);
        for (;;) {
            const std::uint32_t state = any(rng);
            if (depth_[state] != UNSEEN && depth_[state] >= min_moves_)
                return state;
        }
    }

    // The inverse of an optimal solution: what turns solved into the state.
    QString scramble_for(std::uint32_t state, std::mt19937_64& rng) const
    {
        const std::vector<int> path = solution(state, &rng);
        QStringList tokens;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            tokens << name(inverse(*it));
        return tokens.join(QLatin1Char(' '));
    }

    QString join(const std::vector<int>& path) const
    {
        QStringList tokens;
        for (const int m : path)
            tokens << name(m);
        return tokens.join(QLatin1Char(' '));
    }

private:
    static int order(const Move& move) { return dot(move.axis, move.axis) == 1 ? 4 : 3; }

    // Level by level; once most states are found it is cheaper to ask each
    // unseen state whether a neighbour lies on the current level (moves come
    // with their inverses, so that is the same relation).
    void search()
    {
        const std::uint32_t total = size();
        depth_.assign(total, UNSEEN);
        depth_[0] = 0;
        histogram_ = {1};
        std::uint64_t seen = 1;
        const int move_count = static_cast<int>(moves_.size());
        for (std::uint8_t level = 0;; ++level) {
            const auto next_level = static_cast<std::uint8_t>(level + 1);
            std::uint64_t found = 0;
            if (seen < total / 3) {
                for (std::uint32_t s = 0; s < total; ++s) {
                    if (depth_[s] != level)
                        continue;
                    for (int m = 0; m < move_count; ++m) {
                        const std::uint32_t t = next(s, m);
                        if (depth_[t] == UNSEEN) {
                            depth_[t] = next_level;
                            ++found;
                        }
                    }
                }
            } else {
                for (std::uint32_t s = 0; s < total; ++s) {
                    if (depth_[s] != UNSEEN)
                        continue;
                    for (int m = 0; m < move_count; ++m) {
                        if (depth_[next(s, m)] == level) {
                            depth_[s] = next_level;
                            ++found;
                            break;
                        }
                    }
                }
            }
            if (found == 0)
                break;
            histogram_.push_back(found);
            seen += found;
        }
    }

    std::vector<Move> moves_;
    std::vector<int> inverse_;
    int min_moves_;
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> second_;
    std::uint32_t first_count_ = 0;
    std::uint32_t second_count_ = 0;
    std::vector<std::uint8_t> depth_;
    std::vector<std::uint64_t> histogram_;
};

QStringList tokens_of(const QString& moves)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return moves.split(blanks, Qt::SkipEmptyParts);
}

std::optional<std::uint32_t> walk(const DistanceTable& table, const QStringList& tokens)
{
    std::uint32_t state = 0;
    for (const QString& token : tokens) {
        const std::optional<int> move = table.move_index(token);
        if (!move)
            return std::nullopt;
        state = table.next(state, *move);
    }
    return state;
}

// --- 2x2x2 ---------------------------------------------------------------

constexpr Vec X{1, 0, 0};
constexpr Vec Y{0, 1, 0};
constexpr Vec Z{0, 0, 1};

std::atomic<bool> cube_ready{false};

DistanceTable build_cube()
{
    const std::vector<Move> moves = {{"R", X, 1}, {"R2", X, 2}, {"R'", X, 3},
                                     {"U", Y, 1}, {"U2", Y, 2}, {"U'", Y, 3},
                                     {"F", Z, 1}, {"F2", Z, 2}, {"F'", Z, 3}};
    // DBL (-1, -1, -1) never moves. Which corner sits where, and, slot by
    // slot, where the sticker that belongs on U or D faces.
    PartSpec places;
    PartSpec twists;
    twists.anonymous = true;
    for (const int x : {-1, 1}) {
        for (const int y : {-1, 1}) {
            for (const int z : {-1, 1}) {
                if (x < 0 && y < 0 && z < 0)
                    continue;
                places.groups.push_back({{x, y, z}});
                twists.groups.push_back({{x, y, z}, {0, y, 0}});
            }
        }
    }
    return DistanceTable(moves, places, twists, TwoByTwoSolver::MIN_SCRAMBLE_MOVES);
}

// Built once, by whichever thread first asks.
const DistanceTable& cube_table()
{
    static const DistanceTable table = build_cube();
    cube_ready.store(true, std::memory_order_release);
    return table;
}

// --- Pyraminx --------------------------------------------------------------

// The tetrahedron inside the cube: U on top, and L, R, B placed so that a
// clockwise U (seen from above) takes R to L, L to B and B to R, as in
// PyraminxModel.
constexpr Vec PYRA_U{1, 1, 1};
constexpr Vec PYRA_L{-1, -1, 1};
constexpr Vec PYRA_R{1, -1, -1};
constexpr Vec PYRA_B{-1, 1, -1};

std::atomic<bool> pyraminx_ready{false};

Vec plus(const Vec& a, const Vec& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

DistanceTable build_pyraminx()
{
    const std::vector<Move> moves = {{"U", PYRA_U, 1},  {"U'", PYRA_U, 2}, {"L", PYRA_L, 1},
                                     {"L'", PYRA_L, 2}, {"R", PYRA_R, 1},  {"R'", PYRA_R, 2},
                                     {"B", PYRA_B, 1},  {"B'", PYRA_B, 2}};
    const std::array<Vec, 4> vertices = {PYRA_U, PYRA_L, PYRA_R, PYRA_B};
    // An edge sits between its two vertices and carries one of them along;
    // an axial centre stays at its vertex and carries a neighbour.
    PartSpec edges;
    for (size_t a = 0; a < vertices.size(); ++a) {
        for (size_t b = a + 1; b < vertices.size(); ++b)
            edges.groups.push_back({plus(vertices[a], vertices[b]), vertices[a]});
    }
    PartSpec centers;
    for (size_t a = 0; a < vertices.size(); ++a)
        centers.groups.push_back({vertices[a], vertices[(a + 1) % vertices.size()]});
    return DistanceTable(moves, edges, centers, PyraminxSolver::MIN_SCRAMBLE_MOVES);
}

// Built once, by whichever thread first asks.
const DistanceTable& pyraminx_table()
{
    static const DistanceTable table = build_pyraminx();
    pyraminx_ready.store(true, std::memory_order_release);
    return table;
}

constexpr std::array<char, 4> TIPS = {'u', 'l', 'r', 'b'};

// Clockwise thirds each tip stands turned after the tokens (a layer turn
// carries its tip along); nothing for a token that is no move.
std::optional<std::array<int, 4>> tip_twists(const QStringList& tokens)
{
    std::array<int, 4> twists{};
    for (const QString& token : tokens) {
        QString letter = token;
        const bool prime = letter.endsWith(QLatin1Char('\''));
        if (prime)
            letter.chop(1);
        if (letter.size() != 1)
            return std::nullopt;
        const auto tip = std::find(TIPS.begin(), TIPS.end(), letter[0].toLower().toLatin1());
        if (tip == TIPS.end())
            return std::nullopt;
        int& twist = twists[static_cast<size_t>(tip - TIPS.begin())];
        twist = (twist + (prime ? 2 : 1)) % 3;
    }
    return twists;
}

QStringList core_tokens(const QStringList& tokens)
{
    QStringList core;
    for (const QString& token : tokens) {
        if (!token.isEmpty() && token[0].isUpper())
            core << token;
    }
    return core;
}

// --- Skewb -----------------------------------------------------------------

std::atomic<bool> skewb_ready{false};

DistanceTable build_skewb()
{
    // The corners the WCA letters turn, as in SkewbModel; none of these
    // halves holds the corner (1, 1, 1).
    const Vec r{1, -1, -1};
    const Vec l{-1, -1, 1};
    const Vec u{-1, 1, -1};
    const Vec b{-1, -1, -1};
    const std::vector<Move> moves = {{"R", r, 1}, {"R'", r, 2}, {"U", u, 1}, {"U'", u, 2},
                                     {"L", l, 1}, {"L'", l, 2}, {"B", b, 1}, {"B'", b, 2}};
    PartSpec centers;
    for (const Vec& normal : {X, Vec{-1, 0, 0}, Y, Vec{0, -1, 0}, Z, Vec{0, 0, -1}})
        centers.groups.push_back({normal});
    // Each corner with the direction of its U or D sticker.
    PartSpec corners;
    for (const int x : {-1, 1}) {
        for (const int y : {-1, 1}) {
            for (const int z : {-1, 1}) {
                if (x > 0 && y > 0 && z > 0)
                    continue;
                corners.groups.push_back({{x, y, z}, {0, y, 0}});
            }
        }
    }
    return DistanceTable(moves, centers, corners, SkewbSolver::MIN_SCRAMBLE_MOVES);
}

// Built once, by whichever thread first asks.
const DistanceTable& skewb_table()
{
    static const DistanceTable table = build_skewb();
    skewb_ready.store(true, std::memory_order_release);
    return table;
}

std::optional<QString> solve_with(const DistanceTable& table, const QString& moves)
{
    const std::optional<std::uint32_t> state = walk(table, tokens_of(moves));
    if (!state)
        return std::nullopt;
    return table.join(table.solution(*state, nullptr));
}

SmallPuzzleDraw draw_with(const DistanceTable& table, std::mt19937_64& rng)
{
    SmallPuzzleDraw draw;
    draw.state = table.random_state(rng);
    draw.scramble = table.scramble_for(draw.state, rng);
    return draw;
}

} // namespace

// --- TwoByTwoSolver --------------------------------------------------------

void TwoByTwoSolver::prepare()
{
    cube_table();
}

bool TwoByTwoSolver::prepared()
{
    return cube_ready.load(std::memory_order_acquire);
}

QString TwoByTwoSolver::random_state_scramble(std::mt19937_64& rng)
{
    return draw(rng).scramble;
}

SmallPuzzleDraw TwoByTwoSolver::draw(std::mt19937_64& rng)
{
    return draw_with(cube_table(), rng);
}

std::optional<std::uint32_t> TwoByTwoSolver::state_after(const QString& moves)
{
    return walk(cube_table(), tokens_of(moves));
}

std::optional<QString> TwoByTwoSolver::solve(const QString& moves)
{
    return solve_with(cube_table(), moves);
}

int TwoByTwoSolver::distance(std::uint32_t state)
{
    return cube_table().distance(state);
}

std::vector<std::uint64_t> TwoByTwoSolver::distance_histogram()
{
    return cube_table().histogram();
}

// --- PyraminxSolver --------------------------------------------------------

void PyraminxSolver::prepare()
{
    pyraminx_table();
}

bool PyraminxSolver::prepared()
{
    return pyraminx_ready.load(std::memory_order_acquire);
}

QString PyraminxSolver::random_state_scramble(std::mt19937_64& rng)
{
    return draw(rng).scramble;
}

SmallPuzzleDraw PyraminxSolver::draw(std::mt19937_64& rng)
{
    SmallPuzzleDraw draw = draw_with(pyraminx_table(), rng);
    // Each tip on its own: none, clockwise or anticlockwise, equally likely.
    std::uniform_int_distribution<int> twist(0, 2);
    QStringList tokens = tokens_of(draw.scramble);
    for (const char tip : TIPS) {
        const int turns = twist(rng);
        if (turns > 0)
            tokens << QString(QLatin1Char(tip)) + (turns == 2 ? QStringLiteral("'") : QString());
    }
    draw.scramble = tokens.join(QLatin1Char(' '));
    return draw;
}

std::optional<std::uint32_t> PyraminxSolver::state_after(const QString& moves)
{
    const QStringList tokens = tokens_of(moves);
    if (!tip_twists(tokens))
        return std::nullopt;
    return walk(pyraminx_table(), core_tokens(tokens));
}

std::optional<QString> PyraminxSolver::solve(const QString& moves)
{
    const QStringList tokens = tokens_of(moves);
    const DistanceTable& table = pyraminx_table();
    const std::optional<std::uint32_t> state = PyraminxSolver::state_after(moves);
    if (!state)
        return std::nullopt;
    // The layer turns of the solution turn the tips too, so the tips are
    // counted after it.
    const QString core = table.join(table.solution(*state, nullptr));
    const std::array<int, 4> twists = *tip_twists(tokens + tokens_of(core));
    QStringList answer = tokens_of(core);
    for (size_t i = 0; i < TIPS.size(); ++i) {
        if (twists[i] == 1)
            answer << QLatin1Char(TIPS[i]) + QStringLiteral("'");
        else if (twists[i] == 2)
            answer << QString(QLatin1Char(TIPS[i]));
    }
    return answer.join(QLatin1Char(' '));
}

int PyraminxSolver::distance(std::uint32_t state)
{
    return pyraminx_table().distance(state);
}

std::vector<std::uint64_t> PyraminxSolver::distance_histogram()
{
    return pyraminx_table().histogram();
}

// --- SkewbSolver -----------------------------------------------------------

void SkewbSolver::prepare()
{
    skewb_table();
}

bool SkewbSolver::prepared()
{
    return skewb_ready.load(std::memory_order_acquire);
}

QString SkewbSolver::random_state_scramble(std::mt19937_64& rng)
{
    return draw(rng).scramble;
}

SmallPuzzleDraw SkewbSolver::draw(std::mt19937_64& rng)
{
    return draw_with(skewb_table(), rng);
}

std::optional<std::uint32_t> SkewbSolver::state_after(const QString& moves)
{
    return walk(skewb_table(), tokens_of(moves));
}

std::optional<QString> SkewbSolver::solve(const QString& moves)
{
    return solve_with(skewb_table(), moves);
}

int SkewbSolver::distance(std::uint32_t state)
{
    return skewb_table().distance(state);
}

std::vector<std::uint64_t> SkewbSolver::distance_histogram()
{
    return skewb_table().histogram();
}
