#include "storage/sqlite_statement.h"

#include "storage/database_error.h"

#include <sqlite3.h>

namespace {

[[noreturn]] void fail(sqlite3* db)
{
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql)
    : db_(db)
{
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt_, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail(db_);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind_all(const std::vector<SqlValue>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i) + 1, values[i]);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const SqlValue& value)
{
    int rc = SQLITE_OK;
    if (const auto* i = std::get_if<int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt_, index, *d);
    } else if (const auto* s = std::get_if<QString>(&value)) {
        const QByteArray utf8 = s->toUtf8();
        rc = sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                               SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_null(stmt_, index);
    }
    if (rc != SQLITE_OK)
        fail(db_);
    return *this;
}

SqliteStatement& SqliteStatement::bind_int64(int index, int64_t value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        fail(db_);
    return *this;
}

SqliteStatement& SqliteStatement::bind_double(int index, double value)
{
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK)
        fail(db_);
    return *this;
}

SqliteStatement& SqliteStatement::bind_text_unowned(int index, const QByteArray& utf8)
{
    if (sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_STATIC)
        != SQLITE_OK)
        fail(db_);
    return *this;
}

SqliteStatement& SqliteStatement::bind_blob_unowned(int index, const QByteArray& bytes)
{
    // A null pointer would bind SQL NULL.
    const int rc = bytes.isEmpty()
                       ? sqlite3_bind_zeroblob(stmt_, index, 0)
                       : sqlite3_bind_blob64(stmt_, index, bytes.constData(),
                                             static_cast<sqlite3_uint64>(bytes.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        fail(db_);
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Read the message before the reset replaces it.
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_reset(stmt_);
    throw DatabaseError(message);
}

int64_t SqliteStatement::run()
{
    while (step()) {
    }
    return sqlite3_changes64(db_);
}

void SqliteStatement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::is_null(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::optional<int64_t> SqliteStatement::optional_int64(int column) const
{
    if (is_null(column))
        return std::nullopt;
    return int64(column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

std::optional<double> SqliteStatement::optional_real(int column) const
{
    if (is_null(column))
        return std::nullopt;
    return real(column);
}

SqlValue SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return int64(column);
    case SQLITE_FLOAT: return real(column);
    default: return text(column);
    }
}

QString SqliteStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

QByteArrayView SqliteStatement::raw_text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QByteArrayView(data, sqlite3_column_bytes(stmt_, column));
}

QByteArray SqliteStatement::blob(int column) const
{
    // The pointer first: asking for the size first may convert the value.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

void sqlite_exec(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

SqliteTransaction::SqliteTransaction(sqlite3* db)
    : db_(db)
{
    sqlite_exec(db_, QStringLiteral("BEGIN IMMEDIATE"));
    active_ = true;
}

SqliteTransaction::~SqliteTransaction()
{
    if (active_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    sqlite_exec(db_, QStringLiteral("COMMIT"));
    active_ = false;
}

void SqliteTransaction::rollback()
{
    if (!active_)
        return;
    active_ = false;
    sqlite_exec(db_, QStringLiteral("ROLLBACK"));
}
