#include "app/app_main_window.h"
#include "puzzle/scramble_generator.h"

#include <QApplication>

#include <filesystem>

namespace {

// A packaged build carries its Node runtime in a folder "node" beside the
// program; the random-state scramble generator finds it on the PATH.
void prepare_node_runtime()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    const auto node = program.parent_path() / "node";
    if (!std::filesystem::is_directory(node, error))
        return;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(node.c_str()) + (path.isEmpty() ? QByteArray() : ":" + path));
}

}  // namespace

int main(int argc, char* argv[])
{
    prepare_node_runtime();
    ScrambleGenerator::probe_components();
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    int code = 0;
    {
        AppMainWindow window;
        window.show();
        code = app.exec();
    }
    // Ends the scrambler script while the application still exists.
    ScrambleGenerator::set_components(nullptr, nullptr);
    return code;
}
