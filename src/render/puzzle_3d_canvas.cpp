#include "render/puzzle_3d_canvas.h"

#include "puzzle/skewb_model.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>
#include <QWheelEvent>

#include <algorithm>
#include <numeric>
#include <set>
#include <optional>
#include <QLineF>
#include <map>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>

namespace {

constexpr double SECONDS_PER_TICK = 0.016;
constexpr double CLOSE_ENOUGH_DEG = 0.1;
// The middle layer's side stickers are drawn over the caps that close it.
constexpr double MIDDLE_STICKER_LIFT = 0.15;
constexpr double CAP_SHRINK = 0.98;

bool is_dark(const QString& color)
{
    static const std::array<QLatin1String, 4> dark = {
        QLatin1String("#202020"), QLatin1String("#000000"), QLatin1String("#101010"),
        QLatin1String("#303030")};
    return std::any_of(dark.begin(), dark.end(), [&color](QLatin1String d) {
        return color.compare(d, Qt::CaseInsensitive) == 0;
    });
}

// The side stickers of the Square-1's middle layer reach both sides of y = 0.
bool straddles_equator(const std::vector<Vec3>& vertices)
{
    const auto [low, high] = std::minmax_element(
        vertices.begin(), vertices.end(), [](const Vec3& a, const Vec3& b) { return a[1] < b[1]; });
    return (*low)[1] < -0.01 && (*high)[1] > 0.01;
}

Vec3 centroid(const std::vector<Vec3>& vertices)
{
    Vec3 sum{0.0, 0.0, 0.0};
    for (const Vec3& v : vertices) {
        for (size_t i = 0; i < 3; ++i)
            sum[i] += v[i];
    }
    const auto n = static_cast<double>(vertices.size());
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// Half of a middle-layer sticker pulled slightly inward and closed at the
// axis: one piece of the dark disc that hides the inside of the middle layer.
std::vector<Vec3> cap_from(std::vector<Vec3>::const_iterator first,
                           std::vector<Vec3>::const_iterator last)
{
    std::vector<Vec3> cap;
    double mean_y = 0.0;
    for (auto it = first; it != last; ++it) {
        cap.push_back({(*it)[0] * CAP_SHRINK, (*it)[1], (*it)[2] * CAP_SHRINK});
        mean_y += (*it)[1];
    }
    if (!cap.empty())
        mean_y /= static_cast<double>(cap.size());
    cap.push_back({0.0, mean_y, 0.0});
    return cap;
}

Mat3 rotation_deg(const Vec3& axis, double degrees)
{
    return geometry::create_rotation_matrix(axis, degrees * std::numbers::pi / 180.0);
}

}  // namespace

Puzzle3DCanvas::Puzzle3DCanvas(const QString& puzzle_type, QWidget* parent)
    : QWidget(parent)
    , type_(puzzle_type)
    , model_(make_rigid_puzzle(puzzle_type))
{
    setMinimumSize(200, 200);
    timer_.setInterval(TICK_MS);
    connect(&timer_, &QTimer::timeout, this, &Puzzle3DCanvas::_animation_tick);
    apply_notation_setting();
}

Puzzle3DCanvas::~Puzzle3DCanvas() = default;

void Puzzle3DCanvas::set_puzzle_type(const QString& puzzle_type)
{
    if (puzzle_type == type_)
        return;
    stop_animation();
    type_ = puzzle_type;
    model_ = make_rigid_puzzle(puzzle_type);
    apply_notation_setting();
    update();
}

void Puzzle3DCanvas::set_interactive(bool interactive)
{
    interactive_ = interactive;
}

void Puzzle3DCanvas::set_look(const PuzzleLook& look)
{
    look_ = look;
    apply_notation_setting();
    update();
}

void Puzzle3DCanvas::apply_notation_setting()
{
    // The model reads no settings; the Skewb's keys and recordings use the
    // notation the user chose.
    if (auto* skewb = dynamic_cast<SkewbModel*>(model_.get()))
        skewb->set_notation_mode(look_.skewb_notation);
}

void Puzzle3DCanvas::reset()
{
    stop_animation();
    model_->reset();
    apply_notation_setting();
    if (type_ == QLatin1String("square1")) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QString& rotation = look_.square1_rotation;
        for (const QString& move : rotation.split(blanks, Qt::SkipEmptyParts))
            model_->apply_move(move);
    }
    update();
}

void Puzzle3DCanvas::stop_animation()
{
    timer_.stop();
    if (active_) {
        std::function<void()> done = std::exchange(on_complete_, nullptr);
        if (done)
            done();
    }
    active_ = false;
    queue_.clear();
    angle_ = 0.0;
}

