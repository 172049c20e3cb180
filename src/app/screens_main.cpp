// Renders every screen offscreen to PNG files: kestrune_screens OUTPUT_DIR.
// Runs in a scratch working directory so no user data is touched.
#include "app/app_main_window.h"
#include "i18n/translation_manager.h"
#include "settings/settings_manager.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrune_screens OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    QDir().mkpath(out.path());
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());

    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ja")}) {
        TranslationManager::instance().set_language(language);
        SettingsManager::reset_instance();
        AppMainWindow window;
        window.resize(1200, 800);
        window.show();
        QApplication::processEvents();
        const QString file = out.filePath(QStringLiteral("main_window_%1.png").arg(language));
        if (!window.grab().save(file)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
