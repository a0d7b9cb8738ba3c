#pragma once

#include <QImage>
#include <QString>

// The program's fixed pictures, files in its resource folder. Each accessor loads its file on the
// first call that finds it and hands out the same picture for the rest of the run, so a change made
// to it once (the start-up's white transparency) holds wherever it is shown. A missing file gives
// null and is looked for again at the next call.
QImage *splash1();
QImage *moon_new();
QImage *moon_waxing_crescent();
QImage *moon_first_quarter();
QImage *moon_waxing_gibbous();
QImage *moon_full();
QImage *moon_waning_gib();
QImage *moon_last_quarter();
QImage *moon_waning_crescent();
QImage *forecast_clouds();
QImage *forecast_partial();
QImage *forecast_raincloud();
QImage *forecast_sun();
QImage *forecast_sunrain();
QImage *forecast_snow();

// Lets go of a bundle picture that nothing shows any more, with its sharper rendering: the splash's
// is not kept for the rest of the run once the splash has closed. The accessor reads the file again
// at its next call. Anything else (null, a picture that is no bundle picture) is left alone.
void releasePicture(const QImage *picture);

// The resource folder unless set (tests set their own): the installed program's picture folder
// under the data directory, found from the program's own folder, else "resources" beside the
// program as in the build tree. When neither exists, the program says so once on standard error,
// naming both.
QString bundleResourceFolder();
void setBundleResourceFolder(const QString &folder);

// Leaves the picture's pure white pixels undrawn, so the window behind shows through; for a
// bundle picture, in its sharper rendering too.
void makeWhiteTransparent(QImage &picture);

// What to draw in a bundle picture's place on a screen of the given device pixel ratio: above 1,
// its rendering at twice the size ("name@2x.png", device pixel ratio 2) where the folder has one;
// otherwise the picture itself. Draw it into the rectangle the picture itself would fill.
const QImage *sharperPicture(const QImage *picture, qreal devicePixelRatio);