void Puzzle3DCanvas::complete_running_animation()
{
    if (!active_)
        return;
    timer_.stop();
    std::function<void()> done = std::exchange(on_complete_, nullptr);
    if (done)
        done();
    active_ = false;
    angle_ = 0.0;
}

void Puzzle3DCanvas::make_current(MoveAnimation animation)
{
    active_ = true;
    axis_ = animation.axis;
    target_ = animation.angle_deg;
    affected_ = std::move(animation.affected_pieces);
    on_complete_ = std::move(animation.on_complete);
}

void Puzzle3DCanvas::start_next_animation()
{
    if (queue_.empty())
        return;
    MoveAnimation next = std::move(queue_.front());
    queue_.pop_front();
    make_current(std::move(next));
    angle_ = 0.0;
    timer_.start();
}

void Puzzle3DCanvas::apply_move(const QString& move)
{
    if (move.trimmed().isEmpty())
        return;
    // A fast typist sees every turn: the running one lands now, before the
    // model is asked which pieces the new one takes.
    complete_running_animation();
    if (!model_->is_move_valid(move))
        return;
    std::optional<MoveAnimation> animation = model_->get_move_animation(move);
    if (!animation)
        return;
    const double seconds = look_.move_seconds.value(type_, PuzzleLook::DEFAULT_MOVE_SECONDS);
    speed_ = seconds > 0.0 ? SECONDS_PER_TICK / seconds : 1.0;
    queue_.push_back(std::move(*animation));
    if (!active_)
        start_next_animation();
}

void Puzzle3DCanvas::apply_move_immediate(const QString& move,
                                          const std::optional<QString>& notation)
{
    if (move.trimmed().isEmpty())
        return;
    model_->apply_move(move, notation);
    update();
}

void Puzzle3DCanvas::_animation_tick()
{
    if (!active_) {
        timer_.stop();
        return;
    }
    const double step = std::abs(target_) * speed_;
    angle_ = angle_ < target_ ? std::min(angle_ + step, target_) : std::max(angle_ - step, target_);
    update();
    if (std::abs(target_ - angle_) > CLOSE_ENOUGH_DEG)
        return;
    complete_running_animation();
    update();
    if (!queue_.empty())
        start_next_animation();
    else
        emit animation_finished();
}

void Puzzle3DCanvas::set_animation_state(const QString& move, double progress,
                                         const std::optional<QString>& notation)
{
    if (move.trimmed().isEmpty())
        return;
    if (!active_) {
        if (std::optional<MoveAnimation> animation = model_->get_move_animation(move, notation))
            make_current(std::move(*animation));
    }
    if (active_) {
        angle_ = target_ * progress;
        update();
    }
}

void Puzzle3DCanvas::clear_animation_state()
{
    // The owner has applied the move itself, so the completion must not run.
    queue_.clear();
    finish_animation();
}

void Puzzle3DCanvas::finish_animation()
{
    timer_.stop();
    active_ = false;
    angle_ = 0.0;
    on_complete_ = nullptr;
    update();
}

bool Puzzle3DCanvas::is_solved() const
{
    return model_->is_solved();
}

