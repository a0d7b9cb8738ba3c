#pragma once

// Sets a line rate that no B-constant of <termios.h> names (14400, 28800, ...) through the
// kernel's termios2, on both directions. False with errno set when the driver refuses.
bool setCustomLineRate(int fd, int bitsPerSecond);
