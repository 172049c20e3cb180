#include "render/cube_3d_canvas.h"


#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

constexpr int MIN_SIZE = 2;
constexpr int MAX_SIZE = 7;
constexpr double DEFAULT_ROT_X = 30.0;
constexpr double DEFAULT_ROT_Y = -45.0;
constexpr double INF = std::numeric_limits<double>::infinity();

int checked_size(int size)
{
    if (size < MIN_SIZE || size > MAX_SIZE)
        throw std::invalid_argument("Cube size must be between 2 and 7, got "
                                    + std::to_string(size));
    return size;
}

struct Vec3
{
    double x;
    double y;
    double z;
};

// Row-major 3x3 matrix applied to column vectors.
struct Matrix3
{
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    // The right-handed axis-angle rotation for a unit axis.
    static Matrix3 rotation(const QVector3D& axis, double degrees)
    {
        const double rad = degrees * std::numbers::pi / 180.0;
        const double c = std::cos(rad);
        const double s = std::sin(rad);
        const double t = 1.0 - c;
        const double x = axis.x();
        const double y = axis.y();
        const double z = axis.z();
        return {{x * x * t + c, x * y * t - z * s, x * z * t + y * s,
                 y * x * t + z * s, y * y * t + c, y * z * t - x * s,
                 z * x * t - y * s, z * y * t + x * s, z * z * t + c}};
    }

    Matrix3 operator*(const Matrix3& o) const
    {
        Matrix3 r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                r.m[i * 3 + j] = m[i * 3] * o.m[j] + m[i * 3 + 1] * o.m[3 + j]
                                 + m[i * 3 + 2] * o.m[6 + j];
            }
        }
        return r;
    }

    Vec3 map(const QVector3D& p) const
    {
        const double x = p.x();
        const double y = p.y();
        const double z = p.z();
        return {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z,
                m[6] * x + m[7] * y + m[8] * z};
    }
};

// An open interval of the coordinate along the turning axis.
struct Band
{
    double low;
    double high;
};

// The layers of the R, U or F side; the L, D and B sides use the mirror image.
Band single_layer(int depth, double s)
{
    if (depth == 1)
        return {1.0 - 0.6 * s, INF};
    return {1.0 - depth * s - 0.01, 1.0 - (depth - 1) * s + 0.01};
}

QVector3D axis_of(QChar base)
{
    switch (base.unicode()) {
    case 'R': case 'L': case 'M': case 'x': return {1, 0, 0};
    case 'U': case 'D': case 'E': case 'y': return {0, 1, 0};
    default: return {0, 0, 1};
    }
}

// Face letter to the placement of its (u, v) plane in cube coordinates.
QVector3D place(QChar face, double u, double v)
{
    switch (face.unicode()) {
    case 'U': return QVector3D(u, 1.0, -v);
    case 'L': return QVector3D(-1.0, v, u);
    case 'F': return QVector3D(u, v, 1.0);
    case 'R': return QVector3D(1.0, v, -u);
    case 'B': return QVector3D(-u, v, -1.0);
    default: return QVector3D(u, -1.0, v);
    }
}

}  // namespace

Cube3DCanvas::Cube3DCanvas(int cube_size, bool use_saved_view, QWidget* parent)
    : QWidget(parent)
    , model(checked_size(cube_size))
    , view_rot_x(DEFAULT_ROT_X)
    , view_rot_y(DEFAULT_ROT_Y)
    , scale(1.0)
    , size_(cube_size)
    , use_saved_view_(use_saved_view)
{
    _init_geometry();
}

void Cube3DCanvas::set_look(const CubeLook& look)
{
    look_ = look;
    _init_geometry();
    update();
}

void Cube3DCanvas::set_view(const CanvasView& view)
{
    view_rot_x = view.rot_x;
    view_rot_y = view.rot_y;
    scale = std::clamp(view.scale, MIN_VIEW_SCALE, MAX_VIEW_SCALE);
    update();
}

void Cube3DCanvas::set_cube_size(int size)
{
    checked_size(size);
    if (size == size_)
        return;
    size_ = size;
    model = NxNCubeModel(size);
    _init_geometry();
    animation_move_.reset();
    animation_progress_ = 0.0;
    update();
}

void Cube3DCanvas::set_interactive(bool interactive)
{
    interactive_ = interactive;
}

void Cube3DCanvas::_init_geometry()
{
    const int n = size_;
    const double s = 2.0 / n;
    const double origin = -1.0 + s / 2.0;
    const double gap = look_.piece_gap;
    const double h = s / 2.0 - gap * s / 2.0;

    std::vector<StickerGeometry> geometry;
    geometry.reserve(static_cast<size_t>(6 * n * n));
    for (const QString& face_name : NxNCubeModel::FACE_ORDER) {
        const QChar face = face_name.at(0);
        for (int i = 0; i < n * n; ++i) {
            const int r = i / n;
            const int c = i % n;
            const double u = origin + c * s;
            const double v = origin + (n - 1 - r) * s;
            geometry.push_back({face,
                                {place(face, u - h, v - h), place(face, u + h, v - h),
                                 place(face, u + h, v + h), place(face, u - h, v + h)},
                                place(face, u, v)});
        }
    }
    sticker_geometry = std::move(geometry);
}

void Cube3DCanvas::set_animation_state(const QString& move, double progress)
{
    animation_move_ = move;
    animation_progress_ = progress;
    update();
}

void Cube3DCanvas::finish_animation()
{
    animation_move_.reset();
    animation_progress_ = 0.0;
    update();
}

