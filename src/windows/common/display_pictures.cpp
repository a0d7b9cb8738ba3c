/*
 * Maps the console's forecast-icon values and moon phase numbers to bundle pictures and help tags,
 * and puts them on picture canvases. Each picture is given by its name and a getter, and the
 * canvas is handed both together.
 */
#include "display_pictures.h"

#include "bundle_pictures.h"
#include "moon_phase.h"
#include "picture_canvas.h"

// Each value listed from 18 up gives the same picture as the value 16 below it, with snow set.
ForecastPicture forecastPictureFor(int forecastIcons)
{
    switch (forecastIcons) {
    case 2:
        return {QStringLiteral("forecast_clouds"), &forecast_clouds, false};
    case 3:
        return {QStringLiteral("forecast_raincloud"), &forecast_raincloud, false};
    case 6:
        return {QStringLiteral("forecast_partial"), &forecast_partial, false};
    case 7:
        return {QStringLiteral("forecast_sunrain"), &forecast_sunrain, false};
    case 8:
        return {QStringLiteral("forecast_sun"), &forecast_sun, false};
    case 18:
        return {QStringLiteral("forecast_clouds"), &forecast_clouds, true};
    case 19:
        return {QStringLiteral("forecast_raincloud"), &forecast_raincloud, true};
    case 22:
        return {QStringLiteral("forecast_partial"), &forecast_partial, true};
    case 23:
        return {QStringLiteral("forecast_sunrain"), &forecast_sunrain, true};
    default:
        return {};
    }
}

MoonPicture moonPictureFor(int phase)
{
    struct Entry
    {
        const char *name;
        QImage *(*picture)();
    };
    static const Entry pictures[] = {
        {"moon_new", &moon_new},
        {"moon_waxing_crescent", &moon_waxing_crescent},
        {"moon_first_quarter", &moon_first_quarter},
        {"moon_waxing_gibbous", &moon_waxing_gibbous},
        {"moon_full", &moon_full},
        {"moon_waning_gib", &moon_waning_gib},
        {"moon_last_quarter", &moon_last_quarter},
        {"moon_waning_crescent", &moon_waning_crescent},
    };
    // Checked before indexing, since the table holds exactly eight entries.
    if (phase < 0 || phase > 7)
        return {QStringLiteral("moon_new"), &moon_new,
                QStringLiteral("Error determining moon phase.")};
    const Entry &entry = pictures[phase];
    return {QString::fromLatin1(entry.name), entry.picture, moonPhaseString(phase)};
}

QString snowHelpTag()
{
    return QStringLiteral("Snow possible within next 12 hours.");
}

void showForecast(PictureCanvas *forecast, PictureCanvas *snowBadge, int forecastIcons)
{
    // Each control is set once to where it ends: hiding and showing it again repaints its box.
    const ForecastPicture chosen = forecastPictureFor(forecastIcons);
    // An unknown value leaves the canvas's previous picture in place but hides it.
    if (!chosen.name.isEmpty())
        forecast->setBackdrop(chosen.picture(), chosen.name);
    forecast->setVisible(!chosen.name.isEmpty());
    // The badge shows only with a picture whose entry has snow set.
    snowBadge->setVisible(!chosen.name.isEmpty() && chosen.snow);
    snowBadge->setToolTip(snowHelpTag());
}

void showMoon(PictureCanvas *moon, int phase)
{
    const MoonPicture chosen = moonPictureFor(phase);
    // An out-of-range phase still shows a picture, the new moon, with the error help tag.
    moon->setBackdrop(chosen.picture(), chosen.name);
    moon->setToolTip(chosen.helpTag);
}
