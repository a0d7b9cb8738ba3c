#include "unit_strings.h"

UnitStrings unitStringsFor(bool rainMillimeters, bool tempCelsius, bool windKPH, bool pressureMB)
{
    // The temperature labels begin with U+00BA, the masculine ordinal indicator, as they always
    // have in this program's texts and files; "w/m²" ends in U+00B2.
    UnitStrings labels;
    labels.rain = rainMillimeters ? QStringLiteral("mm") : QStringLiteral("in");
    labels.temp = tempCelsius ? QStringLiteral(u"\u00BAC") : QStringLiteral(u"\u00BAF");
    labels.speed = windKPH ? QStringLiteral("kph") : QStringLiteral("mph");
    labels.pressure = pressureMB ? QStringLiteral("mb") : QStringLiteral("in Hg");
    labels.soilMoisture = QStringLiteral("cb");
    labels.solarRadiation = QStringLiteral(u"w/m\u00B2");
    return labels;
}
