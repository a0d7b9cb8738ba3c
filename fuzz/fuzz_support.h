#pragma once

#include "date.h"
#include "shown_values.h"
#include "unit_strings.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every harness shares: the application object some Qt calls want, a fixed decoding moment,
// the two unit choices, and the check that turns a broken invariant into a crash libFuzzer keeps.

#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "invariant failed at %s:%d: %s\n", __FILE__, __LINE__, \
                         #condition); \
            std::abort(); \
        } \
    } while (false)

namespace fuzz {

inline void ensureApplication(int *argc, char ***argv)
{
    if (!QCoreApplication::instance())
        new QCoreApplication(*argc, *argv);
}

// A fixed local moment, so a finding reproduces whatever the day it is run again.
inline Date decodingMoment()
{
    static const Date moment = Date::fromQDateTime(QDateTime(QDate(2008, 6, 1), QTime(8, 5, 30)));
    return moment;
}

inline DisplayUnits unitsFor(bool metric)
{
    const UnitStrings labels = unitStringsFor(metric, metric, metric, metric);
    DisplayUnits units;
    units.celsius = units.millimeters = units.millibars = units.kph = metric;
    units.temp = labels.temp;
    units.rain = labels.rain;
    units.pressure = labels.pressure;
    units.speed = labels.speed;
    return units;
}

// Every optional sensor fitted, so every column and query key is built.
inline FittedSensors allSensors()
{
    FittedSensors sensors;
    sensors.extraTemp.fill(true);
    sensors.soilTemp.fill(true);
    sensors.leafTemp.fill(true);
    sensors.soilMoisture.fill(true);
    sensors.leafWetness.fill(true);
    sensors.solar = sensors.uv = true;
    return sensors;
}

} // namespace fuzz
