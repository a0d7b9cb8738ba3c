// The busy wheel on a real X display (run under Xvfb): its frames live on the server, so what the
// server shows is checked, not what the widget would paint.
#include "busy_wheel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Counts the exposures the server sends a top-level window: Qt hands an exposure of a window
// already shown on as a paint event of the window, else as an expose event.
struct ExposeCounter : QObject
{
    explicit ExposeCounter(QWindow *window) { window->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

class XDisplayWheel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "this test needs an X display";
        window = std::make_unique<QWidget>();
        window->setFixedSize(120, 80);
        wheel = new BusyWheel(window.get());
        wheel->setGeometry(40, 30, 16, 16);
        wheel->hide();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // What the server shows at a place of the wheel's size (by default where it starts), read
    // back from the top-level window.
    QImage shown(QPoint at = {40, 30}) const
    {
        QScreen *screen = window->screen();
        const qreal ratio = window->devicePixelRatioF();
        QImage image = screen->grabWindow(window->winId(), at.x(), at.y(), 16, 16).toImage();
        image.setDevicePixelRatio(ratio);
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // The frame the server shows there, or -1 when it shows none of them.
    int shownFrame(const QColor &ink, const QColor &background, QPoint at = {40, 30}) const
    {
        const QImage image = shown(at);
        for (int step = 0; step < BusyWheel::kSpokes; ++step) {
            QImage frame = BusyWheel::renderFrame(step, QSize(16, 16), window->devicePixelRatioF(),
                                                  ink, background);
            if (frame.convertToFormat(QImage::Format_RGB32) == image)
                return step;
        }
        return -1;
    }

    QColor ink() const { return wheel->palette().color(QPalette::WindowText); }
    QColor background() const { return wheel->palette().color(QPalette::Window); }

    std::unique_ptr<QWidget> window;
    BusyWheel *wheel = nullptr;
};

TEST_F(XDisplayWheel, TheServerShowsTheFramesTurningWhileTheWheelIsShown)
{
    EXPECT_EQ(shownFrame(ink(), background()), -1);
    wheel->show();
    EXPECT_TRUE(wheel->drawsOnServer());
    EXPECT_TRUE(wheel->isSpinning());
    int first = -1;
    ASSERT_TRUE(waitFor([&] { return (first = shownFrame(ink(), background())) >= 0; }));
    int later = first;
    ASSERT_TRUE(waitFor([&] {
        later = shownFrame(ink(), background());
        return later >= 0 && later != first;
    })) << "the wheel did not turn";
    EXPECT_EQ(later, wheel->step());
}

TEST_F(XDisplayWheel, HidingTheWheelUncoversTheWindowUnderIt)
{
    const QImage before = shown();
    wheel->show();
    ASSERT_TRUE(waitFor([&] { return shownFrame(ink(), background()) >= 0; }));
    wheel->hide();
    EXPECT_FALSE(wheel->isSpinning());
    EXPECT_TRUE(waitFor([&] { return shown() == before; }));
    // Shown again, it carries on where it stood rather than building its frames anew.
    wheel->show();
    EXPECT_TRUE(waitFor([&] { return shownFrame(ink(), background()) >= 0; }));
}

// A wheel left shown and set idle and turning at each poll: it turns on the server while set
// turning, and idle shows the window under it again, without ever being hidden.
TEST_F(XDisplayWheel, AShownWheelSetIdleShowsTheWindowUnderItAndTurnsWhenSetTurning)
{
    const QImage before = shown();
    wheel->setTurning(false);
    wheel->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(wheel->isSpinning());
    EXPECT_EQ(shown(), before);
    for (int poll = 0; poll < 2; ++poll) {
        wheel->setTurning(true);
        EXPECT_TRUE(wheel->isSpinning());
        ASSERT_TRUE(waitFor([&] { return shownFrame(ink(), background()) >= 0; })) << poll;
        wheel->setTurning(false);
        EXPECT_FALSE(wheel->isSpinning());
        EXPECT_TRUE(waitFor([&] { return shown() == before; })) << poll;
    }
    EXPECT_FALSE(wheel->isHidden());
}

// Idle, the wheel's square shows the window's background from the server: the spot is never
// uncovered, so the server asks the window for no repaint at each poll's end.
TEST_F(XDisplayWheel, HidingTheWheelAsksTheWindowForNoRepaint)
{
    const QImage before = shown();
    wheel->show();
    ASSERT_TRUE(waitFor([&] { return shownFrame(ink(), background()) >= 0; }));
    // Exposures of the showing that a loaded server sends late are not the hiding's: a round trip
    // brings them in before counting starts.
    QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1, 1);
    QCoreApplication::processEvents();
    ExposeCounter exposes(window->windowHandle());
    wheel->hide();
    ASSERT_TRUE(waitFor([&] { return shown() == before; }));
    // A round trip to the server: an exposure caused by the hiding has come back before its reply.
    QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(exposes.count, 0);
}

// A palette that changes while the wheel is idle: the window shows its new background there too,
// not the blank in the old colour.
TEST_F(XDisplayWheel, AnIdleWheelTakesUpTheWindowsNewBackground)
{
    wheel->show();
    ASSERT_TRUE(waitFor([&] { return shownFrame(ink(), background()) >= 0; }));
    wheel->hide();
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(250, 250, 200));
    window->setPalette(palette);
    QImage plain(16, 16, QImage::Format_RGB32);
    plain.fill(QColor(250, 250, 200));
    EXPECT_TRUE(waitFor([&] { return shown() == plain; }));
    // Shown again, it turns in the new colours.
    wheel->show();
    EXPECT_TRUE(waitFor([&] { return shownFrame(ink(), QColor(250, 250, 200)) >= 0; }));
}

TEST_F(XDisplayWheel, ANewPaletteIsShownInTheNewColours)
{
    wheel->show();
    ASSERT_TRUE(waitFor([&] { return shownFrame(ink(), background()) >= 0; }));
    QPalette palette = wheel->palette();
    palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    palette.setColor(QPalette::Window, QColor(250, 250, 200));
    wheel->setPalette(palette);
    EXPECT_TRUE(waitFor([&] { return shownFrame(QColor(200, 0, 0), QColor(250, 250, 200)) >= 0; }));
}

TEST_F(XDisplayWheel, AMovedWheelIsShownAtItsNewPlace)
{
    wheel->show();
    ASSERT_TRUE(waitFor([&] { return shownFrame(ink(), background()) >= 0; }));
    wheel->move(70, 50);
    EXPECT_TRUE(waitFor([&] { return shownFrame(ink(), background(), {70, 50}) >= 0; }));
    EXPECT_TRUE(waitFor([&] { return shownFrame(ink(), background()) == -1; }));
}

TEST_F(XDisplayWheel, AWindowClosedWhileItsWheelTurnsLeavesNoXError)
{
    QStringList warnings;
    static QStringList *sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
              if (sink)
                  sink->append(message);
          });
    wheel->show();
    ASSERT_TRUE(waitFor([&] { return shownFrame(ink(), background()) >= 0; }));
    window.reset();
    // A round trip to the server: any error our requests caused has come back before its reply.
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1, 1);
        QCoreApplication::processEvents();
    }
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_TRUE(warnings.filter(QStringLiteral("XCB error")).isEmpty())
        << warnings.join('\n').toStdString();
}

} // namespace
