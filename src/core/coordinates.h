#pragma once

#include <QString>

#include <optional>

// The number at the start of a coordinate text: an optional "-", digits, an optional point and
// more digits; 0 when the text does not start with one ("12abc" is 12, ".5.3" is 0.5).
double coordinateNumber(const QString &text);

// A decimal-degrees text as degrees and minutes for the APRS position, without the hemisphere
// letter: "DDMM.mm" for a latitude, "DDDMM.mm" for a longitude. The sign is dropped (the caller
// appends the hemisphere letter), minutes that round to 60.00 carry into the degrees, and a value
// beyond 90 (latitude) or 180 (longitude) degrees is refused, since no station can stand there.
std::optional<QString> coordinateText(const QString &text, bool isLongitude);
