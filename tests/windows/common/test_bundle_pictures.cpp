#include "bundle_pictures.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage whiteWithDot()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(1, 1, qRgb(250, 250, 250));
    image.setPixel(2, 1, qRgb(10, 20, 30));
    return image;
}

class BundlePicturesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        setBundleResourceFolder(m_folder.path());
    }
    void TearDown() override { setBundleResourceFolder({}); }

    QString path(const char *name) const
    {
        return QDir(m_folder.path()).filePath(QString::fromLatin1(name));
    }

    QTemporaryDir m_folder;
};

TEST_F(BundlePicturesTest, MissingFileIsLookedForAgainAndOnceLoadedKept)
{
    EXPECT_EQ(moon_full(), nullptr);
    EXPECT_EQ(moon_full(), nullptr);

    ASSERT_TRUE(whiteWithDot().save(path("moon_full.png")));
    QImage *first = moon_full();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(4, 3));
    EXPECT_EQ(moon_full(), first);

    // A picture once loaded is not read again, even when its file changes or goes away.
    QImage other(8, 8, QImage::Format_RGB32);
    other.fill(Qt::black);
    ASSERT_TRUE(other.save(path("moon_full.png")));
    EXPECT_EQ(moon_full()->size(), QSize(4, 3));
    QFile::remove(path("moon_full.png"));
    EXPECT_EQ(moon_full(), first);

    // The other accessors are unaffected by this one.
    EXPECT_EQ(moon_new(), nullptr);
}

TEST_F(BundlePicturesTest, ReleasedPictureIsReadAgainAndOthersStay)
{
    ASSERT_TRUE(whiteWithDot().save(path("forecast_snow.png")));
    ASSERT_TRUE(whiteWithDot().save(path("forecast_clouds.png")));
    const QImage *clouds = forecast_clouds();
    ASSERT_NE(clouds, nullptr);
    ASSERT_NE(forecast_snow(), nullptr);

    QImage other(8, 8, QImage::Format_RGB32);
    other.fill(Qt::black);
    ASSERT_TRUE(other.save(path("forecast_snow.png")));
    ASSERT_TRUE(other.save(path("forecast_clouds.png")));
    releasePicture(forecast_snow());
    ASSERT_NE(forecast_snow(), nullptr);
    EXPECT_EQ(forecast_snow()->size(), QSize(8, 8));
    EXPECT_EQ(forecast_clouds(), clouds);
    EXPECT_EQ(clouds->size(), QSize(4, 3));

    // Nothing to let go of: no change.
    releasePicture(nullptr);
    releasePicture(&other);
    EXPECT_EQ(forecast_clouds(), clouds);

    // The built pictures are read later in this program.
    releasePicture(forecast_clouds());
    releasePicture(forecast_snow());
}

TEST_F(BundlePicturesTest, WhiteTransparencyHoldsForEveryLaterCaller)
{
    ASSERT_TRUE(whiteWithDot().save(path("forecast_sun.png")));
    QImage *picture = forecast_sun();
    ASSERT_NE(picture, nullptr);
    makeWhiteTransparent(*picture);

    const QImage &seen = *forecast_sun();
    EXPECT_EQ(qAlpha(seen.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(seen.pixel(3, 2)), 0);
    // Only pure white goes: near-white and dark pixels stay as drawn.
    EXPECT_EQ(seen.pixel(1, 1), qRgba(250, 250, 250, 255));
    EXPECT_EQ(seen.pixel(2, 1), qRgba(10, 20, 30, 255));
}

TEST_F(BundlePicturesTest, SharperRenderingStandsInOnDenseScreensOnly)
{
    // Pictures are kept for the whole run, so this uses the two that the other tests here load
    // from the same kind of file and the built-pictures test leaves out.
    ASSERT_TRUE(whiteWithDot().save(path("forecast_sun.png")));
    ASSERT_TRUE(whiteWithDot().scaled(8, 6).save(path("forecast_sun@2x.png")));
    // A companion of the wrong size is no rendering of the same drawing.
    ASSERT_TRUE(whiteWithDot().save(path("moon_full.png")));
    ASSERT_TRUE(whiteWithDot().scaled(12, 9).save(path("moon_full@2x.png")));
    // The start-up's transparency reaches the companion too.
    QImage *sun = forecast_sun();
    ASSERT_NE(sun, nullptr);
    makeWhiteTransparent(*sun);

    EXPECT_EQ(sharperPicture(sun, 1.0), sun);
    const QImage *sharp = sharperPicture(sun, 2.0);
    ASSERT_NE(sharp, sun);
    EXPECT_EQ(sharp->size(), QSize(8, 6));
    EXPECT_EQ(sharp->devicePixelRatio(), 2.0);
    EXPECT_EQ(qAlpha(sharp->pixel(0, 0)), 0);
    EXPECT_EQ(sharperPicture(sun, 1.5), sharp);

    QImage *full = moon_full();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(sharperPicture(full, 2.0), full);
    // A picture that is no bundle picture is drawn as it is.
    const QImage other = whiteWithDot();
    EXPECT_EQ(sharperPicture(&other, 2.0), &other);
}

// The pictures that the build renders, found where the program looks for them.
TEST(BuiltPictures, AllFifteenLoadWithTheirSizes)
{
    setBundleResourceFolder(qEnvironmentVariable("CIRRULON_BIN_DIR")
                            + QStringLiteral("/resources"));
    const std::pair<QImage *(*)(), QSize> pictures[] = {
        {splash1, QSize(400, 293)},
        {moon_new, QSize(45, 45)},
        {moon_waxing_crescent, QSize(45, 45)},
        {moon_first_quarter, QSize(45, 45)},
        {moon_waxing_gibbous, QSize(45, 45)},
        {moon_waning_gib, QSize(45, 45)},
        {moon_last_quarter, QSize(45, 45)},
        {moon_waning_crescent, QSize(45, 45)},
        {forecast_clouds, QSize(87, 45)},
        {forecast_partial, QSize(87, 45)},
        {forecast_raincloud, QSize(87, 45)},
        {forecast_sunrain, QSize(87, 45)},
        {forecast_snow, QSize(45, 45)},
    };
    for (const auto &[accessor, size] : pictures) {
        const QImage *picture = accessor();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), size);
        // Each also rendered at twice the size; all but the splash on a transparent ground.
        const QImage *sharp = sharperPicture(picture, 2.0);
        ASSERT_NE(sharp, picture);
        EXPECT_EQ(sharp->size(), size * 2);
        if (accessor != splash1) {
            EXPECT_EQ(qAlpha(picture->pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(sharp->pixel(0, 0)), 0);
        }
    }
    setBundleResourceFolder({});
}

} // namespace
