#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

// QJsonDocument sorts object keys, writes UTF-8 and cannot tell 25.0 from 25;
// the settings file keeps its keys in a fixed order, stays plain ASCII and
// writes reals as reals, so it is written from this small value tree.
namespace json_writer {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<QString, Value>>;

struct Value
{
    std::variant<std::nullptr_t, bool, int64_t, double, QString, Array, Object> data;

    Value() : data(nullptr) {}
    Value(std::nullptr_t) : data(nullptr) {}
    Value(bool b) : data(b) {}
    Value(int i) : data(int64_t{i}) {}
    Value(int64_t i) : data(i) {}
    Value(double d) : data(d) {}
    Value(const QString& s) : data(s) {}
    Value(const char* s) : data(QString::fromUtf8(s)) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}
};

// For values carried through unchanged: a whole number is written as an integer.
Value from_json(const QJsonValue& value);

// Indented, every non-ASCII character as a \u escape, reals in their shortest
// exact form with a fraction.
QByteArray write_ascii(const Object& object, int indent = 4);

// One JSON string, quoted, with the same escapes (for one-line texts built elsewhere).
void write_string(QByteArray& out, const QString& text);

}  // namespace json_writer
