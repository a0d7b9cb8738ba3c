#include "upload_thread.h"

#include "debug_log.h"

#include "app.h"
#include "date.h"
#include "export_weather.h"
#include "plist.h"
#include "upload_services.h"
#include "weather_item.h"
#include "weather_mod.h"

#include <QRandomGenerator>

#include <optional>

namespace exportWeather {

namespace {

// The open windows' busy mark of one run. The mark is cleared on the windows that got it and only
// while they are still open, also when a killed run unwinds; a main monitor opened later was
// never counted and must not be uncounted.
class BusyMark
{
public:
    BusyMark() : m_reached(app().windows().announceExportBusy()) { }
    ~BusyMark() { app().windows().announceExportDone(m_reached); }
    BusyMark(const BusyMark &) = delete;
    BusyMark &operator=(const BusyMark &) = delete;

private:
    WindowRegistry::Reached m_reached;
};

} // namespace

UploadThread::UploadThread(Service service, QObject *parent)
    : Thread(parent), m_service(std::move(service))
{ }

UploadThread::~UploadThread()
{
    stopFiber();
}

QString UploadThread::lastUpdatedText(const Date &timeStamp)
{
    return timeStamp.ShortTime() + QLatin1Char(' ') + timeStamp.ShortDate();
}

int UploadThread::drawPauseSeconds()
{
    return QRandomGenerator::global()->bounded(16);
}

void UploadThread::recordLastUpdated(const WeatherItem &reading)
{
    if (!m_service.row || !m_service.recordsLastUpdated)
        return;
    const QString text = lastUpdatedText(reading.TimeStamp);
    account(*m_service.row).lastupdated = text;
    App &a = app();
    if (a.myPrefs && a.myPrefs->root)
        a.myPrefs->root->child(QStringLiteral("Export"))
            ->child(QString::fromLatin1(uploadServices()[*m_service.row].node))
            ->SetString(QStringLiteral("LastUpdated"), text);
}

void UploadThread::Event_Run()
{
    Date utcMoment;
    if (!m_service.runTrace.isEmpty())
        qCDebug(lcExport).noquote() << m_service.runTrace;

    BusyMark busy;
    weatherMod::wait(drawPauseSeconds() * 60);

    // The lock covers only the copy: the pause and the service work run on the private copy, so
    // the poll can store new readings meanwhile.
    const std::optional<WeatherItem> reading = weatherMod::copyNewestWeather();
    if (!reading)
        return;

    utcMoment = reading->TimeStamp;
    if (m_service.hasUtcMoment)
        utcMoment.setGMTOffset(0);

    serviceWork(*reading, utcMoment);
}

} // namespace exportWeather
