// The splash and About window: its version texts, its start-up step run by the timer, a key or a
// click, the first-run preference it reads, and the About box that waits for the user.

#include "app.h"
#include "bundle_pictures.h"
#include "first_run_window.h"
#include "main_window.h"
#include "menu_bar.h"
#include "plist.h"
#include "process_state.h"
#include "settings_model.h"
#include "splash_window.h"
#include "test_support.h"
#include "thread.h"
#include "timer.h"
#include "window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;

struct VersionCase
{
    int stage;
    const char *shortText;
    const char *fullText;
};

// Stages 0, 1 and 2 add " d", " a" and " b" to the short text and a stage word to the full one.
// Stage 3 names Release only in the full text, and 4 or -1 add nothing to either. The short text
// keeps only major.minor, while the full text lists all four numbers.
TEST(SplashVersionTexts, StageCodeSuffixes)
{
    const VersionCase cases[] = {
        {0, "2.1 d", "Full version: 2.1.3.4 Development"},
        {1, "2.1 a", "Full version: 2.1.3.4 Alpha"},
        {2, "2.1 b", "Full version: 2.1.3.4 Beta"},
        {3, "2.1", "Full version: 2.1.3.4 Release"},
        {4, "2.1", "Full version: 2.1.3.4"},
        {-1, "2.1", "Full version: 2.1.3.4"},
    };
    for (const VersionCase &c : cases) {
        VersionRecord version;
        version.MajorVersion = 2;
        version.MinorVersion = 1;
        version.BugVersion = 3;
        version.NonReleaseVersion = 4;
        version.StageCode = c.stage;
        // Streaming the stage into the failure message tells which row failed, since every row
        // shares one test.
        EXPECT_EQ(shortVersionText(version), QLatin1String(c.shortText)) << c.stage;
        EXPECT_EQ(fullVersionText(version), QLatin1String(c.fullText)) << c.stage;
    }
    // StageCode is left as constructed. The expectation shows that such a record reads as Release,
    // and that a zero BugVersion and a three-digit NonReleaseVersion are printed as they are.
    VersionRecord multiDigit;
    multiDigit.MajorVersion = 10;
    multiDigit.MinorVersion = 12;
    multiDigit.BugVersion = 0;
    multiDigit.NonReleaseVersion = 107;
    EXPECT_EQ(shortVersionText(multiDigit), QLatin1String("10.12"));
    EXPECT_EQ(fullVersionText(multiDigit), QLatin1String("Full version: 10.12.0.107 Release"));
}

class SplashTest : public ::testing::Test
{
protected:
    // Each test starts from a reset process with an empty preferences file in its own temporary
    // folder. The splash is marked closed so it opens anew, and the menu bar is installed with an
    // action that does nothing.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        testsupport::resetProcessState();
        prefs = std::make_unique<plist>(folder.filePath(QStringLiteral("prefs.plist")));
        // The application keeps a plain pointer to the fixture's plist, so prefs must outlive
        // every read; gtest runs TearDown, which resets the process, before the members are
        // destroyed.
        app().myPrefs = prefs.get();
        app().windows().markClosed(WindowKind::Splash);
        MenuBar1::install([] {});
    }
    void TearDown() override
    {
        windowtest::closeShownWindows();
        testsupport::resetProcessState();
    }

    // Sends a left-button press and then a release at (40, 40) in window coordinates. sendEvent
    // delivers synchronously, so whatever the click starts has already happened when this returns.
    static void click(QWidget *window)
    {
        const QPointF at(40, 40);
        QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        EXPECT_TRUE(press.isAccepted());
        QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
    }

    // Only a press of the space bar is sent, with no release, so the window must act on the press
    // itself.
    static void pressKey(QWidget *window)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(window, &press);
        EXPECT_TRUE(press.isAccepted());
    }

    // Declared before prefs, so the plist is destroyed before its folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<plist> prefs;
};

