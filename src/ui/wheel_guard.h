#pragma once

#include <QObject>

// Spin boxes, drop-downs and sliders take the mouse wheel only once they have
// the focus: scrolling a dialog or a page over them scrolls it and leaves
// their values alone. Installed on the application, it holds for every widget.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    explicit WheelGuard(QObject* parent = nullptr) : QObject(parent) {}

    // Whether the wheel may change this widget's value now.
    static bool takes_wheel(const QObject* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
