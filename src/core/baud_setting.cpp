/*
 * Turns a stored baud preference into a line rate. It accepts either a port code or a rate the
 * port can set; anything else falls back to 19200 and is reported through a warning that does not
 * repeat for the same text.
 */
#include "baud_setting.h"

#include "debug_log.h"

#include "plist_dict.h"
#include "serial_port.h"

#include <optional>

namespace {

constexpr int kFallbackRate = 19200;

// The settings are read again at every OK: a value that stays stored is told once.
void tellUnusable(const QString &shown)
{
    // Holds only the last text reported, so two bad values that alternate are each reported again.
    static std::optional<QString> told;
    if (told == shown)
        return;
    told = shown;
    qCWarning(lcSerial).noquote()
        << QStringLiteral("The stored line rate %1 is neither a rate the port can set nor its "
                          "code; using %2 bit/s. Choose the console's rate in Edit > "
                          "Preferences (Device tab).")
               .arg(shown)
               .arg(kFallbackRate);
}

} // namespace

int baudRateForSetting(int stored)
{
    // A result of 0 means the value is not a code. Codes are tried first, so a number that is both
    // a code and a rate is read as a code.
    if (const int rate = SerialPort::rateForCode(stored))
        return rate;
    if (SerialPort::codeForRate(stored) >= 0)
        return stored;
    tellUnusable(QString::number(stored));
    return kFallbackRate;
}

int baudRateForStored(plistDict &connection)
{
    const QString key = QStringLiteral("Baud");
    if (!connection.Exists(key))
        return kFallbackRate;
    const QString type = connection.GetType(key);
    // Integers and reals both go through GetInteger, so a stored real is used as an integer.
    if (type == QLatin1String("integer") || type == QLatin1String("real"))
        return baudRateForSetting(connection.GetInteger(key, kFallbackRate));
    if (type == QLatin1String("string"))
        tellUnusable(u'"' + connection.GetValue(key, QString()) + u'"');
    else if (type == QLatin1String("boolean"))
        tellUnusable(connection.GetValue(key, QString()));
    else
        tellUnusable(QStringLiteral("(a %1)").arg(type));
    return kFallbackRate;
}
