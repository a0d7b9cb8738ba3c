// The program's icon: each size the window manager and the tray are offered is the drawing
// rendered at that size, and every other request is answered as an icon holding those renderings
// in QIcon's own engine answers it.

#include "program_icon.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The drawing rendered at one size, as the icon's renderings are made.
QImage drawn(int size)
{
    // The drawing is loaded from the path the build supplies in CIRRULON_ICON_DRAWING, and
    // render() with no target rectangle scales it to fill the painter's whole surface, so each
    // size gets the full drawing rather than a cropped one.
    QSvgRenderer drawing(QStringLiteral(CIRRULON_ICON_DRAWING));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared to transparent first; without this
    // the pixel-exact comparisons would depend on leftover bytes.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter);
    // Painting is ended before the image is returned, so the copy the caller gets is finished.
    painter.end();
    return image;
}

// An icon holding every rendering in QIcon's own engine.
QIcon drawnIcon()
{
    // Each pixmap is added at the Normal mode and Off state, so every other mode and state is left
    // to QIcon's default engine to derive, which is what the second test measures programIcon
    // against.
    QIcon icon;
    for (const int size : kSizes)
        icon.addPixmap(QPixmap::fromImage(drawn(size)));
    return icon;
}

QImage pixels(const QPixmap &pixmap)
{
    // QImage equality also needs matching formats, so both sides are brought to the format drawn()
    // produces before their pixels are compared.
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(ProgramIcon, OffersEachSizeRenderedFromTheDrawing)
{
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> expected;
    for (const int size : kSizes)
        expected.append(QSize(size, size));
    // QList comparison is ordered: the icon must offer exactly the sizes in kSizes, smallest
    // first, with none added or missing.
    EXPECT_EQ(icon.availableSizes(), expected);
    for (const int size : kSizes) {
        SCOPED_TRACE(size);
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pixmap.size(), QSize(size, size));
        // Pixel-exact: a rendering that differs from drawn() by any antialiasing step fails.
        EXPECT_TRUE(pixels(pixmap) == drawn(size));
    }
}

TEST(ProgramIcon, AnswersOtherRequestsAsQIconsOwnEngine)
{
    const QIcon icon = programIcon();
    const QIcon reference = drawnIcon();
    for (const QIcon::Mode mode :
         {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " state " << state);
            EXPECT_EQ(icon.availableSizes(mode, state), reference.availableSizes(mode, state));
            // The sizes lie below, between, on and above the offered ones (8, 20, 40, 100 and 300
            // are not offered), so scaling and size selection are compared, not only exact hits.
            for (const int size : {8, 16, 20, 32, 40, 100, 256, 300}) {
                for (const qreal ratio : {1.0, 1.5, 2.0}) {
                    SCOPED_TRACE(testing::Message() << "size " << size << " ratio " << ratio);
                    const QSize asked(size, size);
                    EXPECT_EQ(icon.actualSize(asked, mode, state),
                              reference.actualSize(asked, mode, state));
                    const QPixmap got = icon.pixmap(asked, ratio, mode, state);
                    const QPixmap want = reference.pixmap(asked, ratio, mode, state);
                    EXPECT_EQ(got.size(), want.size());
                    // At ratio 1.5 a 32 request yields a larger pixmap, so both size and device
                    // pixel ratio must agree with the reference.
                    EXPECT_EQ(got.devicePixelRatio(), want.devicePixelRatio());
                    EXPECT_TRUE(pixels(got) == pixels(want));
                }
            }
            // The second rectangle is offset and not square (40 by 30), so Qt::AlignCenter
            // placement inside it is compared as well as scaling.
            for (const QRect place : {QRect(0, 0, 24, 24), QRect(3, 5, 40, 30)}) {
                QImage got(48, 48, QImage::Format_ARGB32_Premultiplied);
                // The copy shares the image's data until fill() detaches it, leaving got and want
                // as two independent 48 by 48 canvases.
                QImage want = got;
                got.fill(Qt::transparent);
                want.fill(Qt::transparent);
                {
                    // Each painter lives in its own block so painting has ended before the images
                    // are compared.
                    QPainter painter(&got);
                    icon.paint(&painter, place, Qt::AlignCenter, mode, state);
                }
                {
                    QPainter painter(&want);
                    reference.paint(&painter, place, Qt::AlignCenter, mode, state);
                }
                EXPECT_TRUE(got == want);
            }
        }
    }
}

} // namespace
