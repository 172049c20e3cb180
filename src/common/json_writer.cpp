/*
 * Writes a Value tree as indented, pure ASCII JSON and builds such trees from Qt's JSON values.
 * write_ascii starts at depth 0, and objects and arrays recurse through write_value, all appending
 * to the same byte array. Containers place the line breaks and indentation; scalars add only their
 * own text.
 */
#include "common/json_writer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cstdio>
#include <cmath>

namespace json_writer {

void write_string(QByteArray& out, const QString& text)
{
    out += '"';
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20 || u > 0x7e) {
                // An escape is six characters plus the terminator, seven bytes, because a unit
                // never exceeds 0xffff.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
                out += buf;
            } else {
                out += static_cast<char>(u);
            }
        }
    }
    out += '"';
}

namespace {


void write_real(QByteArray& out, double d)
{
    if (!std::isfinite(d)) {
        // JSON has no such numbers; a reader takes null as "not set".
        out += "null";
        return;
    }
    char buf[64];
    // Gives the shortest text that reads back as the same double, whatever the locale. 3.0 comes
    // out as "3" and gets ".0" below; 1e+30 has an exponent and stays as it is.
    const auto result = std::to_chars(buf, buf + sizeof buf, d);
    QByteArray text(buf, static_cast<int>(result.ptr - buf));
    // A real keeps its fraction so that it reads back as a real.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    out += text;
}

// Declared ahead because containers and values call each other.
void write_value(QByteArray& out, const Value& value, int indent, int depth);

void write_newline(QByteArray& out, int indent, int depth)
{
    out += '\n';
    // Indent 2 at depth 3 gives six spaces; indent 0 still breaks the line.
    out += QByteArray(indent * depth, ' ');
}

void write_object(QByteArray& out, const Object& members, int indent, int depth)
{
    if (members.empty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first)
            out += ',';
        first = false;
        write_newline(out, indent, depth + 1);
        write_string(out, key);
        out += ": ";
        write_value(out, value, indent, depth + 1);
    }
    // The closing brace lines up with the line that opened the object, one level out from its
    // members.
    write_newline(out, indent, depth);
    out += '}';
}

void write_array(QByteArray& out, const Array& items, int indent, int depth)
{
    if (items.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        write_newline(out, indent, depth + 1);
        write_value(out, items[i], indent, depth + 1);
    }
    write_newline(out, indent, depth);
    out += ']';
}

void write_value(QByteArray& out, const Value& value, int indent, int depth)
{
    // The last branch takes whatever type is left, so a new alternative in Value needs its own
    // branch before it.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                out += "null";
            else if constexpr (std::is_same_v<T, bool>)
                out += v ? "true" : "false";
            else if constexpr (std::is_same_v<T, int64_t>)
                out += QByteArray::number(static_cast<qint64>(v));
            else if constexpr (std::is_same_v<T, double>)
                write_real(out, v);
            else if constexpr (std::is_same_v<T, QString>)
                write_string(out, v);
            else if constexpr (std::is_same_v<T, Array>)
                write_array(out, v, indent, depth);
            else
                write_object(out, v, indent, depth);
        },
        value.data);
}

}  // namespace

Value from_json(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Qt hands over every number as a double here, so whole ones become integers: 3.0 turns
        // into 3 and is written without a fraction, while 2.5 stays real. The bound lies just
        // under 2^53, where doubles still hold each integer exactly, and keeps the cast in range.
        if (d == std::trunc(d) && std::abs(d) < 9.0e15)
            return static_cast<int64_t>(d);
        return d;
    }
    case QJsonValue::String: return value.toString();
    case QJsonValue::Array: {
        Array items;
        for (const QJsonValue& item : value.toArray())
            items.push_back(from_json(item));
        return items;
    }
    case QJsonValue::Object: {
        Object members;
        const QJsonObject object = value.toObject();
        // QJsonObject iterates in key order, so the members' order in the source text is not kept.
        for (auto it = object.begin(); it != object.end(); ++it)
            members.emplace_back(it.key(), from_json(it.value()));
        return members;
    }
    // Null and undefined both end up as null.
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return nullptr;
}

QByteArray write_ascii(const Object& object, int indent)
{
    QByteArray out;
    // The text ends at the closing brace, with no newline after it.
    write_object(out, object, indent, 0);
    return out;
}

}  // namespace json_writer
