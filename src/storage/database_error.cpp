#include "storage/database_error.h"

DatabaseError::DatabaseError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}
