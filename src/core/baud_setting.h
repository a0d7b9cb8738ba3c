#pragma once

// The line rate, in bits per second, of a stored "Baud" preference. The settings window stores the
// port's baud code (2 = 1200 up to 10 = 19200); older or hand-made files may hold a rate instead. A
// code is read as its rate, a standard rate as itself, and anything else as 19200, the console's
// factory rate.
int baudRateForSetting(int stored);
