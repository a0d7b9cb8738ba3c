#pragma once

// The line rate, in bits per second, of a stored "Baud" preference. The settings window stores the
// port's baud code (2 = 1200 up to 10 = 19200); older or hand-made files may hold another code of
// the port's table (11 = 28800, up to 15 = 230400) or a rate instead. A code is read as its rate, a
// rate the port can set as itself, and anything else as 19200, the console's factory rate, which
// stderr hears of once.
int baudRateForSetting(int stored);
