#include "app/app_main_window.h"

#include "common/console.h"
#include "i18n/translation_manager.h"
#include "settings/settings_manager.h"
#include "storage/database_manager.h"

#include <QCloseEvent>
#include <QLabel>

AppMainWindow::AppMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    SettingsManager& settings = SettingsManager::instance();
    resize(settings.window_width, settings.window_height);
    setMinimumSize(800, 500);
    setWindowTitle(APP_NAME + QStringLiteral(" v") + APP_VERSION);

    try {
        timer_db_ = std::make_unique<DatabaseManager>(DatabaseManager::TIMER_FILE,
                                                      QStringLiteral("timer"));
    } catch (const DatabaseError& e) {
        console::print(QStringLiteral("Database Error: ") + e.message());
    }

    auto* label = new QLabel(i18n::tr(QStringLiteral("hold_space")), this);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(28);
    label->setFont(font);
    setCentralWidget(label);
}

AppMainWindow::~AppMainWindow() = default;

void AppMainWindow::closeEvent(QCloseEvent* event)
{
    SettingsManager& settings = SettingsManager::instance();
    settings.window_width = width();
    settings.window_height = height();
    settings.save_settings();
    if (timer_db_)
        timer_db_->close();
    event->accept();
}
