#pragma once

class plistDict;

// The line rate, in bits per second, of a stored "Baud" preference. The settings window stores the
// port's baud code (2 = 1200 up to 10 = 19200); older or hand-made files may hold another code of
// the port's table (11 = 28800, up to 15 = 230400) or a rate instead. A code is read as its rate, a
// rate the port can set as itself, and anything else as 19200, the console's factory rate, which
// stderr hears of once.
int baudRateForSetting(int stored);

// The same for the "Baud" key of the "Connection" dictionary as the file holds it: a number as
// above; a value of another kind (a text, even one of digits, a boolean, a date) is no rate either
// and is told the same way. A missing key is the fresh default 19200, and no news.
int baudRateForStored(plistDict &connection);
