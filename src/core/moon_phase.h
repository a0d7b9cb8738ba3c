#pragma once

#include <QString>

// The moon's phase by a simple synodic-month count from a known new moon: 0 new, 2 first quarter,
// 4 full, 6 last quarter, the odd numbers the phases between. Dates before 1900 give negative
// phases, which have no name.
int moonPhase(int year, int month, int day);
// Today's phase in local time.
int moonPhase();
// The name of a phase 0..7; the empty text for any other value.
QString moonPhaseString(int phase);
