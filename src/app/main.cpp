#include "app/app_icon.h"
#include "app/app_main_window.h"
#include "app/close_on_signal.h"
#include "app/command_line.h"
#include "common/data_folder_lock.h"
#include "common/program_folder.h"
#include "puzzle/cube_model.h"
#include "puzzle/rigid_piece.h"
#include "puzzle/scramble_generator.h"
#include "i18n/translation_manager.h"
#include "settings/settings_manager.h"
#include "ui/prompt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTextStream>
#include <QFile>
#include <QFileInfo>

namespace {

// A packaged build carries its Node runtime in a folder "node" beside the
// program; the random-state scramble generator finds it on the PATH.
void prepare_node_runtime()
{
    const QString folder = program_folder();
    const QString node_folder = QDir(folder).filePath(QStringLiteral("node"));
    if (folder.isEmpty() || !QFileInfo(node_folder).isDir())
        return;
    const QByteArray node = QFile::encodeName(node_folder);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", node + (path.isEmpty() ? QByteArray() : ":" + path));
}

// Imports and exports for scripts need no window and no display.
int run_command_line(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return command_line::run(QCoreApplication::arguments().mid(1), out, err);
}

}  // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (command_line::wanted(arguments))
        return run_command_line(argc, argv);
    prepare_node_runtime();
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -style …) out by now.
    if (const QString error = command_line::window_argument_error(QCoreApplication::arguments().mid(1));
        !error.isEmpty()) {
        QTextStream(stderr) << error << "\n";
        return 1;
    }
    // Without a display a dialog would wait for no one: messages are printed only.
    const bool no_display = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                            QGuiApplication::platformName() == QLatin1String("minimal");
    const auto tell = [no_display](const QString& text) {
        QTextStream(stderr) << text << "\n";
        if (!no_display)
            Prompt::instance().warn(nullptr, QStringLiteral("Kestrune"), text);
    };
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(app_icon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrune.Kestrune"));
    // Every file lives in the data folder, the working directory from here on:
    // the one `make run` starts in, or the user's data folder from a menu.
    const QString data_folder = command_line::data_folder(command_line::data_dir_argument(arguments));
    if (!QDir().mkpath(data_folder) || !QDir::setCurrent(data_folder)) {
        tell(QStringLiteral("Kestrune cannot use its data folder:\n%1").arg(data_folder));
        return 1;
    }
    // The cube models take the user's colours when they reset (GUI thread).
    CubeModel::set_color_source([] { return SettingsManager::instance().cube_colors; });
    set_puzzle_color_source([](const QString& puzzle) { return SettingsManager::instance().get_puzzle_colors(puzzle); });
    // The random-state generator's thread runs an event loop, which needs the
    // application object.
    // A second program on the data folder would write the same files behind
    // the first one's back.
    DataFolderLock lock;
    // A folder that cannot be written holds a history to view: no other
    // program can write it either, so no lock is needed.
    AppMainWindow::read_only_folder = !QFileInfo(QDir::currentPath()).isWritable();
    if (AppMainWindow::read_only_folder) {
        const QString text =
            QStringLiteral("The data folder is read-only:\n%1\n\nKestrune shows the history it holds, but saves "
                           "nothing: new solves, settings and backups are not written.\n\n"
                           "データフォルダは読み取り専用です。履歴は表示できますが、何も保存されません。")
                .arg(QDir::currentPath());
        tell(text);
    } else if (!lock.acquire(QDir::currentPath())) {
        const QString text =
            QStringLiteral("Kestrune is already running with this data folder:\n%1\n(%2)\n\n"
                           "このデータフォルダはすでに別のKestruneが使用中です。")
                .arg(QDir::currentPath(), lock.holder());
        tell(text);
        return 1;
    }
    ScrambleGenerator::probe_components();
    TranslationManager::instance().set_language(
        TranslationManager::startup_language(SettingsManager::instance().language, QLocale::system()));
    int code = 0;
    int signal_number = 0;
    {
        AppMainWindow window;
        // A logout, a shutdown or `kill` closes as the close button does:
        // settings saved, the close backup taken.
        const CloseOnSignal on_signal([&](int number) {
            if (signal_number != 0)
                return;  // the close is under way
            signal_number = number;
            // A question left open would hold the close: it is answered with Cancel.
            while (QWidget* modal = QApplication::activeModalWidget()) {
                if (!modal->close())
                    break;
            }
            window.close();
            QApplication::quit();
        });
        if (window.quit_requested()) {
            code = 1;
        } else {
            window.show();
            code = app.exec();
        }
    }
    // Ends the scrambler script while the application still exists.
    ScrambleGenerator::set_components(nullptr, nullptr);
    ScrambleGenerator::wait_for_native_tables();
    // Ended by a signal: the caller sees the usual status of one.
    return signal_number != 0 ? 128 + signal_number : code;
}
