#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

using SqlValue = std::variant<std::monostate, int64_t, double, QString>;

// A prepared statement that finalizes itself; every failure throws DatabaseError.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binds the values to parameters 1..n.
    SqliteStatement& bind_all(const std::vector<SqlValue>& values);
    SqliteStatement& bind(int index, const SqlValue& value);
    // For hot loops: no variant, no copy. The bytes must outlive the next step().
    SqliteStatement& bind_int64(int index, int64_t value);
    SqliteStatement& bind_double(int index, double value);
    SqliteStatement& bind_text_unowned(int index, const QByteArray& utf8);
    // An empty array binds an empty blob, not NULL. The bytes must outlive the next step().
    SqliteStatement& bind_blob_unowned(int index, const QByteArray& bytes);

    // True while a row is ready to be read.
    bool step();
    // Runs to completion; returns the number of rows changed.
    int64_t run();
    void reset();

    bool is_null(int column) const;
    int64_t int64(int column) const;
    std::optional<int64_t> optional_int64(int column) const;
    double real(int column) const;
    std::optional<double> optional_real(int column) const;
    QString text(int column) const;
    // The column's UTF-8 bytes, valid until the next step.
    QByteArrayView raw_text(int column) const;
    QByteArray blob(int column) const;
    // The column as it is stored (a blob reads as text), so a row can be written back unchanged.
    SqlValue value(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs SQL that takes no parameters (it may hold several statements).
void sqlite_exec(sqlite3* db, const QString& sql);

// BEGIN IMMEDIATE takes the write lock up front, so a transaction that reads and
// then writes can never be refused half-way by another connection's write.
// Rolls back unless committed.
class SqliteTransaction
{
public:
    explicit SqliteTransaction(sqlite3* db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();
    void rollback();

private:
    sqlite3* db_;
    bool active_ = false;
};
