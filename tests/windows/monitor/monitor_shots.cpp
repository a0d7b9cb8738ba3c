// Saves what the X server shows of every monitor window for one fixed set of simulator readings,
// so that two builds can be compared pixel for pixel (compare -metric AE).
// Usage: DISPLAY=:N monitor_shots DIR [imperial|metric]   (a window manager should run there)
// The readings are the simulator's weather model at fixed moments, decoded as the poll decodes
// them and entered at fixed dates; the moon picture follows today's date, as in the program.

#include "app.h"
#include "compact_window.h"
#include "console_packets.h"
#include "extended_window.h"
#include "float_inside.h"
#include "float_outside.h"
#include "high_low_drawer.h"
#include "high_low_item.h"
#include "high_low_window.h"
#include "history_window.h"
#include "layout_font.h"
#include "main_window.h"
#include "packet_decoder.h"
#include "process_state.h"
#include "weather_mod.h"
#include "weather_model.h"
#include "window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

// Readings a minute apart, the last one the newest; the history window keeps up to 50.
constexpr int kReadings = 12;

Date enteredAt(int minute)
{
    return windowtest::at(2026, 3, 14, 16, minute);
}

// The stores as the poll leaves them after kReadings good readings and one highs-and-lows packet.
void storeReadings()
{
    const WeatherModel model(WeatherModel::Options{});
    for (int i = 0; i < kReadings; ++i) {
        const WeatherSample sample = model.sample(600.0 + 60.0 * i);
        const weatherMod::WeatherPacketResult reading
            = weatherMod::decodeWeatherPacket(consolepackets::loop(sample), enteredAt(40 + i));
        if (!reading.item)
            qFatal("the simulator's packet was rejected");
        weatherMod::storeReading(*reading.item);
    }
    const weatherMod::HiLowsDecodeResult highLows = weatherMod::decodeHiLows(
        consolepackets::hiLows(model.sample(600.0 + 60.0 * kReadings)), enteredAt(40 + kReadings));
    if (!highLows.item)
        qFatal("the simulator's highs-and-lows packet was rejected");
    weatherMod::WeatherHighLows = highLows.item;
}

// The window as the X server has it, once two grabs a little apart agree (its labels measure their
// backdrops after the window shows).
QImage shotOf(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window, 5000))
        qFatal("the window %s was never exposed", qPrintable(window->objectName()));
    QImage last;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        QTest::qWait(200);
        const QImage now = window->screen()->grabWindow(window->winId()).toImage();
        if (!last.isNull() && now == last)
            return now;
        last = now;
    }
    qFatal("the window %s never settled", qPrintable(window->objectName()));
}

struct Shot
{
    const char *file;
    std::function<QWidget *()> open;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    layoutFont::apply();
    if (argc < 2) {
        std::fprintf(stderr, "usage: monitor_shots DIR [imperial|metric]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const bool metric = argc > 2 && qstrcmp(argv[2], "metric") == 0;

    testsupport::resetProcessState();
    windowtest::chooseUnits(metric, metric);
    app().haveSerialPort = true;
    windowtest::declareAllSensors(true);
    storeReadings();

    const Shot shots[] = {
        {"main", [] { return static_cast<QWidget *>(mainWindow::instance()); }},
        {"extended", [] { return static_cast<QWidget *>(extendedWindow::instance()); }},
        {"compact", [] { return static_cast<QWidget *>(compactWindow::instance()); }},
        {"float_inside", [] { return static_cast<QWidget *>(float_inside::instance()); }},
        {"float_outside", [] { return static_cast<QWidget *>(float_outside::instance()); }},
        {"history", [] { return static_cast<QWidget *>(historyWindow::instance()); }},
        {"highlows", [] { return static_cast<QWidget *>(highlowWindow::instance()); }},
        {"highlows_drawer",
         [] {
             highlowWindow::instance()->btn_details_Action();
             return static_cast<QWidget *>(highlowDrawer::instance());
         }},
    };
    for (const Shot &shot : shots) {
        QWidget *window = shot.open();
        window->raise();
        const QString path = dir.filePath(QString::fromLatin1(shot.file) + QStringLiteral(".png"));
        if (!shotOf(window).save(path))
            qFatal("cannot write %s", qPrintable(path));
        std::printf("%s\n", qPrintable(path));
        windowtest::closeShownWindows();
    }
    return 0;
}
