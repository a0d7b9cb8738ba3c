#include "pty_line_rate.h"

// termios2 carries the rate as a number, also for custom rates that no B-constant names; the
// kernel's header cannot share a translation unit with the C library's <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

int ptyLineRate(int fd)
{
    struct termios2 settings
    {
    };
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return 0;
    return static_cast<int>(settings.c_ospeed);
}
