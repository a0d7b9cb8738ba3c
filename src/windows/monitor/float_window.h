#pragma once

#include "display_window.h"

#include <QList>
#include <QRect>
#include <QString>

class QLabel;
struct DisplayUnits;
struct WeatherItem;

// What sets the indoor and outdoor windows apart.
struct FloatDesign
{
    WindowIdentity identity;
    QString caption;
    int width = 0;
    int captionWidth = 0;
    QString valueName;
    int valueLeft = 0;
    float WeatherItem::*field = nullptr;
    // The indoor window centres on its parent's screen, the outdoor one over the parent itself.
    bool centreOnScreen = false;
};

// A tiny window floating above every application's windows with one temperature of the newest
// reading, as a whole number with its unit attached. It has no menu bar and handles no menu
// command.
class FloatWindow : public DisplayWindow
{
    Q_OBJECT
public:
    void readingStored() override { refreshTemp(); }

    void Event_Open();
    // Shows the newest reading's temperature; before the first reading the text stays as it is.
    void refreshTemp();

    // The value text of a stored temperature: rounded from its tenths in the display unit, the
    // unit label right after the number; empty when the console marks it missing.
    static QString temperatureText(float storedF, const DisplayUnits &units);

    // The frames of the temperature windows on screen, but `except`.
    static QList<QRect> openFloatFrames(const QWidget *except = nullptr);
    // Where a window whose frame would be `frame` goes so that it overlaps none of `floats` (the
    // frames of the temperature windows, which stay above every other window): below the one it
    // meets, or above it where the area has no room below; `frame`'s own place when it meets none.
    static QPoint clearOfFloats(QRect frame, const QList<QRect> &floats, const QRect &area);

protected:
    explicit FloatWindow(const FloatDesign &design);

private:
    void placeOverFrontWindow(bool onScreen);

    float WeatherItem::*m_field = nullptr;
    QLabel *m_value = nullptr;
};