std::vector<PaintedFace> Puzzle3DCanvas::painted_faces() const
{
    const std::vector<RenderFace> faces =
        model_->get_render_faces(active_, axis_, angle_, affected_);
    std::vector<int> owner;
    owner.reserve(faces.size());
    for (size_t p = 0; p < model_->pieces.size(); ++p)
        owner.insert(owner.end(), model_->pieces[p].faces_indices.size(), static_cast<int>(p));

    const QString model_type = model_->puzzle_type();
    const bool square1 = model_type == QLatin1String("square1");
    const bool skewb = model_type == QLatin1String("skewb");
    const double gap = look_.piece_gaps.value(type_, 0.0);

    const Mat3 view = geometry::multiply_matrices(rotation_deg({1.0, 0.0, 0.0}, view_rot_x),
                                                  rotation_deg({0.0, 1.0, 0.0}, view_rot_y));
    const double cx = width() / 2.0;
    const double cy = height() / 2.0;
    const double k = std::min(width(), height()) / 3.5 * scale;

    std::vector<PaintedFace> painted;
    painted.reserve(faces.size() + 16);
    const auto add = [&](const std::vector<Vec3>& vertices, const QString& color, bool dark,
                         bool generated, size_t index, double lift) {
        PaintedFace face;
        face.face = static_cast<int>(index);
        face.piece = index < owner.size() ? owner[index] : -1;
        face.color = color;
        face.dark = dark;
        face.generated = generated;
        face.view_points.reserve(vertices.size());
        face.polygon.reserve(static_cast<qsizetype>(vertices.size()));
        double nearest_far = 0.0;
        double sum = 0.0;
        for (const Vec3& v : vertices) {
            const Vec3 p = geometry::apply_matrix(v, view);
            face.view_points.push_back(p);
            face.polygon.append(QPointF(cx + p[0] * k, cy - p[1] * k));
            nearest_far = face.view_points.size() == 1 ? p[2] : std::min(nearest_far, p[2]);
            sum += p[2];
        }
        // Mostly the farthest corner, so a large face behind a small one does
        // not jump in front of it.
        face.depth = 0.7 * nearest_far + 0.3 * sum / static_cast<double>(vertices.size()) + lift;
        painted.push_back(std::move(face));
    };

    std::vector<std::pair<std::vector<Vec3>, size_t>> caps;
    for (size_t i = 0; i < faces.size(); ++i) {
        const RenderFace& face = faces[i];
        if (face.vertices.size() < 3)
            continue;
        const bool dark = is_dark(face.color);
        if (dark && skewb)
            continue;
        const bool middle_sticker = square1 && !dark && straddles_equator(face.vertices);
        if (middle_sticker) {
            std::vector<Vec3> by_height = face.vertices;
            std::stable_sort(by_height.begin(), by_height.end(),
                             [](const Vec3& a, const Vec3& b) { return a[1] > b[1]; });
            const auto half = by_height.begin() + static_cast<std::ptrdiff_t>(by_height.size() / 2);
            caps.emplace_back(cap_from(by_height.begin(), half), i);
            caps.emplace_back(cap_from(half, by_height.end()), i);
        }
        std::vector<Vec3> shrunk;
        if (!dark && gap > 0.0) {
            const Vec3 c = centroid(face.vertices);
            shrunk.reserve(face.vertices.size());
            for (const Vec3& v : face.vertices) {
                shrunk.push_back({c[0] + (v[0] - c[0]) * (1.0 - gap),
                                  c[1] + (v[1] - c[1]) * (1.0 - gap),
                                  c[2] + (v[2] - c[2]) * (1.0 - gap)});
            }
        }
        add(shrunk.empty() ? face.vertices : shrunk, face.color, dark, false, i,
            middle_sticker ? MIDDLE_STICKER_LIFT : 0.0);
    }
    for (const auto& [vertices, side] : caps) {
        if (vertices.size() >= 3)
            add(vertices, QString::fromLatin1(DARK_FACE), true, true, side, 0.0);
    }

    std::stable_sort(painted.begin(), painted.end(),
                     [](const PaintedFace& a, const PaintedFace& b) { return a.depth < b.depth; });
    if (square1)
        order_by_occlusion(painted, cx, cy, k);
    return painted;
}

namespace {

// The depth (view z, larger is nearer) of a face's plane under a point of the
// screen; none when the face is seen edge-on.
std::optional<double> depth_at(const PaintedFace& face, double x, double y)
{
    const Vec3& a = face.view_points[0];
    Vec3 normal{0.0, 0.0, 0.0};
    // Newell's normal: sound for any planar polygon, whatever its first corners.
    for (size_t i = 0; i < face.view_points.size(); ++i) {
        const Vec3& p = face.view_points[i];
        const Vec3& q = face.view_points[(i + 1) % face.view_points.size()];
        normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
        normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
        normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    if (std::abs(normal[2]) < 1e-9)
        return std::nullopt;
    return a[2] - (normal[0] * (x - a[0]) + normal[1] * (y - a[1])) / normal[2];
}

// A point of the screen inside both polygons, if they overlap with some area.
std::optional<QPointF> common_point(const QPolygonF& a, const QPolygonF& b)
{
    const auto inside_both = [&](const QPointF& p) {
        return a.containsPoint(p, Qt::OddEvenFill) && b.containsPoint(p, Qt::OddEvenFill);
    };
    const QPointF centre_a = std::accumulate(a.begin(), a.end(), QPointF()) / static_cast<double>(a.size());
    const QPointF centre_b = std::accumulate(b.begin(), b.end(), QPointF()) / static_cast<double>(b.size());
    // A corner of one inside the other, drawn a little toward both middles.
    for (const auto& [polygon, centre] : {std::pair{&a, centre_a}, std::pair{&b, centre_b}}) {
        for (const QPointF& corner : *polygon) {
            const QPointF p = corner + 0.02 * (centre - corner) + 0.02 * ((centre_a + centre_b) / 2.0 - corner);
            if (inside_both(p))
                return p;
        }
    }
    // Else the middle of two crossings of their edges.
    std::vector<QPointF> crossings;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QLineF edge_a(a[i], a[(i + 1) % a.size()]);
        for (qsizetype j = 0; j < b.size(); ++j) {
            QPointF at;
            if (edge_a.intersects(QLineF(b[j], b[(j + 1) % b.size()]), &at) == QLineF::BoundedIntersection)
                crossings.push_back(at);
        }
    }
    for (size_t i = 0; i < crossings.size(); ++i) {
        for (size_t j = i + 1; j < crossings.size(); ++j) {
            const QPointF p = (crossings[i] + crossings[j]) / 2.0;
            if (inside_both(p))
                return p;
        }
    }
    return std::nullopt;
}

}  // namespace

