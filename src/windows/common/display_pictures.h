#pragma once

#include <QString>

class QImage;

// Which bundle picture stands for a forecast and for a moon phase.

struct ForecastPicture
{
    // Empty: the forecast canvas is hidden.
    QString name;
    QImage *(*picture)() = nullptr;
    bool snow = false;
};
// By the console's forecast-icon bit set; any value outside the console's table hides the picture.
ForecastPicture forecastPictureFor(int forecastIcons);

struct MoonPicture
{
    QString name;
    QImage *(*picture)() = nullptr;
    QString helpTag;
};
// Phases 0 to 7; any other value gives the new moon with an error help tag.
MoonPicture moonPictureFor(int phase);

// The snow badge's help tag.
QString snowHelpTag();

class PictureCanvas;

// A display update's forecast: the canvas shown with its picture and the badge hidden, then both
// set by the table; the badge's help tag is set every time.
void showForecast(PictureCanvas *forecast, PictureCanvas *snowBadge, int forecastIcons);
// The moon canvas's picture and help tag for a phase.
void showMoon(PictureCanvas *moon, int phase);
