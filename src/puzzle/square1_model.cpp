#include "puzzle/square1_model.h"

#include <QStringList>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double H = Square1Model::LAYER_HEIGHT;
constexpr double LAYER_STEP_DEG = 30.0;
const Vec3 X_AXIS{1.0, 0.0, 0.0};
const Vec3 Y_AXIS{0.0, 1.0, 0.0};
const Vec3 Z_AXIS{0.0, 0.0, 1.0};

// A point of the x-z plane.
struct Point
{
    double x = 0.0;
    double z = 0.0;
};
using Polygon = std::vector<Point>;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

Polygon turned(const Polygon& polygon, double degrees)
{
    const double c = std::cos(radians(degrees));
    const double s = std::sin(radians(degrees));
    Polygon out;
    out.reserve(polygon.size());
    for (const Point& p : polygon)
        out.push_back({p.x * c - p.z * s, p.x * s + p.z * c});
    return out;
}

// The polygons run counter-clockwise, so (-dz, dx) points into the piece and a
// side shows the colour of the face opposite to the way it looks.
std::optional<QString> side_color(const Point& from, const Point& to,
                                  const QMap<QString, QString>& colors)
{
    const double dx = to.x - from.x;
    const double dz = to.z - from.z;
    const double length = std::hypot(dx, dz);
    if (length < geometry::EPSILON)
        return std::nullopt;
    const double nx = -dz / length;
    const double nz = dx / length;
    if (nz > 0.7)
        return colors.value(QStringLiteral("F"));
    if (nz < -0.7)
        return colors.value(QStringLiteral("B"));
    if (nx > 0.7)
        return colors.value(QStringLiteral("R"));
    if (nx < -0.7)
        return colors.value(QStringLiteral("L"));
    return std::nullopt;
}

// The polygon as a prism between two heights: the caps (when coloured), then one
// face per side that is neither skipped nor without a colour.
RigidPiece extruded(const Polygon& polygon, double upper_y, double lower_y,
                    const std::optional<QString>& cap_color,
                    const std::function<bool(const Point&, const Point&)>& skip_side,
                    const QMap<QString, QString>& colors)
{
    RigidPiece piece;
    const int n = static_cast<int>(polygon.size());
    for (const Point& p : polygon)
        piece.vertices.push_back({p.x, upper_y, p.z});
    for (const Point& p : polygon)
        piece.vertices.push_back({p.x, lower_y, p.z});
    if (cap_color) {
        std::vector<int> upper;
        std::vector<int> lower;
        for (int i = 0; i < n; ++i) {
            upper.push_back(i);
            lower.push_back(2 * n - 1 - i);
        }
        piece.faces_indices.push_back(upper);
        piece.face_colors.push_back(*cap_color);
        piece.faces_indices.push_back(lower);
        piece.face_colors.push_back(*cap_color);
    }
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const Point& from = polygon[static_cast<size_t>(i)];
        const Point& to = polygon[static_cast<size_t>(j)];
        if (skip_side(from, to))
            continue;
        const std::optional<QString> color = side_color(from, to, colors);
        if (!color)
            continue;
        piece.faces_indices.push_back({i, j, j + n, i + n});
        piece.face_colors.push_back(*color);
    }
    return piece;
}

// Sutherland-Hodgman against one side of the plane x = 0.
Polygon clipped_at_x0(const Polygon& polygon, bool keep_right)
{
    constexpr double tolerance = 1e-9;
    auto inside = [keep_right](const Point& p) {
        return keep_right ? p.x >= -tolerance : p.x <= tolerance;
    };
    auto crossing = [](const Point& s, const Point& e) {
        const double t = s.x / (s.x - e.x);
        return Point{0.0, s.z + t * (e.z - s.z)};
    };
    Polygon out;
    if (polygon.empty())
        return out;
    Point s = polygon.back();
    for (const Point& e : polygon) {
        if (inside(e)) {
            if (!inside(s))
                out.push_back(crossing(s, e));
            out.push_back(e);
        } else if (inside(s)) {
            out.push_back(crossing(s, e));
        }
        s = e;
    }
    return out;
}

double modulo_360(double degrees)
{
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0)
        r += 360.0;
    return r;
}

