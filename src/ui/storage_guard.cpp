#include "ui/storage_guard.h"

#include "ui/prompt.h"
#include "common/console.h"

namespace storage_guard {

void report(QWidget* parent, const QString& what, const QString& error)
{
    console::print(QStringLiteral("Database Error: ") + what + QStringLiteral(": ") + error);
    Prompt::instance().warn(parent, QStringLiteral("Database Error"),
                            QStringLiteral("%1 failed: %2").arg(what, error));
}

}  // namespace storage_guard
