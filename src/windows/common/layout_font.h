#pragma once

#include <QStringList>

// The windows' pixel layouts assume a sans with Helvetica's widths and heights (Liberation Sans,
// which the program's packages bring). The application font asks for it whatever the machine's
// default sans is, so what the windows show, and what their tests measure, is the same on every
// machine; the system's size is kept.
namespace layoutFont {

// The families asked for, best first; the system's own family follows them, for a machine that
// has none of them.
QStringList families();

// Makes the application font ask for those families. Call once, after the application object
// exists and before the first window.
void apply();

} // namespace layoutFont
