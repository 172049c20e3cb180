#include "app/app_main_window.h"
#include "puzzle/scramble_generator.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    ScrambleGenerator::probe_components();
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    AppMainWindow window;
    window.show();
    return app.exec();
}
