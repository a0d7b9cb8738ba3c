// Renders the program's pictures from their SVG sources at build time, each at its drawing's own
// size and again at twice that size ("name@2x") for screens with two device pixels to a point.
// The splash picture is a JPEG on a white ground; the others are PNGs on a transparent ground, so
// their edges blend into whatever window shows them. With --icon, the program's icon is rendered
// at each size given, as square PNGs "cirrulon-SIZE.png": a small icon is drawn from the drawing
// itself, not scaled down from a large one.
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

QImage render(QSvgRenderer &renderer, const QSize &size, bool opaque)
{
    QImage image(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? QColor(Qt::white) : QColor(Qt::transparent));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

// OUTPUT_FOLDER SOURCE.svg SIZE...
int renderIcon(const QStringList &args, QTextStream &err)
{
    if (args.size() < 3) {
        err << "usage: render_pictures --icon OUTPUT_FOLDER SOURCE.svg SIZE...\n";
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        err << "cannot read drawing " << args.at(1) << '\n';
        return 1;
    }
    for (qsizetype i = 2; i < args.size(); ++i) {
        const int size = args.at(i).toInt();
        const QString target = args.at(0) + QStringLiteral("/cirrulon-%1.png").arg(size);
        if (size <= 0 || !render(renderer, QSize(size, size), false).save(target, "PNG")) {
            err << "cannot write icon " << target << '\n';
            return 1;
        }
    }
    return 0;
}

} // namespace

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
    if (args.at(1) == QLatin1String("--icon"))
        return renderIcon(args.mid(2), err);
    const QString outputFolder = args.at(1);
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString source = args.at(i);
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            err << "cannot read drawing " << source << '\n';
            return 1;
        }
        const QString base = QFileInfo(source).completeBaseName();
        const bool jpeg = base == QLatin1String("splash");
        for (const int scale : {1, 2}) {
            const QImage image = render(renderer, renderer.defaultSize() * scale, jpeg);
            const QString target = outputFolder + QLatin1Char('/') + base
                + (scale == 1 ? QString() : QStringLiteral("@2x"))
                + (jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png"));
            if (!image.save(target, jpeg ? "JPG" : "PNG", jpeg ? 92 : -1)) {
                err << "cannot write picture " << target << '\n';
                return 1;
            }
        }
    }
    return 0;
}
