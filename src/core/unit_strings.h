#pragma once

#include <QString>

// The labels every display appends to its values, from the user's unit choices. Wind speeds are
// converted when they are shown in kph, so the label and the value always agree.
struct UnitStrings
{
    QString rain;
    QString temp;
    QString speed;
    QString pressure;
    QString soilMoisture;
    QString solarRadiation;
};

UnitStrings unitStringsFor(bool rainMillimeters, bool tempCelsius, bool windKPH, bool pressureMB);
