#include "ui/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace {

bool is_value_widget(const QObject* object)
{
    if (qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object))
        return true;
    // Scroll bars are for the wheel; sliders set a value.
    return qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object);
}

}  // namespace

bool WheelGuard::takes_wheel(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    return !widget || !is_value_widget(widget) || widget->hasFocus();
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // A wheel over the widget must not hand it the focus (and with it the wheel).
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget && is_value_widget(widget) && widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        break;
    case QEvent::Wheel:
        if (!takes_wheel(watched)) {
            // Left to the widgets around it, which scroll.
            event->ignore();
            return true;
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
