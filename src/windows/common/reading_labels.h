#pragma once

#include "display_settings.h"
#include "weather_item.h"

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class ControlPlacer;
class QLabel;
class QWidget;

// What a value label's text depends on besides the reading, read once per display update so that
// every label of one update follows the same choices.
struct ShownWith
{
    DisplayUnits units;
    FittedSensors sensors;

    static ShownWith fromApp();
};

// How a value label's text is made from a reading; the empty text where the console has no value
// or the user has declared no such sensor.
using ReadingRecipe = std::function<QString(const WeatherItem &, const ShownWith &)>;

// What sets a row apart from the table's usual look.
enum LabelLook : unsigned {
    kPlain = 0,
    // Caption and value are hidden at design and nothing shows them; the value is still written.
    kHidden = 1u << 0,
    // The caption, the value or both in the 12-pixel text whatever the table's text size.
    kCaption12 = 1u << 1,
    kValue12 = 1u << 2,
    // The value label widens to its text after each update (ControlPlacer::fitText).
    kFitsText = 1u << 3,
};

// One label of a monitor: its caption, if it has one of its own (null names none), and the value
// label beside it, each at its design place in window coordinates (left, top, width, height), and
// the recipe of the value's text. A value label shows its own name as its design text until the
// window opens and empties it.
struct LabelRow
{
    const char *caption;
    const char *captionText;
    int captionLeft, captionTop, captionWidth, captionHeight;
    const char *value;
    int valueLeft, valueTop, valueWidth, valueHeight;
    ReadingRecipe recipe;
    unsigned look = kPlain;
};

// A group box and its rows; without a name the rows sit on the window itself.
struct LabelBox
{
    const char *name;
    const char *caption;
    QRect place;
    std::vector<LabelRow> rows;
};

// The value labels of one monitor, made from its tables: creating, emptying and updating walk the
// rows. The tables must outlive it.
class ReadingLabels
{
public:
    // `root` is the window's client area; `textSize` the table's text size in pixels, 0 for the
    // system's.
    ReadingLabels(QWidget *root, int textSize) : m_root(root), m_textSize(textSize) { }

    // Creates the box, then each row's caption followed by its value label; returns the box (the
    // root itself for a box without a name), for the controls that sit beside the labels.
    QWidget *addBox(ControlPlacer &p, const LabelBox &box);
    // Once every control exists: each value label paints what lies under it itself.
    void ownBackdrops() const;
    // Empties every value label.
    void clear() const;
    // Sets every value label from the reading.
    void show(const WeatherItem &reading, const ShownWith &with) const;
    // A value label by its name; null when no row has that name.
    QLabel *label(const char *name) const;

private:
    struct Placed
    {
        const LabelRow *row;
        QLabel *label;
    };

    QWidget *m_root;
    int m_textSize;
    std::vector<Placed> m_values;
};

// Recipes that show one field of a reading.
namespace readingRecipes {

ReadingRecipe temperature(float WeatherItem::*field);
ReadingRecipe humidity(int WeatherItem::*field);
ReadingRecipe rain(int WeatherItem::*field);
ReadingRecipe rainRate(int WeatherItem::*field);
ReadingRecipe windSpeed(int WeatherItem::*field);
ReadingRecipe windDirection(int WeatherItem::*field);
ReadingRecipe pressure(float WeatherItem::*field);
ReadingRecipe barometricTrend(int WeatherItem::*field);
ReadingRecipe forecastText(int WeatherItem::*field);
ReadingRecipe timeOfDay(Date WeatherItem::*field);
ReadingRecipe timeStamp(Date WeatherItem::*field);
ReadingRecipe text(QString WeatherItem::*field);

} // namespace readingRecipes
