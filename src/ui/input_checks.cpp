#include "ui/input_checks.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace input_checks {

bool is_text_field(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget);
}

bool text_field_has_focus()
{
    return is_text_field(QApplication::focusWidget());
}

bool is_input_method_key(int key, quint32 native_virtual_key)
{
    if ((key >= 0x01001120 && key <= 0x01001126) || (key >= 0x01001130 && key <= 0x01001132)
        || (key >= 0x01000060 && key <= 0x01000063) || key == 0 || key == Qt::Key_unknown)
        return true;
    switch (native_virtual_key) {
    case 229: case 21: case 25: case 28: case 29: case 30: case 31: case 242: case 243: case 244: return true;
    default: return false;
    }
}

}  // namespace input_checks
