#pragma once

#include <QString>

#include <array>

// The settings every display, log row and upload reads, each as one value that the application
// state holds and the settings read, write and apply whole.

// The user's display units with their labels, read once per text or display update so that every
// value of one update follows the same choices.
struct DisplayUnits
{
    bool celsius = false;
    bool millimeters = false;
    bool millibars = false;
    bool kph = false;
    QString temp;
    QString rain;
    QString speed;
    QString pressure;
    QString soilMoisture;
    QString solarRadiation;

    // The application's units.
    static DisplayUnits fromApp();
    // Sets the six labels from the four unit choices.
    void updateLabels();
    bool operator==(const DisplayUnits &) const = default;
};

// The optional sensors the user says are fitted.
struct FittedSensors
{
    // Extra temperature sensors 1 to 7 at indexes 0 to 6.
    std::array<bool, 7> extraTemp{};
    std::array<bool, 4> soilTemp{};
    std::array<bool, 4> leafTemp{};
    std::array<bool, 4> soilMoisture{};
    std::array<bool, 4> leafWetness{};
    bool solar = false;
    bool uv = false;

    // The application's sensors.
    static FittedSensors fromApp();
    bool operator==(const FittedSensors &) const = default;
};

// The station's position as the APRS packet writes it: degrees and minutes with the hemisphere
// letter; both empty when the position lies beyond the poles or the date line.
struct StationLocation
{
    QString latitude;
    QString longitude;

    bool operator==(const StationLocation &) const = default;
};