std::optional<TurnSelection> Cube3DCanvas::animation_selection(const QString& move) const
{
    const ParsedMove parsed = NxNCubeModel::parse_move(move);
    if (!parsed.is_move())
        return std::nullopt;

    TurnSelection selection;
    switch (parsed.turn_count) {
    case 1: selection.angle = -90.0; break;
    case 3: selection.angle = 90.0; break;
    case -2: selection.angle = 180.0; break;
    default: selection.angle = -180.0; break;
    }

    const QChar base = parsed.base;
    selection.axis = axis_of(base);
    const double s = 2.0 / size_;
    std::vector<Band> bands;
    bool mirrored = false;

    if (parsed.depth == ParsedMove::ROTATION) {
        bands.push_back({-INF, INF});
    } else if (parsed.depth == ParsedMove::SLICE || parsed.depth == ParsedMove::INNER_SLICES) {
        const double half = parsed.depth == ParsedMove::SLICE ? 0.4 * s : 1.0 - s;
        bands.push_back({-half, half});
        if (base != QLatin1Char('S'))
            selection.angle = -selection.angle;
    } else {
        mirrored = base == QLatin1Char('L') || base == QLatin1Char('D') || base == QLatin1Char('B');
        if (mirrored)
            selection.angle = -selection.angle;
        if (parsed.depth == ParsedMove::LAYER_RANGE) {
            // Layers outside 0..N+1 can select nothing, so the loop stays short
            // whatever numbers the text holds.
            const int first = std::max(parsed.first_layer, 0);
            const int last = std::min(parsed.last_layer, size_ + 1);
            for (int k = first; k <= last; ++k)
                bands.push_back(single_layer(k, s));
        } else if (parsed.wide) {
            bands.push_back({1.0 - parsed.depth * s - 0.01, INF});
        } else {
            bands.push_back(single_layer(parsed.depth, s));
        }
    }

    const int axis_index = selection.axis.x() != 0.0f ? 0 : selection.axis.y() != 0.0f ? 1 : 2;
    for (size_t i = 0; i < sticker_geometry.size(); ++i) {
        double a = sticker_geometry[i].center[axis_index];
        if (mirrored)
            a = -a;
        const bool inside = std::any_of(bands.begin(), bands.end(), [a](const Band& band) {
            return band.low < a && a < band.high;
        });
        if (inside)
            selection.stickers.push_back(static_cast<int>(i));
    }
    return selection;
}

void Cube3DCanvas::paintEvent(QPaintEvent* /*event*/)
{
    const Matrix3 view = Matrix3::rotation({1, 0, 0}, view_rot_x)
                         * Matrix3::rotation({0, 1, 0}, view_rot_y);
    Matrix3 turning = view;
    std::vector<char> turns(sticker_geometry.size(), 0);
    if (animation_move_) {
        if (const auto selection = animation_selection(*animation_move_)) {
            turning = view
                      * Matrix3::rotation(selection->axis, selection->angle * animation_progress_);
            for (int index : selection->stickers)
                turns[static_cast<size_t>(index)] = 1;
        }
    }

    const double cx = width() / 2.0;
    const double cy = height() / 2.0;
    const double k = std::min(width(), height()) / 3.5 * scale;
    const auto project = [cx, cy, k](const Vec3& p) {
        return QPoint(static_cast<int>(cx + p.x * k), static_cast<int>(cy - p.y * k));
    };

    struct Projected
    {
        double depth;
        int index;
        std::array<QPoint, 4> corners;
    };
    const size_t count =
        std::min(sticker_geometry.size(), static_cast<size_t>(model.state.size()));
    std::vector<Projected> stickers;
    stickers.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const StickerGeometry& sticker = sticker_geometry[i];
        const Matrix3& m = turns[i] ? turning : view;
        Projected p{m.map(sticker.center).z, static_cast<int>(i), {}};
        for (size_t c = 0; c < 4; ++c)
            p.corners[c] = project(m.map(sticker.corners[c]));
        stickers.push_back(p);
    }
    // Farthest first, so nearer stickers cover the ones behind them.
    std::stable_sort(stickers.begin(), stickers.end(),
                     [](const Projected& a, const Projected& b) { return a.depth < b.depth; });

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    for (const Projected& p : stickers) {
        painter.setBrush(QColor(model.state.at(p.index)));
        painter.drawPolygon(p.corners.data(), 4);
    }
}

void Cube3DCanvas::mousePressEvent(QMouseEvent* event)
{
    if (!interactive_)
        return;
    if (event->button() == Qt::LeftButton) {
        drag_.start(event->position());
    } else if (event->button() == Qt::RightButton) {
        view_rot_x = look_.home_rot_x;
        view_rot_y = look_.home_rot_y;
        scale = 1.0;
        if (use_saved_view_)
            emit view_store_requested(view());
        update();
    }
}

void Cube3DCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!drag_.move(event->position(), view_rot_x, view_rot_y))
        return;
    update();
    emit view_changed();
}

void Cube3DCanvas::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    if (!drag_.finish())
        return;
    if (use_saved_view_)
        emit view_store_requested(view());
    emit view_changed();
}

void Cube3DCanvas::wheelEvent(QWheelEvent* event)
{
    // Swallowed either way: a plain wheel over the cube must not scroll a parent.
    event->accept();
    if (!(event->modifiers() & Qt::ControlModifier))
        return;
    scale = std::clamp(scale * (event->angleDelta().y() > 0 ? 1.1 : 0.9), MIN_VIEW_SCALE, MAX_VIEW_SCALE);
    if (use_saved_view_)
        emit view_store_requested(view());
    update();
}
