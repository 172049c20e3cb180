#pragma once

#include <QtGlobal>

class QWidget;

// The checks every key handler shares: typing in a text field and input-method
// keys always take their normal path.
namespace input_checks {

bool is_text_field(const QWidget* widget);
bool text_field_has_focus();
// Qt's input-method keys, key 0 and Qt::Key_unknown, and the Windows
// input-method virtual keys.
bool is_input_method_key(int key, quint32 native_virtual_key);

}  // namespace input_checks
