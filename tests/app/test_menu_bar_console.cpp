// The Control menu against the console simulator on a pty, with the application started as the
// program starts it: the lamp items reach the wire in the order chosen, Refresh Weather polls.

#include "app.h"
#include "application.h"
#include "console_simulator.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "light_control_thread.h"
#include "menu_bar.h"
#include "process_state.h"
#include "test_support.h"
#include "thread.h"
#include "weather_mod.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

class MenuBarConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        qputenv("CIRRULON_SERIAL_PORTS", sim.slavePath().toUtf8());
        testsupport::resetProcessState();
        setTickScale(20);

        // No automatic refresh: the only polls are the ones the menu asks for.
        QFile file(Application::preferencesFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                   "<key>AutomaticUpdates</key><false/>\n</dict>\n</plist>\n");
        file.close();

        shell = std::make_unique<Application>();
        bar = &MenuBar1::install([this] { shell->quit(); });
        shell->Event_Open();
        ASSERT_TRUE(waitUntil([] { return app().haveSerialPort; }, 20000));
        ASSERT_TRUE(waitUntil(pollsIdle, 20000));
        // Forget what the start-up's own refresh stored and sent.
        weatherMod::resetWeatherStores();
        sim.clearReceived();
    }

    void TearDown() override
    {
        shell.reset();
        testsupport::resetProcessState();
        qunsetenv("CIRRULON_SERIAL_PORTS");
    }

    static bool pollsIdle()
    {
        return weatherMod::myGetWeatherThread->State() == Thread::NotRunning
            && weatherMod::myGetHighLowThread->State() == Thread::NotRunning
            && weatherMod::myLightControl->State() == Thread::NotRunning;
    }

    QTemporaryDir config;
    ConsoleSimulator sim;
    std::unique_ptr<Application> shell;
    MenuBar1 *bar = nullptr;
};

// Lamp choices made before the console is reached collapse into the last one: the console ends
// in the state chosen last, without a conversation for each click.
TEST_F(MenuBarConsoleTest, LampItemsLeaveTheConsoleInTheStateChosenLast)
{
    bar->item(QStringLiteral("menu_control_light_on"))->trigger();
    bar->item(QStringLiteral("menu_control_light_off"))->trigger();
    bar->item(QStringLiteral("menu_control_light_on"))->trigger();
    ASSERT_TRUE(waitUntil([this] { return sim.lampState() == 1; }, 20000));
    ASSERT_TRUE(waitUntil(pollsIdle, 20000));

    const QByteArray wire = sim.received();
    EXPECT_EQ(wire.count("LAMPS"), 1) << wire.toStdString();
    EXPECT_TRUE(wire.contains("\rLAMPS 1\r"));
    EXPECT_EQ(sim.lampState(), 1);
}

TEST_F(MenuBarConsoleTest, RefreshWeatherPollsBothRecords)
{
    bar->item(QStringLiteral("menu_control_refresh"))->trigger();
    ASSERT_TRUE(waitUntil(
        [this] {
            const QByteArray wire = sim.received();
            return wire.contains("LOOP 1\r") && wire.contains("HILOWS\r");
        },
        20000));
    ASSERT_TRUE(waitUntil(pollsIdle, 20000));
    EXPECT_TRUE(weatherMod::WeatherHighLows != nullptr);
    EXPECT_TRUE(weatherMod::newestReading() != nullptr);
}

} // namespace
