// Renders the program's pictures from their SVG sources at build time: each picture on a white
// ground at its drawing's own size, the splash picture as JPEG, the others as PNG.
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char **argv)
{
    // Text in the drawings needs fonts, and fonts need a GUI application; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTextStream err(stderr);
    const QStringList args = application.arguments();
    if (args.size() < 3) {
        err << "usage: render_pictures OUTPUT_FOLDER SOURCE.svg...\n";
        return 2;
    }
    const QString outputFolder = args.at(1);
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString source = args.at(i);
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            err << "cannot read drawing " << source << '\n';
            return 1;
        }
        QImage image(renderer.defaultSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();

        const QString base = QFileInfo(source).completeBaseName();
        const bool jpeg = base == QLatin1String("splash");
        const QString target = outputFolder + QLatin1Char('/') + base
            + (jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png"));
        if (!image.save(target, jpeg ? "JPG" : "PNG", jpeg ? 92 : -1)) {
            err << "cannot write picture " << target << '\n';
            return 1;
        }
    }
    return 0;
}
