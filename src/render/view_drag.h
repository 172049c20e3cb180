#pragma once

#include <QPointF>

// A left-button drag that turns a drawing's view, half a degree per pixel:
// across, about the vertical axis; down, about the horizontal one.
class ViewDrag
{
public:
    static constexpr double DEGREES_PER_PIXEL = 0.5;

    void start(const QPointF& pos)
    {
        dragging_ = true;
        last_ = pos;
    }
    // False when no drag runs; otherwise the angles follow the pointer.
    bool move(const QPointF& pos, double& rot_x, double& rot_y)
    {
        if (!dragging_)
            return false;
        rot_y += DEGREES_PER_PIXEL * (pos.x() - last_.x());
        rot_x += DEGREES_PER_PIXEL * (pos.y() - last_.y());
        last_ = pos;
        return true;
    }
    // False when no drag ran.
    bool finish()
    {
        const bool was = dragging_;
        dragging_ = false;
        return was;
    }

private:
    bool dragging_ = false;
    QPointF last_;
};