bool blocks_line(double start, double end, double line)
{
    if (start < end)
        return start < line - 1.0 && end > line + 1.0;
    return start < line - 1.0 || end > line + 1.0;
}

bool is_rotation_token(const QString& move)
{
    static const QStringList rotations = {"x", "x'", "x2", "y", "y'", "y2", "z", "z'", "z2"};
    return rotations.contains(move);
}

bool starts_like_rotation(const QString& move)
{
    if (move.isEmpty())
        return false;
    const QChar c = move.front().toLower();
    return c == QLatin1Char('x') || c == QLatin1Char('y') || c == QLatin1Char('z');
}

bool is_slice_token(const QString& move)
{
    return move == QLatin1String("/") || move == QLatin1String("/'");
}

std::optional<int> whole_number(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

Square1Model::Square1Model()
{
    reset();
}

void Square1Model::reset()
{
    const QMap<QString, QString> colors = get_puzzle_colors(puzzle_type());
    const double t15 = std::tan(radians(15.0));
    const Polygon edge = {{0.0, 0.0}, {1.0, -t15}, {1.0, t15}};
    const Polygon corner = {{0.0, 0.0}, {1.0, t15}, {1.0, 1.0}, {t15, 1.0}};
    auto near_axis = [](const Point& a, const Point& b) {
        return std::hypot(a.x, a.z) < 0.1 || std::hypot(b.x, b.z) < 0.1;
    };
    auto on_cut = [](const Point& a, const Point& b) {
        return std::abs(a.x) < 0.01 && std::abs(b.x) < 0.01;
    };

    pieces.clear();
    pieces.reserve(PIECE_COUNT);
    struct Layer
    {
        double upper_y;
        double lower_y;
        QString color;
    };
    const Layer layers[] = {{1.5 * H, 0.5 * H, colors.value(QStringLiteral("U"))},
                            {-0.5 * H, -1.5 * H, colors.value(QStringLiteral("D"))}};
    for (const Layer& layer : layers) {
        for (int i = 0; i < 4; ++i) {
            const double angle = 90.0 * i + 15.0;
            pieces.push_back(extruded(turned(edge, angle), layer.upper_y, layer.lower_y,
                                      layer.color, near_axis, colors));
            pieces.push_back(extruded(turned(corner, angle), layer.upper_y, layer.lower_y,
                                      layer.color, near_axis, colors));
        }
    }
    const Polygon square = turned({{1.0, 1.0}, {-1.0, 1.0}, {-1.0, -1.0}, {1.0, -1.0}}, 15.0);
    for (const bool right : {true, false}) {
        pieces.push_back(extruded(clipped_at_x0(square, right), 0.5 * H, -0.5 * H, std::nullopt,
                                  on_cut, colors));
    }
}

Square1Model::PieceState Square1Model::get_current_state(int index) const
{
    PieceState state;
    if (index < 0 || static_cast<size_t>(index) >= pieces.size())
        return state;
    const RigidPiece& piece = pieces[static_cast<size_t>(index)];
    state.center = piece.current_center();
    if (state.center[1] > 0.5)
        state.layer = QStringLiteral("top");
    else if (state.center[1] < -0.5)
        state.layer = QStringLiteral("btm");
    else
        state.layer = QStringLiteral("mid");
    state.angle =
        modulo_360(std::atan2(state.center[2], state.center[0]) * 180.0 / std::numbers::pi);
    if (index >= FIRST_MIDDLE_PIECE)
        state.width = 0.0;
    else
        state.width = piece.vertices.size() == 6 ? 30.0 : 60.0;
    return state;
}

bool Square1Model::is_slice_valid() const
{
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        const PieceState state = get_current_state(i);
        if (state.layer == QLatin1String("mid"))
            continue;
        const double start = modulo_360(state.angle - state.width / 2.0);
        const double end = modulo_360(state.angle + state.width / 2.0);
        if (blocks_line(start, end, 90.0) || blocks_line(start, end, 270.0))
            return false;
    }
    return true;
}

bool Square1Model::is_move_valid(const QString& move) const
{
    const QString m = move.trimmed();
    if (is_rotation_token(m))
        return true;
    if (starts_like_rotation(m))
        return false;
    if (is_slice_token(m))
        return is_slice_valid();
    return true;
}

