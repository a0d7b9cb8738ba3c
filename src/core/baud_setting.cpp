#include "baud_setting.h"

#include "serial_port.h"

#include <array>

namespace {

constexpr int kFallbackRate = 19200;

// The codes the settings window writes; the other codes of the port's table are never stored.
constexpr std::array<int, 6> kStoredCodes
    = {SerialPort::Baud1200, SerialPort::Baud2400,  SerialPort::Baud4800,
       SerialPort::Baud9600, SerialPort::Baud14400, SerialPort::Baud19200};

} // namespace

int baudRateForSetting(int stored)
{
    for (const int code : kStoredCodes) {
        if (stored == code)
            return SerialPort::rateForCode(code);
    }
    if (SerialPort::codeForRate(stored) >= 0)
        return stored;
    return kFallbackRate;
}
