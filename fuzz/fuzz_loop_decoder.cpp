// The LOOP decoder and every text a reading goes into. The input is a console reply. It is
// decoded as it came, which exercises the framing tests; a reply of packet length is then given
// the "LOO" start and a closed CRC, so the mutations reach the field decoding, and the reading
// goes through the log row, the upload texts and the scripting record.

#include "fuzz_support.h"

#include "dbus_scripting_adaptor.h"
#include "log_writer.h"
#include "packet_decoder.h"
#include "roku_text.h"
#include "scripting_interface.h"
#include "status_text.h"
#include "upload_requests.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The reply with the start text set and the CRC closed over the packet, high byte first.
QByteArray closedReply(QByteArray reply)
{
    const qsizetype offset = reply.size() - weatherMod::kLoopPacketLength;
    reply.replace(offset, 3, "LOO", 3);
    // The remainder over the packet with zeros in place of the CRC is the CRC that closes it.
    reply[reply.size() - 2] = reply[reply.size() - 1] = 0;
    const int crc = weatherMod::calculateCRC(0, QByteArrayView(reply).sliced(offset));
    reply[reply.size() - 2] = static_cast<char>((crc >> 8) & 0xFF);
    reply[reply.size() - 1] = static_cast<char>(crc & 0xFF);
    return reply;
}

bool hasLineBreak(QByteArrayView text)
{
    return text.contains('\r') || text.contains('\n');
}

// Only letters, digits, the unreserved marks and the query's own "=", "&" and "%" escapes.
bool isPlainQuery(const QByteArray &query)
{
    for (char c : query) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == ':'
            || c == '=' || c == '&' || c == '%';
        if (!plain)
            return false;
    }
    return true;
}

void checkLog(const WeatherItem &item)
{
    FittedSensors sensors;
    sensors.uv = sensors.solar = true;
    sensors.extraTemp.fill(true);
    for (const char *format : {"CSV", "SSV", "TSV"}) {
        const std::optional<QChar> separator = exportWeather::logSeparator(QLatin1String(format));
        FUZZ_CHECK(separator.has_value());
        exportWeather::LogRowFormatter rows(sensors, static_cast<char>(separator->unicode()));
        std::string line;
        rows.append(line, item);
        // A field holding the separator or a line end would shift or split the row.
        QString row = QString::fromStdString(line);
        while (row.endsWith(u'\n') || row.endsWith(u'\r'))
            row.chop(1);
        FUZZ_CHECK(!row.contains(u'\n') && !row.contains(u'\r'));
        FUZZ_CHECK(row.split(*separator).size() == exportWeather::kLogColumnCount);
    }
}

void checkUploads(const WeatherItem &item)
{
    const Date utc = fuzz::decodingMoment();
    const QString id = QStringLiteral("KXYZ 1&=+#");
    const QString password = QStringLiteral("p w&d=%");
    const FittedSensors sensors = fuzz::allSensors();
    const QByteArray wu = exportWeather::weatherUndergroundQuery(item, utc, id, password, sensors);
    FUZZ_CHECK(isPlainQuery(wu));
    const QByteArray pws = exportWeather::pwsWeatherQuery(item, utc, id, password, sensors);
    FUZZ_CHECK(isPlainQuery(pws));
    FUZZ_CHECK(exportWeather::uploadUrl(exportWeather::weatherUndergroundDefaultBase(),
                                        exportWeather::weatherUndergroundPath(), wu)
                   .has_value());

    const QByteArray packet
        = exportWeather::cwopPacket(item, utc, QStringLiteral("CW0001"), QStringLiteral("4903.50N"),
                                    QStringLiteral("07201.75W"), 1);
    // Every field has a fixed width, dots standing in for a missing or oversized value.
    static const qsizetype expectedLength = [&] {
        WeatherItem reference;
        reference.StationType = item.StationType;
        return exportWeather::cwopPacket(reference, utc, QStringLiteral("CW0001"),
                                         QStringLiteral("4903.50N"), QStringLiteral("07201.75W"), 1)
            .size();
    }();
    FUZZ_CHECK(packet.size() == expectedLength);
    FUZZ_CHECK(packet.endsWith("\r\n"));
    FUZZ_CHECK(!hasLineBreak(QByteArrayView(packet).chopped(2)));
}

void checkTexts(const WeatherItem &item, const DisplayUnits &units)
{
    const QString display
        = exportWeather::rokuDisplayText(item, units, QStringLiteral("8:05 AM 6/1/08"));
    for (const QByteArray &command : exportWeather::rokuCommands(display)) {
        FUZZ_CHECK(command.endsWith("\r\n"));
        FUZZ_CHECK(!hasLineBreak(QByteArrayView(command).chopped(2)));
    }
    const QString conditions = exportWeather::conditionsText(item, units);
    const QString forecast = exportWeather::forecastText(item);
    for (const QString &text : {conditions, forecast, conditions + u' ' + forecast}) {
        const QString post = exportWeather::statusToPost(text);
        FUZZ_CHECK(isPlainQuery(exportWeather::statusQuery(post)));
    }
}

void checkScripting(const WeatherItem &item, const DisplayUnits &units)
{
    ScriptState state;
    state.haveSerialPort = true;
    state.newest = item;
    state.units = units;
    for (ScriptEvent event : {ScriptEvent::Time, ScriptEvent::Forecast, ScriptEvent::GetWeather}) {
        const ScriptReply reply = replyFor(event, state);
        FUZZ_CHECK(reply.kind != ScriptReply::Kind::None);
        FUZZ_CHECK(DBusScriptingAdaptor::toVariantList(reply).size() == 1);
    }
    const auto record = weatherRecord(item, units);
    FUZZ_CHECK(!record.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::ensureApplication(argc, argv);
    DBusScriptingAdaptor::registerTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Date moment = fuzz::decodingMoment();

    const weatherMod::WeatherPacketResult asSent = weatherMod::decodeWeatherPacket(reply, moment);
    FUZZ_CHECK(asSent.item.has_value() != asSent.rejection.has_value());

    if (reply.size() != weatherMod::kLoopPacketLength
        && reply.size() != weatherMod::kLoopPacketLength + 1)
        return 0;
    const weatherMod::WeatherPacketResult result
        = weatherMod::decodeWeatherPacket(closedReply(reply), moment);
    FUZZ_CHECK(result.item.has_value());
    const WeatherItem &item = *result.item;

    checkLog(item);
    checkUploads(item);
    for (bool metric : {false, true}) {
        const DisplayUnits units = fuzz::unitsFor(metric);
        checkTexts(item, units);
        checkScripting(item, units);
    }
    return 0;
}
