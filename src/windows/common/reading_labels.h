#pragma once

#include "display_settings.h"
#include "value_recipes.h"
#include "weather_item.h"
#include "weather_texts.h"

#include <QRect>
#include <QString>

#include <functional>
#include <type_traits>
#include <vector>

class ControlPlacer;
class HighLowItem;
class QLabel;
class QWidget;

// What a value label's text depends on besides the record, read once per display update so that
// every label of one update follows the same choices.
struct ShownWith
{
    DisplayUnits units;
    FittedSensors sensors;

    static ShownWith fromApp();
};

// How a value label's text is made from a record (a reading, a highs-and-lows record); the empty
// text where the console has no value or the user has declared no such sensor.
template<class Record>
using RecordRecipe = std::function<QString(const Record &, const ShownWith &)>;
using ReadingRecipe = RecordRecipe<WeatherItem>;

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
    // The value label sits on the widget that holds the box rather than in the box, so that it may
    // reach beyond the box's edge.
    kBesideBox = 1u << 4,
};

// One label of a window: its caption, if it has one of its own (null names none), and the value
// label beside it, each at its design place in window coordinates (left, top, width, height), and
// the recipe of the value's text. A value label shows its own name as its design text until the
// window opens and empties it.
template<class Record>
struct LabelRowOf
{
    const char *caption;
    const char *captionText;
    int captionLeft, captionTop, captionWidth, captionHeight;
    const char *value;
    int valueLeft, valueTop, valueWidth, valueHeight;
    RecordRecipe<Record> recipe;
    unsigned look = kPlain;
};

// A group box and its rows; without a name the rows sit on the box's holder itself.
template<class Record>
struct LabelBoxOf
{
    const char *name;
    const char *caption;
    QRect place;
    std::vector<LabelRowOf<Record>> rows;
};

// The value labels of one window, made from its tables: creating, emptying and updating walk the
// rows. The tables must outlive it.
template<class Record>
class RecordLabels
{
public:
    // `root` is the window's client area; `textSize` the table's text size in pixels and
    // `boxTextSize` its boxes' captions', 0 for the system's.
    RecordLabels(QWidget *root, int textSize, int boxTextSize)
        : m_root(root), m_textSize(textSize), m_boxTextSize(boxTextSize)
    { }
    RecordLabels(QWidget *root, int textSize) : RecordLabels(root, textSize, textSize) { }

    // Creates the box in `holder` (the root when null), then each row's caption followed by its
    // value label; returns the box (the holder itself for a box without a name), for the controls
    // that sit beside the labels.
    QWidget *addBox(ControlPlacer &p, const LabelBoxOf<Record> &box, QWidget *holder = nullptr);
    // Once every control exists: each value label paints what lies under it itself.
    void ownBackdrops() const;
    // Empties every value label.
    void clear() const;
    // Sets every value label from the record.
    void show(const Record &record, const ShownWith &with) const;
    // A value label by its name; null when no row has that name.
    QLabel *label(const char *name) const;

private:
    struct Placed
    {
        const LabelRowOf<Record> *row;
        QLabel *label;
    };

    QWidget *m_root;
    int m_textSize;
    int m_boxTextSize;
    std::vector<Placed> m_values;
};

using LabelRow = LabelRowOf<WeatherItem>;
using LabelBox = LabelBoxOf<WeatherItem>;
using ReadingLabels = RecordLabels<WeatherItem>;

extern template class RecordLabels<WeatherItem>;
extern template class RecordLabels<HighLowItem>;

// Recipes that show one field of a record, with the texts every window shows for its kind.
namespace readingRecipes {

// A recipe that passes one field, and the units where the text function takes them, to a text
// function.
template<class Record, typename T, typename Text>
RecordRecipe<Record> ofField(T Record::*field, Text text)
{
    return [field, text](const Record &r, const ShownWith &with) -> QString {
        if constexpr (std::is_invocable_v<Text, const T &, const DisplayUnits &>)
            return text(r.*field, with.units);
        else
            return text(r.*field);
    };
}

template<class Record>
RecordRecipe<Record> temperature(float Record::*field)
{
    return ofField(field, &recipes::temperature);
}

template<class Record>
RecordRecipe<Record> humidity(int Record::*field)
{
    return ofField(field, &recipes::humidity);
}

template<class Record>
RecordRecipe<Record> rain(int Record::*field)
{
    return ofField(field, &recipes::rain);
}

template<class Record>
RecordRecipe<Record> rainRate(int Record::*field)
{
    return ofField(field, &recipes::rainRate);
}

template<class Record>
RecordRecipe<Record> windSpeed(int Record::*field)
{
    return ofField(field, &recipes::windSpeed);
}

template<class Record>
RecordRecipe<Record> windDirection(int Record::*field)
{
    return ofField(field, &recipes::windDirection);
}

template<class Record>
RecordRecipe<Record> pressure(float Record::*field)
{
    return ofField(field, &recipes::pressure);
}

template<class Record>
RecordRecipe<Record> barometricTrend(int Record::*field)
{
    return ofField(field, &weatherMod::BaroTrendToString);
}

template<class Record>
RecordRecipe<Record> forecastText(int Record::*field)
{
    return ofField(field, &weatherMod::ForecastToString);
}

// A time of day, or of a moment that may be missing (`When` is Date or std::optional<Date>).
template<class Record, class When>
RecordRecipe<Record> timeOfDay(When Record::*field)
{
    return ofField(field, static_cast<QString (*)(const When &)>(&recipes::timeOfDay));
}

template<class Record>
RecordRecipe<Record> timeStamp(Date Record::*field)
{
    return ofField(field, &recipes::timeStamp);
}

template<class Record>
RecordRecipe<Record> text(QString Record::*field)
{
    return ofField(field, [](const QString &value) { return value; });
}

} // namespace readingRecipes
