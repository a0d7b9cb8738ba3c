#include "program_icon.h"

#include "debug_log.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// The sizes rendered at build time, smallest first (CIRRULON_ICON_SIZES, from the build).
constexpr int kSizes[] = {CIRRULON_ICON_SIZES};

QString renderingPath(int size)
{
    return QStringLiteral(":/icons/cirrulon-%1.png").arg(size);
}

bool rendered(const QSize &size)
{
    return size.width() == size.height()
        && std::find(std::begin(kSizes), std::end(kSizes), size.width()) != std::end(kSizes);
}

// A rendering decoded for the one request: every window hands the window manager every size once,
// when the window is made, so the decoded pictures are not kept for the rest of the run.
QPixmap renderingAt(int size)
{
    return QPixmap::fromImage(
        QImage(renderingPath(size)).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// The renderings, as QIcon's own engine offers them: what a request for one of them at its own
// size, in the normal mode and off state, would give is made without it. Anything else (another
// size, a disabled or selected look, a screen with more device pixels) comes from QIcon's engine
// holding all of them, made at the first such request and kept, so the answers are QIcon's own.
class ProgramIconEngine : public QIconEngine
{
public:
    ProgramIconEngine() = default;
    ProgramIconEngine(const ProgramIconEngine &) = default;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        whole().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (rendered(size) && mode == QIcon::Normal && state == QIcon::Off)
            return size;
        return whole().actualSize(size, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (rendered(size) && mode == QIcon::Normal && state == QIcon::Off)
            return renderingAt(size.width());
        return whole().pixmap(size, 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        if (scale <= 1.0)
            return pixmap(size, mode, state);
        // QIcon asks for the size in device pixels; the whole icon is asked in its own terms.
        return whole().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const int size : kSizes)
                sizes.append(QSize(size, size));
        }
        return sizes;
    }

    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("ProgramIconEngine"); }
    QIconEngine *clone() const override { return new ProgramIconEngine(*this); }

private:
    QIcon &whole()
    {
        if (m_whole->isNull()) {
            qCDebug(lcApp) << "program icon: every rendering loaded";
            for (const int size : kSizes)
                m_whole->addPixmap(renderingAt(size));
        }
        return *m_whole;
    }

    // Shared by the copies QIcon makes of the engine.
    std::shared_ptr<QIcon> m_whole = std::make_shared<QIcon>();
};

} // namespace

QIcon programIcon()
{
    return QIcon(new ProgramIconEngine);
}
