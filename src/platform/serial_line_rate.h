#pragma once

// Sets a line rate that no B-constant of <termios.h> names (14400, 28800, ...) through the
// kernel's termios2, on both directions. False with errno set when the driver refuses.
bool setCustomLineRate(int fd, int bitsPerSecond);

// A line's whole settings as the kernel's termios2 holds them, rates that no B-constant names
// included, in a form that needs no kernel header: a line is put back exactly as it was found.
struct LineSettings
{
    alignas(8) unsigned char bytes[64];
};
// False with errno set when the descriptor is no terminal.
bool readLineSettings(int fd, LineSettings &settings);
bool writeLineSettings(int fd, const LineSettings &settings);
