#pragma once

#include "storage/database_error.h"

#include <QString>

class QWidget;

// The one error boundary between screens and storage: a slot that touches a
// database runs its step through `guarded`, so a locked, full, damaged or
// vanished file shows a message and never throws into the Qt event loop.
namespace storage_guard {

// "Database Error" with "<what> failed: <error>", on the console too.
void report(QWidget* parent, const QString& what, const QString& error);

// True when the step ran to its end.
template <typename Step>
bool guarded(QWidget* parent, const QString& what, Step&& step)
{
    try {
        step();
        return true;
    } catch (const DatabaseError& e) {
        report(parent, what, e.message());
        return false;
    }
}

}  // namespace storage_guard
