// The texts that come from outside: console replies read by the port tests, the codes scripting
// senders use, the number texts read and written by Val, Str and Format, the coordinates the user
// types, and the server and query texts of the uploads. The first byte picks the kind, the rest is
// the text.
//
// The coordinate check calls coordinateText, which App::ConvertCoordsToLORAN returns unchanged
// (or empty); the App object itself needs the whole application set up.

#include "fuzz_support.h"

#include "conversation.h"
#include "coordinates.h"
#include "dbus_scripting_adaptor.h"
#include "number_format.h"
#include "scripting_interface.h"
#include "settings_test_thread.h"
#include "upload_requests.h"

#include <QByteArray>
#include <QUrl>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

void consoleReplies(const QByteArray &reply)
{
    for (bool removeOK : {false, true}) {
        for (bool trimEnd : {false, true}) {
            const QByteArray cleaned = weatherMod::cleanString(reply, removeOK, trimEnd);
            FUZZ_CHECK(reply.contains(cleaned));
            // The rules run until none applies, so cleaning again changes nothing.
            FUZZ_CHECK(weatherMod::cleanString(cleaned, removeOK, trimEnd) == cleaned);
            FUZZ_CHECK(cleaned.isEmpty() || !isLineEnd(cleaned.front()));
            FUZZ_CHECK(!trimEnd || cleaned.isEmpty() || !isLineEnd(cleaned.back()));
            FUZZ_CHECK(!removeOK || !cleaned.startsWith("OK"));
        }
    }
    FUZZ_CHECK(weatherMod::isWakeUpAnswer(reply) == (reply == "\n\r"));
    FUZZ_CHECK(weatherMod::isAcknowledged(reply) == (!reply.isEmpty() && reply.front() == '\x06'));
    if (reply.size() == 9)
        FUZZ_CHECK(!weatherMod::consoleTimeText(reply).isEmpty());
    if (!reply.isEmpty()) {
        const auto byte = static_cast<unsigned char>(reply.front());
        FUZZ_CHECK(!weatherMod::stationTypeText(byte).isEmpty());
        FUZZ_CHECK(weatherMod::transmitterMap(byte).size() == 8);
    }
}

void scriptingCodes(const QString &text)
{
    // Codes are four characters, but senders may send anything: the class is the first four
    // characters and the ID the rest.
    const QString eventClass = text.left(4);
    const QString eventID = text.mid(4);
    const ScriptEvent event = classifyEvent(eventClass, eventID);
    if (eventClass != QLatin1String("Crln") && eventClass != QLatin1String("pmgt")
        && eventClass != QLatin1String("aevt"))
        FUZZ_CHECK(event == ScriptEvent::Unknown);
    if (eventID.size() != 4)
        FUZZ_CHECK(event == ScriptEvent::Unknown);
    ScriptState state;
    state.units = fuzz::unitsFor(false);
    const ScriptReply reply = replyFor(event, state);
    if (event == ScriptEvent::Unknown)
        FUZZ_CHECK(reply.kind == ScriptReply::Kind::Text);
    // As the bus carries it: nothing for no reply, else the one value.
    const QVariantList onBus = DBusScriptingAdaptor::toVariantList(reply);
    FUZZ_CHECK(onBus.size() == (reply.kind == ScriptReply::Kind::None ? 0 : 1));
}

bool isNegativeZeroText(const QString &text)
{
    if (!text.startsWith(u'-'))
        return false;
    for (QChar c : text.mid(1)) {
        if (c != u'0' && c != u'.')
            return false;
    }
    return true;
}

void checkNumberText(double value, const QString &pattern)
{
    const QString text = Str(value);
    const double back = Val(text);
    FUZZ_CHECK((std::isnan(value) && std::isnan(back)) || back == value);
    FUZZ_CHECK(!isNegativeZeroText(text));
    const float single = static_cast<float>(value);
    const float singleBack = static_cast<float>(Val(Str(single)));
    FUZZ_CHECK((std::isnan(single) && std::isnan(singleBack)) || singleBack == single);

    // Huge values write every whole digit; a pattern of many zeros writes them all too.
    if (pattern.size() <= 64 && (!std::isfinite(value) || std::fabs(value) < 1e30)) {
        const QString formatted = Format(value, pattern);
        FUZZ_CHECK(!isNegativeZeroText(formatted));
    }
    (void)toInteger(value);
}

void numberPatterns(const QByteArray &bytes)
{
    // The first eight bytes as a double, so every value is reached, not only those a text reads
    // as; the rest as both a pattern and a text Val reads.
    if (bytes.size() >= 8) {
        double value;
        std::memcpy(&value, bytes.constData(), sizeof value);
        checkNumberText(value, QString::fromLatin1(bytes.mid(8)));
    }
    const QString text = QString::fromUtf8(bytes);
    checkNumberText(Val(text), text);
    (void)ValInteger(text);
}

void coordinates(const QString &text)
{
    (void)coordinateNumber(text);
    // What the settings store must be a position the APRS packet accepts.
    if (const std::optional<QString> latitude = coordinateText(text, false))
        FUZZ_CHECK(exportWeather::isValidAprsLatitude(*latitude + u'N'));
    if (const std::optional<QString> longitude = coordinateText(text, true))
        FUZZ_CHECK(exportWeather::isValidAprsLongitude(*longitude + u'W'));
}

bool isQueryByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~' || c == ':' || c == '%';
}

void urls(const QString &text)
{
    const QByteArray encoded = exportWeather::encodeQueryValue(text);
    for (char c : encoded)
        FUZZ_CHECK(isQueryByte(c));
    FUZZ_CHECK(QByteArray::fromPercentEncoding(encoded) == text.toUtf8());

    const QByteArray query = QByteArrayLiteral("ID=") + encoded;
    if (const std::optional<QUrl> url
        = exportWeather::uploadUrl(text, exportWeather::weatherUndergroundPath(), query)) {
        // The server setting names where the data goes; nothing in it may move the query, and
        // the query nothing else.
        const QUrl base(text.trimmed(), QUrl::StrictMode);
        FUZZ_CHECK(url->scheme() == base.scheme());
        FUZZ_CHECK(url->host() == base.host());
        FUZZ_CHECK(url->userInfo().isEmpty());
        FUZZ_CHECK(!url->hasFragment());
        FUZZ_CHECK(url->query(QUrl::FullyEncoded).toLatin1() == query);
    }

    if (const std::optional<exportWeather::HostPort> server
        = exportWeather::parseHostPort(text, 14580)) {
        FUZZ_CHECK(!server->host.isEmpty());
        FUZZ_CHECK(server->port != 0);
        for (QChar c : server->host)
            FUZZ_CHECK(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u':');
    }

    if (exportWeather::isValidCwopId(text)) {
        FUZZ_CHECK(text.size() >= 1 && text.size() <= 9);
        const QByteArray login = exportWeather::cwopLoginLine(text);
        FUZZ_CHECK(login.endsWith("\r\n") && login.count('\n') == 1 && login.count('\r') == 1);
    }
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
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    switch (data[0] % 5) {
    case 0:
        consoleReplies(bytes);
        break;
    case 1:
        scriptingCodes(QString::fromUtf8(bytes));
        break;
    case 2:
        numberPatterns(bytes);
        break;
    case 3:
        coordinates(QString::fromUtf8(bytes));
        break;
    case 4:
        urls(QString::fromUtf8(bytes));
        break;
    }
    return 0;
}
