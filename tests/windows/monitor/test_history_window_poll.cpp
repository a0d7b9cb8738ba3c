/*
 * Runs the real poll thread against a console simulator on a pseudo-terminal, and checks that each
 * finished poll adds one row to the open history window and updates the inside and outside
 * floating windows. SetUp starts the simulator, points the app's master port at its slave path at
 * 19200 baud, chooses units, and only then sets up the weather threads. TearDown closes whichever
 * of the three windows is open, then stops the simulator.
 */
#include "console_simulator.h"
#include "float_inside.h"
#include "float_outside.h"
#include "get_weather_packet_thread.h"
#include "history_window.h"
#include "serial_port.h"
#include "test_support.h"
#include "thread.h"
#include "value_recipes.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>

namespace {

using namespace windowtest;

// The history and floating windows refreshed by the real poll thread from readings of the console
// simulator on a pty.
class HistoryWindowPollTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetWindowState();
        setTickScale(10);
        ASSERT_TRUE(m_sim.start()) << m_sim.errorString().toStdString();
        App &a = app();
        a.masterPort = std::make_unique<SerialPort>();
        a.masterPort->setPortName(m_sim.slavePath());
        a.masterPort->setBaudRate(19200);
        a.haveSerialPort = true;
        chooseUnits(true, false);
        // The threads are set up after the port and units are in place.
        weatherMod::setupWeatherThreads();
    }

    void TearDown() override
    {
        // Any of the three may already be closed, so nulls are skipped.
        for (QWidget *w : std::initializer_list<QWidget *>{
                 historyWindow::existing(), float_inside::existing(), float_outside::existing()}) {
            if (w)
                w->close();
        }
        flushDeletes();
        resetWindowState();
        m_sim.stop();
    }

    // True once the poll thread has finished its run.
    static bool pollIdle() { return weatherMod::myGetWeatherThread->State() == Thread::NotRunning; }

    ConsoleSimulator m_sim;
};

TEST_F(HistoryWindowPollTest, EachPollAddsItsReadingToTheOpenWindows)
{
    historyWindow *history = historyWindow::instance();
    float_inside *inside = float_inside::instance();
    float_outside *outside = float_outside::instance();
    auto *list = history->findChild<QTreeWidget *>("lbox_archive");
    ASSERT_EQ(list->topLevelItemCount(), 0);

    for (int poll = 1; poll <= 2; ++poll) {
        weatherMod::refreshJustWeather();
        // A poll counts as done only when its thread is idle and the history count has reached
        // this poll's number. The longer wait limit allows for the serial exchange.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return pollIdle() && weatherMod::historyCount() == poll; }, 20000))
            << "poll " << poll;
        EXPECT_EQ(list->topLevelItemCount(), poll);
    }

    const std::optional<WeatherItem> newest = weatherMod::copyNewestWeather();
    ASSERT_TRUE(newest);
    const DisplayUnits units = DisplayUnits::fromApp();
    const QStringList newestRow = historyWindow::rowTexts(*newest, units);
    QTreeWidgetItem *last = list->topLevelItem(1);
    // Column 0 is left out. Every other cell of the second row must match the newest stored
    // reading's text.
    for (int column = 1; column < historyWindow::kColumns; ++column)
        EXPECT_EQ(last->text(column), newestRow.at(column)) << column;
    EXPECT_FALSE(newestRow.at(1).isEmpty());
    EXPECT_EQ(inside->findChild<QLabel *>("lbl_temp_inside")->text(),
              FloatWindow::temperatureText(newest->Temp_Inside, units));
    EXPECT_EQ(outside->findChild<QLabel *>("lbl_temp_outside")->text(),
              FloatWindow::temperatureText(newest->Temp_Outside, units));
    // The chosen units show the outside temperature in ºC.
    EXPECT_TRUE(outside->findChild<QLabel *>("lbl_temp_outside")->text().endsWith("ºC"));
    // After the polls, both reading stores report one available.
    EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
    EXPECT_EQ(weatherMod::historyArrayInUse().available(), 1);
}

} // namespace