TEST_F(SplashTest, OpensWithItsPictureSizeAndVersion)
{
    VersionRecord version;
    version.MajorVersion = 2;
    version.MinorVersion = 1;
    version.BugVersion = 3;
    version.NonReleaseVersion = 4;
    version.StageCode = 2;
    version.LongVersion = QStringLiteral("Cirrulon 2.1.3");
    // The old record is restored right after showing so later tests see it. The label still
    // reading "2.1 b" shows that its text is fixed while showAtStartup runs.
    const VersionRecord before = splash::versionRecord();
    splash::setVersionRecord(version);
    splash::showAtStartup();
    splash::setVersionRecord(before);

    splash *window = splash::existing();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(app().isOpen_Splash());
    EXPECT_EQ(window->size(), QSize(400, 293));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A Manhattan distance of at most 1 between the frame centre and the centre of the available
    // screen allows for rounding when a size is halved.
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 1);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    auto *label = window->findChild<QLabel *>(QStringLiteral("lbl_version"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(223, 269, 173, 20));
    EXPECT_EQ(label->text(), QLatin1String("2.1 b"));
    // The tooltip is LongVersion, a newline, then the full version text.
    EXPECT_EQ(label->toolTip(), QLatin1String("Cirrulon 2.1.3\nFull version: 2.1.3.4 Beta"));
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    // A period of 8000 in single mode means the start-up step is due once, 8 s after the splash
    // shows.
    EXPECT_EQ(window->Timer1()->Period(), 8000);
    EXPECT_EQ(window->Timer1()->Mode(), int(Timer::ModeSingle));
    EXPECT_TRUE(window->Timer1()->Enabled());
    // The splash carries no menu bar of its own.
    EXPECT_EQ(window->findChild<QMenuBar *>(), nullptr);
}

TEST_F(SplashTest, TimerOpensTheMainMonitorAndClosesTheSplash)
{
    setTickScale(100); // 8 s become 80 ms
    splash::showAtStartup();
    // QPointer turns null once the splash is deleted, so the later check never touches a freed
    // window.
    QPointer<splash> window = splash::existing();
    ASSERT_TRUE(window);
    EXPECT_EQ(mainWindow::existing(), nullptr);

    // waitUntil keeps the event loop running until the scaled timer has run the step.
    ASSERT_TRUE(waitUntil([] { return mainWindow::existing() != nullptr; }));
    EXPECT_TRUE(mainWindow::existing()->isVisible());
    EXPECT_EQ(splash::existing(), nullptr);
    // Both a deleted splash and a hidden one pass this check.
    EXPECT_FALSE(window && window->isVisible());
    EXPECT_FALSE(app().isOpen_Splash());
    // A preferences file without "FirstRun" shows the first-run window and gains the key, true.
    EXPECT_NE(firstRun::existing(), nullptr);
    EXPECT_TRUE(prefs->root->Exists(QStringLiteral("FirstRun")));
    EXPECT_TRUE(prefs->root->GetBoolean(QStringLiteral("FirstRun"), false));
}

TEST_F(SplashTest, ClickOrKeyRunsTheStepAtOnceAndOnlyOnce)
{
    const std::pair<const char *, void (*)(QWidget *)> ways[]
        = {{"click", &click}, {"key", &pressKey}};
    for (const auto &[name, dismiss] : ways) {
        SCOPED_TRACE(name);
        // FirstRun is false, so the step must not show the first-run window, as checked below.
        settingsModel::setFirstRun(false);
        splash::showAtStartup();
        splash *window = splash::existing();
        ASSERT_NE(window, nullptr);
        QPointer<Timer> timer = window->Timer1();
        // There is no wait: the step runs inside the event delivery.
        dismiss(window);
        EXPECT_NE(mainWindow::existing(), nullptr);
        EXPECT_EQ(splash::existing(), nullptr);
        EXPECT_FALSE(app().isOpen_Splash());
        EXPECT_EQ(firstRun::existing(), nullptr);

        // The timer goes with the window, so its moment can never run the step again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(timer.isNull());
        // The main monitor is closed at the end of each round, so the next round's check sees a
        // window made by its own step.
        mainWindow::existing()->close();
        EXPECT_EQ(mainWindow::existing(), nullptr);
    }
}

