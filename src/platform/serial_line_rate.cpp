#include "serial_line_rate.h"

// termios2 carries the rate as a number; the kernel's header cannot share a translation unit with
// the C library's <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool setCustomLineRate(int fd, int bitsPerSecond)
{
    struct termios2 settings
    {
    };
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return false;
    settings.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = speed_t(bitsPerSecond);
    settings.c_ospeed = speed_t(bitsPerSecond);
    return ioctl(fd, TCSETS2, &settings) == 0;
}

static_assert(sizeof(termios2) <= sizeof(LineSettings::bytes));

bool readLineSettings(int fd, LineSettings &settings)
{
    return ioctl(fd, TCGETS2, reinterpret_cast<struct termios2 *>(settings.bytes)) == 0;
}

bool writeLineSettings(int fd, const LineSettings &settings)
{
    return ioctl(fd, TCSETS2, reinterpret_cast<const struct termios2 *>(settings.bytes)) == 0;
}
