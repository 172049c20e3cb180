#pragma once

#include "render/view_drag.h"

#include "domain/canvas_look.h"
#include "puzzle/nxn_cube_model.h"

#include <QChar>
#include <QPointF>
#include <QString>
#include <QVector3D>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

// One sticker in cube coordinates: the cube spans -1..1 on every axis, x points
// to R, y to U and z to F (toward the viewer when both view angles are 0).
struct StickerGeometry
{
    QChar face;
    std::array<QVector3D, 4> corners;
    QVector3D center;
};

// What a move turns: the axis, the angle at full progress and the stickers.
struct TurnSelection
{
    QVector3D axis;
    double angle = 0.0;  // degrees, right-handed about `axis`
    std::vector<int> stickers;  // indices into the geometry, ascending
};

// Draws an NxNxN cube (2..7) with the painter, shows one move turning and lets
// the user turn the view with the mouse and zoom with Ctrl and the wheel. It
// only reads the model; whoever animates applies the move when it ends. What it
// draws with comes from its owner as values; a canvas that keeps its view asks
// the owner to store it.
class Cube3DCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit Cube3DCanvas(int cube_size = 3, bool use_saved_view = true,
                          QWidget* parent = nullptr);

    int cube_size() const { return size_; }
    // Throws std::invalid_argument outside 2..7; a new size gives a solved model.
    void set_cube_size(int size);
    void set_interactive(bool interactive);
    bool is_interactive() const { return interactive_; }
    bool uses_saved_view() const { return use_saved_view_; }
    // The sticker gap and the view a right click returns to; rebuilds the geometry.
    void set_look(const CubeLook& look);
    const CubeLook& look() const { return look_; }
    // Turns and zooms the view (the zoom kept within its bounds).
    void set_view(const CanvasView& view);
    CanvasView view() const { return {view_rot_x, view_rot_y, scale}; }

    // Rebuilds `sticker_geometry` for the current size and the "cube" piece gap.
    void _init_geometry();

    void set_animation_state(const QString& move, double progress);
    void finish_animation();
    const std::optional<QString>& animation_move() const { return animation_move_; }
    double animation_progress() const { return animation_progress_; }

    // Empty when the move does not parse. Painting uses the same selection.
    std::optional<TurnSelection> animation_selection(const QString& move) const;

    NxNCubeModel model;
    double view_rot_x;
    double view_rot_y;
    double scale;
    // One record per sticker, in the model's index order.
    std::vector<StickerGeometry> sticker_geometry;

signals:
    void view_changed();
    // A canvas that keeps its view was turned, zoomed or reset by the user.
    void view_store_requested(const CanvasView& view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int size_;
    bool use_saved_view_;
    bool interactive_ = true;
    CubeLook look_;
    ViewDrag drag_;
    std::optional<QString> animation_move_;
    double animation_progress_ = 0.0;
};
