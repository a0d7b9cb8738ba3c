#include "baud_setting.h"

#include "debug_log.h"

#include "serial_port.h"

#include <optional>

namespace {

constexpr int kFallbackRate = 19200;

} // namespace

int baudRateForSetting(int stored)
{
    if (const int rate = SerialPort::rateForCode(stored))
        return rate;
    if (SerialPort::codeForRate(stored) >= 0)
        return stored;
    // The settings are read again at every OK: a value that stays stored is told once.
    static std::optional<int> told;
    if (told != stored) {
        told = stored;
        qCWarning(lcSerial).noquote()
            << QStringLiteral("The stored line rate %1 is neither a rate the port can set nor its "
                              "code; using %2 bit/s. Choose the console's rate in Edit > "
                              "Preferences (Device tab).")
                   .arg(stored)
                   .arg(kFallbackRate);
    }
    return kFallbackRate;
}
