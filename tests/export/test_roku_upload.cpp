#include "upload_test_support.h"

#include "roku_text.h"
#include "roku_upload_thread.h"
#include "upload_requests.h"
#include "upload_services.h"
#include "upload_thread.h"

#include <gtest/gtest.h>

using namespace exportWeather;
using namespace uploadtest;

namespace {

WeatherItem reading()
{
    WeatherItem w;
    w.TimeStamp = Date::fromQDateTime(QDateTime(QDate(2008, 6, 1), QTime(8, 5, 9), Qt::LocalTime));
    w.Temp_Outside = 72.4f;
    w.Wind_Direction = 270;
    w.Wind_Speed_Avg = 10;
    w.Rain_Day = 25;
    w.Humidity_Outside = 60;
    w.BarometricPressure = 29.92f;
    w.BarometricTrend = 20;
    return w;
}

class RokuUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App &a = app();
        a.units.celsius = a.units.millimeters = a.units.millibars = a.units.kph = true;
        a.units.temp = QStringLiteral("ºC");
        a.units.rain = QStringLiteral("mm");
        a.units.speed = QStringLiteral("kph");
        a.units.pressure = QStringLiteral("mb");
    }

    UploadEnvironment env;
    NoPause<RokuUploadThread> thread;
};

} // namespace

// The device sees the three commands in order, each ending in CR LF, the marquee holding the whole
// text in the user's units; the connection is closed after the last one, and nothing is recorded.
TEST_F(RokuUpload, DeviceReceivesTheThreeCommands)
{
    LogCapture log;
    TcpServer device;
    exportWeather::account(u"Roku").ID = device.address();
    env.store(reading());

    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_TRUE(testsupport::waitUntil([&] { return device.closed == 1; }));
    ASSERT_EQ(device.received.size(), 1);
    const QString stamp = UploadThread::lastUpdatedText(reading().TimeStamp);
    EXPECT_EQ(device.received[0],
              QByteArray("sketch -c font 1\r\nsketch -c marquee -start \"Weather as of ")
                  + stamp.toUtf8()
                  + ":   Outside Temperature 22.4   Wind W @ 16 kph   Today's Rain 6.35 mm   "
                    "Outside Humidity 60%   Barometric Pressure 1013.2035 mb and Rising "
                    "Slowly\"\r\nsketch -c quit\r\n");
    EXPECT_TRUE(device.chunks.value(0).startsWith("sketch -c font 1\r\n"));
    EXPECT_EQ(env.monitor.marks, 1);
    EXPECT_EQ(env.monitor.busy, 0);
    EXPECT_TRUE(log.trace.isEmpty()) << log.trace.join('\n').toStdString();
    EXPECT_TRUE(env.prefs->root->GetType(QStringLiteral("Export")).isEmpty());
}

TEST_F(RokuUpload, NoReadingMakesNoConnection)
{
    TcpServer device;
    exportWeather::account(u"Roku").ID = device.address();
    ASSERT_TRUE(env.runOnce(thread));
    EXPECT_TRUE(device.received.isEmpty());
    EXPECT_EQ(env.monitor.marks, 1);
    EXPECT_EQ(env.monitor.busy, 0);
}

// A device that refuses, never answers the connection, cannot be found or has no usable address:
// the run ends within the connect bound with the busy mark cleared, and the next run reaches a
// working device.
TEST_F(RokuUpload, FailedConnectionsEndTheRun)
{
    env.store(reading());
    BlackholeServer blackhole;
    const QString addresses[] = {
        QStringLiteral("127.0.0.1:%1").arg(closedPort()),
        QStringLiteral("127.0.0.1:%1").arg(blackhole.port()),
        testsupport::unresolvableHost(),
        QStringLiteral("127.0.0.1:notaport"),
        QString(),
    };
    int runs = 0;
    for (const QString &address : addresses) {
        exportWeather::account(u"Roku").ID = address;
        ASSERT_TRUE(env.runOnce(thread, 5000)) << address.toStdString();
        EXPECT_EQ(env.monitor.busy, 0) << address.toStdString();
        ++runs;
    }

    TcpServer device;
    exportWeather::account(u"Roku").ID = device.address();
    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_TRUE(testsupport::waitUntil([&] { return device.closed == 1; }));
    EXPECT_TRUE(device.received.value(0).endsWith("sketch -c quit\r\n"));
    EXPECT_EQ(env.monitor.marks, runs + 1);
    EXPECT_EQ(env.monitor.busy, 0);
}

// Each way a SoundBridge display fails is said once as a warning naming the cause, however often it
// repeats, and said again after a success in between; the trace has every failure.
TEST_F(RokuUpload, EachFailureIsSaidOnceUntilASuccess)
{
    env.store(reading());
    BlackholeServer blackhole;
    ClosingServer closesAtOnce;
    TcpServer working;
    const UploadFailureCase cases[] = {
        {QStringLiteral("127.0.0.1:%1").arg(closedPort()), "the connection was refused"},
        {QStringLiteral("127.0.0.1:%1").arg(blackhole.port()), "no connection within 0.5 s", 500},
        {testsupport::unresolvableHost(), "the host name was not found"},
        {closesAtOnce.address(),
         "the SoundBridge closed the connection before the display commands went out"},
    };
    LogCapture log;
    expectEachFailureSaidOnce(log, QStringLiteral("Roku Soundbridge"), working.address(), cases,
                              [&](const QString &address, int timeOutMs) {
                                  TcpSocket::setProcessTimeouts(timeOutMs, timeOutMs);
                                  exportWeather::account(u"Roku").ID = address;
                                  return env.runOnce(thread, 5000);
                              });
    EXPECT_EQ(closesAtOnce.accepted, 3);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return working.closed == qsizetype(2 * std::size(cases)); }));
}

// An address without a port goes to the SoundBridge's command port.
TEST(RokuAddress, DefaultPort)
{
    const std::optional<HostPort> device
        = parseHostPort(QStringLiteral("soundbridge.local"), kRokuDefaultPort);
    ASSERT_TRUE(device);
    EXPECT_EQ(*device, (HostPort{QStringLiteral("soundbridge.local"), 4444}));
}
