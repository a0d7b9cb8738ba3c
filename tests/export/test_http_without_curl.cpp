#include "upload_test_support.h"

#include "curl_library.h"
#include "date.h"
#include "twitter_thread.h"
#include "upload_thread.h"
#include "wfy_upload_thread.h"
#include "wupws_upload_thread.h"

#include <gtest/gtest.h>

using namespace exportWeather;
using namespace uploadtest;

// Without libcurl every upload over HTTP fails for the one same cause, with the one same fix:
// standard error says so once for the program, names the library and does not blame the servers;
// no upload then says it got no answer, and the trace has every upload that failed. Its own test
// program, as the library is loaded once per process.
TEST(HttpWithoutCurl, IsSaidOnceForTheProgramAndNeverAsNoAnswer)
{
    CurlLibrary::setFileName("libcurl-that-is-not-installed.so.4");
    UploadEnvironment env;
    LogCapture log;
    HttpServer server;
    for (const char *node : {"WeatherUnderground", "WeatherForYou", "Twitter"}) {
        env.setServer(QString::fromLatin1(node), server.base());
        exportWeather::account(QString::fromLatin1(node)).ID = QStringLiteral("station1");
        exportWeather::account(QString::fromLatin1(node)).password = QStringLiteral("secret");
    }
    NoPause<WUPWSUploadThread> wu;
    NoPause<WFYUploadThread> pws;
    NoPause<TwitterThread> status;
    WeatherItem reading;
    reading.TimeStamp = Date::fromQDateTime(QDateTime(QDate(2008, 6, 1), QTime(8, 5, 9)));
    for (int round = 0; round < 2; ++round) {
        reading.Temp_Outside = 60.0f + float(round);
        env.store(reading);
        for (Thread *thread : std::initializer_list<Thread *>{&wu, &pws, &status})
            ASSERT_TRUE(env.runOnce(*thread));
    }

    const QStringList loader = log.lines.filter(QStringLiteral("libcurl could not be loaded"));
    ASSERT_EQ(loader.size(), 1) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(loader[0].contains(QStringLiteral("libcurl-that-is-not-installed.so.4")));
    EXPECT_TRUE(loader[0].endsWith(
        QStringLiteral("no upload goes out over HTTP until libcurl4 is installed.")));
    EXPECT_EQ(log.failureWarnings(), 0) << log.trace.join('\n').toStdString();
    EXPECT_TRUE(log.lines.filter(QStringLiteral("no answer")).isEmpty());
    for (const char *service : {"Weather Underground", "Weather For You", "Twitter"})
        EXPECT_EQ(log.count(QStringLiteral("%1: the upload failed: libcurl missing, not sent")
                                .arg(QString::fromLatin1(service))),
                  2)
            << service << "\n"
            << log.trace.join('\n').toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(log.linesWith(QStringLiteral("secret")).isEmpty());
}
