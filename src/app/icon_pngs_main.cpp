// Build tool: the icon's PNG sizes for the desktop's icon theme, drawn from its SVG.
//   kestrune_icon_pngs ICON.svg OUTPUT_DIR
// writes OUTPUT_DIR/hicolor/NxN/apps/kestrune.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() != 3) {
        err << "usage: kestrune_icon_pngs ICON.svg OUTPUT_DIR\n";
        return 1;
    }
    QSvgRenderer renderer(arguments[1]);
    if (!renderer.isValid()) {
        err << "not an SVG image: " << arguments[1] << "\n";
        return 1;
    }
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(arguments[2]).arg(size);
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/kestrune.png"))) {
            err << "cannot write " << folder << "/kestrune.png\n";
            return 1;
        }
    }
    return 0;
}