void Puzzle3DCanvas::order_by_occlusion(std::vector<PaintedFace>& faces, double cx, double cy, double k)
{
    // The Square-1's pieces are prisms of very different sizes, and a layer's
    // inner face reaches the axis: by one depth per face a bottom layer's top
    // could land on the middle layer's nearer side. Wherever two faces cover
    // the same point of the screen, the nearer one there is drawn later; the
    // depth order decides the rest (and a rare cycle).
    const size_t n = faces.size();
    std::vector<QRectF> bounds(n);
    for (size_t i = 0; i < n; ++i)
        bounds[i] = faces[i].polygon.boundingRect();
    std::vector<std::vector<size_t>> later(n);
    std::vector<int> waiting(n, 0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (!bounds[i].intersects(bounds[j]) || faces[i].view_points.size() < 3 || faces[j].view_points.size() < 3)
                continue;
            const std::optional<QPointF> p = common_point(faces[i].polygon, faces[j].polygon);
            if (!p)
                continue;
            const double x = (p->x() - cx) / k;
            const double y = (cy - p->y()) / k;
            const std::optional<double> zi = depth_at(faces[i], x, y);
            const std::optional<double> zj = depth_at(faces[j], x, y);
            if (!zi || !zj || std::abs(*zi - *zj) < 1e-6)
                continue;
            const auto [first, second] = *zi < *zj ? std::pair{i, j} : std::pair{j, i};
            later[first].push_back(second);
            ++waiting[second];
        }
    }
    // Faces come in depth order; each goes as soon as nothing it covers waits.
    std::vector<PaintedFace> ordered;
    ordered.reserve(n);
    std::vector<bool> done(n, false);
    std::set<size_t> ready;
    for (size_t i = 0; i < n; ++i) {
        if (waiting[i] == 0)
            ready.insert(i);
    }
    while (ordered.size() < n) {
        size_t next = 0;
        if (!ready.empty()) {
            next = *ready.begin();
            ready.erase(ready.begin());
        } else {
            // A cycle: the farthest waiting face by depth breaks it.
            while (done[next])
                ++next;
        }
        done[next] = true;
        ordered.push_back(std::move(faces[next]));
        for (size_t after : later[next]) {
            if (!done[after] && --waiting[after] == 0)
                ready.insert(after);
        }
    }
    faces = std::move(ordered);
}

void Puzzle3DCanvas::paintEvent(QPaintEvent* /*event*/)
{
    const std::vector<PaintedFace> faces = painted_faces();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen outline(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (const PaintedFace& face : faces) {
        if (face.dark)
            painter.setPen(Qt::NoPen);
        else
            painter.setPen(outline);
        painter.setBrush(QColor(face.color));
        painter.drawPolygon(face.polygon);
    }
}

void Puzzle3DCanvas::mousePressEvent(QMouseEvent* event)
{
    if (!interactive_)
        return;
    if (event->button() == Qt::LeftButton) {
        drag_.start(event->position());
    } else if (event->button() == Qt::RightButton) {
        std::tie(view_rot_x, view_rot_y) = look_.home_views.value(type_, {30.0, -45.0});
        update();
    }
}

void Puzzle3DCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!drag_.move(event->position(), view_rot_x, view_rot_y))
        return;
    update();
    emit view_changed();
}

void Puzzle3DCanvas::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    if (!drag_.finish())
        return;
    emit view_changed();
}

void Puzzle3DCanvas::wheelEvent(QWheelEvent* event)
{
    // Swallowed either way: a plain wheel over the puzzle must not scroll a parent.
    event->accept();
    if (!(event->modifiers() & Qt::ControlModifier))
        return;
    // Bounded like the cube's zoom: endless wheel steps must not grow it
    // beyond what painting can take.
    scale = std::clamp(scale * (event->angleDelta().y() > 0 ? 1.1 : 0.9),
                       MIN_VIEW_SCALE, MAX_VIEW_SCALE);
    update();
}