std::optional<MoveAnimation> Square1Model::get_move_animation(const QString& move,
                                                              const std::optional<QString>&)
{
    const QString m = move.trimmed();
    if (m.isEmpty() || !is_move_valid(m))
        return std::nullopt;

    auto pieces_where = [this](const std::function<bool(const Vec3&)>& test) {
        std::vector<int> chosen;
        for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
            if (test(pieces[static_cast<size_t>(i)].current_center()))
                chosen.push_back(i);
        }
        return chosen;
    };
    auto simple = [this](const Vec3& axis, double angle, std::vector<int> affected) {
        MoveAnimation animation;
        animation.axis = geometry::normalize_vector(axis);
        animation.angle_deg = angle;
        animation.affected_pieces = affected;
        animation.on_complete = [this, axis = animation.axis, angle, affected]() {
            turn_pieces(axis, angle, affected);
        };
        return animation;
    };

    if (is_rotation_token(m)) {
        const QChar letter = m.front();
        const Vec3& axis = letter == QLatin1Char('x')   ? X_AXIS
                           : letter == QLatin1Char('y') ? Y_AXIS
                                                        : Z_AXIS;
        return simple(axis, m.contains(QLatin1Char('\'')) ? 180.0 : -180.0,
                      pieces_where([](const Vec3&) { return true; }));
    }
    if (is_slice_token(m)) {
        return simple(X_AXIS, m == QLatin1String("/") ? -180.0 : 180.0,
                      pieces_where([](const Vec3& c) { return c[0] > 0.1; }));
    }
    if (!m.startsWith(QLatin1Char('(')) || m.size() < 2)
        return std::nullopt;

    const QStringList parts = m.mid(1, m.size() - 2).split(QLatin1Char(','));
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<int> top = whole_number(parts[0]);
    const std::optional<int> bottom = whole_number(parts[1]);
    if (!top || !bottom || (*top == 0 && *bottom == 0))
        return std::nullopt;

    const std::vector<int> top_pieces = pieces_where([](const Vec3& c) { return c[1] > 0.5; });
    const std::vector<int> bottom_pieces = pieces_where([](const Vec3& c) { return c[1] < -0.5; });
    const double top_angle = -LAYER_STEP_DEG * *top;
    const double bottom_angle = LAYER_STEP_DEG * *bottom;
    if (*top == 0)
        return simple(Y_AXIS, bottom_angle, bottom_pieces);
    MoveAnimation animation = simple(Y_AXIS, top_angle, top_pieces);
    if (*bottom != 0) {
        // One animation has one angle: the top turns on screen and the bottom
        // follows when the turn completes, so both layers turn exactly once.
        animation.on_complete = [this, top_angle, bottom_angle, top_pieces, bottom_pieces]() {
            turn_pieces(Y_AXIS, top_angle, top_pieces);
            turn_pieces(Y_AXIS, bottom_angle, bottom_pieces);
        };
    }
    return animation;
}

bool Square1Model::apply_move(const QString& move, const std::optional<QString>& notation)
{
    if (!is_move_valid(move))
        return false;
    return RigidPuzzleModel::apply_move(move, notation);
}

void Square1Model::apply_scramble(const QString& text)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('/')) {
            apply_move(QStringLiteral("/"));  // a blocked slice turns nothing
            ++i;
            continue;
        }
        if (c != QLatin1Char('(')) {
            ++i;
            continue;
        }
        const qsizetype close = s.indexOf(QLatin1Char(')'), i + 1);
        if (close < 0)
            break;
        const QStringList parts = s.mid(i + 1, close - i - 1).split(QLatin1Char(','));
        i = close + 1;
        if (parts.size() != 2)
            continue;
        const std::optional<int> top = whole_number(parts[0]);
        const std::optional<int> bottom = whole_number(parts[1]);
        if (!top || !bottom)
            continue;
        if (*top != 0)
            apply_move(QStringLiteral("(%1,0)").arg(*top));
        if (*bottom != 0)
            apply_move(QStringLiteral("(0,%1)").arg(*bottom));
    }
}

bool Square1Model::is_solved() const
{
    return pieces_turned_alike(0.05);
}
