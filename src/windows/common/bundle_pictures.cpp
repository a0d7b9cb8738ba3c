#include "bundle_pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcPictures, "cirrulon.app.pictures", QtWarningMsg)

namespace {

QString &resourceFolderOverride()
{
    static QString folder;
    return folder;
}

// Pictures are never released before the program ends: windows hold pointers to them.
QImage *picture(const QString &fileName)
{
    static QHash<QString, std::shared_ptr<QImage>> cache;
    if (const auto found = cache.constFind(fileName); found != cache.constEnd())
        return found->get();
    const QString path = QDir(bundleResourceFolder()).filePath(fileName);
    QImage image(path);
    if (image.isNull()) {
        qCDebug(lcPictures) << "no picture at" << path;
        return nullptr;
    }
    auto stored = std::make_shared<QImage>(std::move(image));
    cache.insert(fileName, stored);
    return stored.get();
}

} // namespace

QString bundleResourceFolder()
{
    if (!resourceFolderOverride().isEmpty())
        return resourceFolderOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
}

void setBundleResourceFolder(const QString &folder)
{
    resourceFolderOverride() = folder;
}

void makeWhiteTransparent(QImage &picture)
{
    if (picture.isNull())
        return;
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu)
                line[x] = 0;
        }
    }
}

QImage *splash1()
{
    return picture(QStringLiteral("splash.jpg"));
}
QImage *moon_new()
{
    return picture(QStringLiteral("moon_new.png"));
}
QImage *moon_waxing_crescent()
{
    return picture(QStringLiteral("moon_waxing_crescent.png"));
}
QImage *moon_first_quarter()
{
    return picture(QStringLiteral("moon_first_quarter.png"));
}
QImage *moon_waxing_gibbous()
{
    return picture(QStringLiteral("moon_waxing_gibbous.png"));
}
QImage *moon_full()
{
    return picture(QStringLiteral("moon_full.png"));
}
QImage *moon_waning_gib()
{
    return picture(QStringLiteral("moon_waning_gib.png"));
}
QImage *moon_last_quarter()
{
    return picture(QStringLiteral("moon_last_quarter.png"));
}
QImage *moon_waning_crescent()
{
    return picture(QStringLiteral("moon_waning_crescent.png"));
}
QImage *forecast_clouds()
{
    return picture(QStringLiteral("forecast_clouds.png"));
}
QImage *forecast_partial()
{
    return picture(QStringLiteral("forecast_partial.png"));
}
QImage *forecast_raincloud()
{
    return picture(QStringLiteral("forecast_raincloud.png"));
}
QImage *forecast_sun()
{
    return picture(QStringLiteral("forecast_sun.png"));
}
QImage *forecast_sunrain()
{
    return picture(QStringLiteral("forecast_sunrain.png"));
}
QImage *forecast_snow()
{
    return picture(QStringLiteral("forecast_snow.png"));
}
