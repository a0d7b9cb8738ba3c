#include "bundle_pictures.h"

#include "debug_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include <memory>

namespace {

QString &resourceFolderOverride()
{
    static QString folder;
    return folder;
}

// One bundle picture: the picture at its own size, and its rendering at twice that size for
// screens with two device pixels to a point, looked for once when such a screen first asks.
struct CachedPicture
{
    QString fileName;
    std::shared_ptr<QImage> picture;
    std::shared_ptr<QImage> sharper;
    bool sharperLookedFor = false;
    bool whiteTransparent = false;
};

// Pictures are kept until released (releasePicture): windows hold pointers to them.
QHash<QString, CachedPicture> &cache()
{
    static QHash<QString, CachedPicture> pictures;
    return pictures;
}

CachedPicture *cachedEntry(const QImage *picture)
{
    if (!picture)
        return nullptr;
    for (CachedPicture &entry : cache()) {
        if (entry.picture.get() == picture)
            return &entry;
    }
    return nullptr;
}

void clearWhite(QImage &picture)
{
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu)
                line[x] = 0;
        }
    }
}

// "moon_full.png" -> "moon_full@2x.png"
QString sharperFileName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return fileName.left(dot) + QStringLiteral("@2x") + fileName.mid(dot);
}

QImage *picture(const QString &fileName)
{
    if (const auto found = cache().constFind(fileName); found != cache().constEnd())
        return found->picture.get();
    const QString path = QDir(bundleResourceFolder()).filePath(fileName);
    QImage image(path);
    if (image.isNull()) {
        qCDebug(lcPictures) << "no picture at" << path;
        return nullptr;
    }
    CachedPicture entry;
    entry.fileName = fileName;
    entry.picture = std::make_shared<QImage>(std::move(image));
    return cache().insert(fileName, entry)->picture.get();
}

// The folder the installed program keeps its pictures in, relative to the program's own folder,
// and then the build tree's, where the pictures sit beside the program.
QStringList pictureFolderCandidates()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {QDir::cleanPath(programFolder.filePath(QStringLiteral(CIRRULON_PICTURES_FROM_BINARY))),
            programFolder.filePath(QStringLiteral("resources"))};
}

} // namespace

QString bundleResourceFolder()
{
    if (!resourceFolderOverride().isEmpty())
        return resourceFolderOverride();
    // Looked up once: a program whose pictures are missing says so once, not at every picture.
    static const QString folder = [] {
        const QStringList candidates = pictureFolderCandidates();
        for (const QString &candidate : candidates) {
            if (QFileInfo(candidate).isDir()) {
                qCDebug(lcPictures).noquote() << "pictures from" << candidate;
                return candidate;
            }
        }
        qCWarning(lcPictures).noquote()
            << "The program's pictures were not found; looked in" << candidates.join(u", ")
            << "- the splash, moon and forecast pictures stay empty.";
        return candidates.constFirst();
    }();
    return folder;
}

void setBundleResourceFolder(const QString &folder)
{
    resourceFolderOverride() = folder;
}

void releasePicture(const QImage *picture)
{
    if (const CachedPicture *entry = cachedEntry(picture)) {
        const QString fileName = entry->fileName;
        cache().remove(fileName);
    }
}

void makeWhiteTransparent(QImage &picture)
{
    if (picture.isNull())
        return;
    clearWhite(picture);
    // A bundle picture's sharper rendering shows in its place, so it loses its white as well.
    if (CachedPicture *entry = cachedEntry(&picture)) {
        entry->whiteTransparent = true;
        if (entry->sharper)
            clearWhite(*entry->sharper);
    }
}

const QImage *sharperPicture(const QImage *picture, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 1.0)
        return picture;
    CachedPicture *entry = cachedEntry(picture);
    if (!entry)
        return picture;
    if (!entry->sharperLookedFor) {
        entry->sharperLookedFor = true;
        const QString path
            = QDir(bundleResourceFolder()).filePath(sharperFileName(entry->fileName));
        QImage image(path);
        // Only a rendering of the same drawing, exactly twice the size, can stand in for it.
        if (image.size() == picture->size() * 2) {
            if (entry->whiteTransparent)
                clearWhite(image);
            image.setDevicePixelRatio(2.0);
            entry->sharper = std::make_shared<QImage>(std::move(image));
        } else {
            qCDebug(lcPictures) << "no picture twice the size at" << path;
        }
    }
    return entry->sharper ? entry->sharper.get() : picture;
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
