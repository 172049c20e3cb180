#pragma once

#include <QString>

#include <stdexcept>

// A failed database operation; the message is SQLite's.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};