TEST_F(SplashTest, PictureIsNotKeptAfterTheSplashCloses)
{
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    setBundleResourceFolder(pictures.path());
    const QString file = QDir(pictures.path()).filePath(QStringLiteral("splash.jpg"));
    // The picture is drawn at the splash's 400 × 293 size and saved as splash.jpg in a temporary
    // resource folder.
    QImage drawn(400, 293, QImage::Format_RGB32);
    drawn.fill(Qt::darkBlue);
    ASSERT_TRUE(drawn.save(file));
    // One an earlier splash of this program read.
    releasePicture(splash1());

    settingsModel::setFirstRun(false);
    splash::showAtStartup();
    splash *window = splash::existing();
    ASSERT_NE(window, nullptr);
    // The picture of this folder, shown (JPEG leaves the blue not quite exact).
    const QRgb shownPixel = window->grab().toImage().pixel(10, 10);
    const QImage *shown = splash1();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shownPixel, shown->pixel(10, 10));
    EXPECT_LT(qRed(shownPixel), 8);
    EXPECT_GT(qBlue(shownPixel), 120);
    // While the splash is open its picture is the one read at its first paint.
    QImage other(40, 30, QImage::Format_RGB32);
    other.fill(Qt::darkRed);
    // Writing a 40 × 30 red picture over the file checks that the cache, not the file, feeds an
    // open splash.
    ASSERT_TRUE(other.save(file));
    EXPECT_EQ(splash1(), shown);

    click(window);
    // Flushing deferred deletes destroys the closed splash, and the picture goes with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(splash::existing(), nullptr);
    // Gone with the window: the next look reads the file again.
    ASSERT_NE(splash1(), nullptr);
    EXPECT_EQ(splash1()->size(), QSize(40, 30));
    // Releasing again and clearing the folder keep the 40 × 30 picture, and the temporary folder
    // deleted at scope end, out of later tests.
    releasePicture(splash1());
    setBundleResourceFolder({});
}

TEST_F(SplashTest, AboutBoxWaitsForTheUserAndThenRunsTheStep)
{
    // About opens the same splash window but with its timer off, so nothing runs until the user
    // clicks or presses a key.
    MenuBar1 &bar = MenuBar1::instance();
    bar.choose(QStringLiteral("menu_about"));
    splash *about = splash::existing();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(app().isOpen_Splash());
    EXPECT_FALSE(about->Timer1()->Enabled());
    EXPECT_EQ(mainWindow::existing(), nullptr);

    // Centred on the screen, as the splash at start-up.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((about->frameGeometry().center() - screen.center()).manhattanLength(), 1);

    // While it shows, About again does nothing.
    bar.choose(QStringLiteral("menu_about"));
    // A second About finds the open splash instead of opening another.
    EXPECT_EQ(splash::existing(), about);

    click(about);
    EXPECT_NE(mainWindow::existing(), nullptr);
    EXPECT_EQ(splash::existing(), nullptr);
    // The preferences file has no FirstRun key, so the step also shows the first-run window.
    EXPECT_NE(firstRun::existing(), nullptr);
}

TEST_F(SplashTest, AboutDuringStartupSplashStopsItsTimer)
{
    // The application's start-up clears every open flag after the splash has opened.
    splash::showAtStartup();
    splash *window = splash::existing();
    ASSERT_NE(window, nullptr);
    // With the flag cleared, About cannot learn from it that a splash is open. The test expects
    // About to reuse the existing window anyway and switch its timer off.
    app().windows().markClosed(WindowKind::Splash);

    MenuBar1::instance().choose(QStringLiteral("menu_about"));
    EXPECT_EQ(splash::existing(), window);
    EXPECT_FALSE(window->Timer1()->Enabled());
    // The key still runs the start-up step that the stopped timer would have run.
    pressKey(window);
    EXPECT_NE(mainWindow::existing(), nullptr);
    EXPECT_EQ(splash::existing(), nullptr);
}

} // namespace
