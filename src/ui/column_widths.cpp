#include "ui/column_widths.h"

#include "settings/settings_manager.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

namespace column_widths {

void remember_drags(QObject* context, QTableView* view, const QString& key, int columns,
                    std::function<bool()> wanted)
{
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, context,
                     [view, key, columns, wanted = std::move(wanted)] {
                         if (QApplication::mouseButtons() == Qt::NoButton || (wanted && !wanted()))
                             return;
                         QList<int> widths;
                         for (int c = 0; c < columns; ++c)
                             widths << view->columnWidth(c);
                         SettingsManager& settings = SettingsManager::instance();
                         settings.column_widths[key] = widths;
                         settings.save_settings();
                     });
}

}  // namespace column_widths
