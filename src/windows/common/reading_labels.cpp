#include "reading_labels.h"

#include "app.h"
#include "control_placer.h"
#include "value_recipes.h"
#include "weather_texts.h"

#include <QGroupBox>
#include <QLabel>

#include <type_traits>

ShownWith ShownWith::fromApp()
{
    return {DisplayUnits::fromApp(), FittedSensors::fromApp()};
}

QWidget *ReadingLabels::addBox(ControlPlacer &p, const LabelBox &box)
{
    QWidget *parent = m_root;
    if (box.name) {
        const QRect &at = box.place;
        parent = p.groupBox(m_root, box.name, box.caption, at.left(), at.top(), at.width(),
                            at.height(), m_textSize);
    }
    const auto sized = [this](const LabelRow &row, LabelLook twelve) {
        return (row.look & twelve) ? 12 : m_textSize;
    };
    for (const LabelRow &row : box.rows) {
        if (row.caption) {
            QLabel *caption
                = p.label(parent, row.caption, row.captionText, row.captionLeft, row.captionTop,
                          row.captionWidth, row.captionHeight, sized(row, kCaption12));
            if (row.look & kHidden)
                caption->hide();
        }
        QLabel *value = p.label(parent, row.value, row.value, row.valueLeft, row.valueTop,
                                row.valueWidth, row.valueHeight, sized(row, kValue12));
        if (row.look & kHidden)
            value->hide();
        m_values.push_back({&row, value});
    }
    return parent;
}

void ReadingLabels::ownBackdrops() const
{
    for (const Placed &placed : m_values)
        ControlPlacer::ownBackdrop(placed.label);
}

void ReadingLabels::clear() const
{
    for (const Placed &placed : m_values)
        placed.label->clear();
}

void ReadingLabels::show(const WeatherItem &reading, const ShownWith &with) const
{
    for (const Placed &placed : m_values) {
        placed.label->setText(placed.row->recipe(reading, with));
        if (placed.row->look & kFitsText)
            ControlPlacer::fitText(placed.label, m_root);
    }
}

QLabel *ReadingLabels::label(const char *name) const
{
    for (const Placed &placed : m_values) {
        if (qstrcmp(placed.row->value, name) == 0)
            return placed.label;
    }
    return nullptr;
}

namespace readingRecipes {

namespace {

// A recipe that passes one field, and the units where the text function takes them, to a text
// function.
template<typename T, typename Text>
ReadingRecipe ofField(T WeatherItem::*field, Text text)
{
    return [field, text](const WeatherItem &r, const ShownWith &with) -> QString {
        if constexpr (std::is_invocable_v<Text, const T &, const DisplayUnits &>)
            return text(r.*field, with.units);
        else
            return text(r.*field);
    };
}

} // namespace

ReadingRecipe temperature(float WeatherItem::*field)
{
    return ofField(field, &recipes::temperature);
}

ReadingRecipe humidity(int WeatherItem::*field)
{
    return ofField(field, &recipes::humidity);
}

ReadingRecipe rain(int WeatherItem::*field)
{
    return ofField(field, &recipes::rain);
}

ReadingRecipe rainRate(int WeatherItem::*field)
{
    return ofField(field, &recipes::rainRate);
}

ReadingRecipe windSpeed(int WeatherItem::*field)
{
    return ofField(field, &recipes::windSpeed);
}

ReadingRecipe windDirection(int WeatherItem::*field)
{
    return ofField(field, &recipes::windDirection);
}

ReadingRecipe pressure(float WeatherItem::*field)
{
    return ofField(field, &recipes::pressure);
}

ReadingRecipe barometricTrend(int WeatherItem::*field)
{
    return ofField(field, &weatherMod::BaroTrendToString);
}

ReadingRecipe forecastText(int WeatherItem::*field)
{
    return ofField(field, &weatherMod::ForecastToString);
}

ReadingRecipe timeOfDay(Date WeatherItem::*field)
{
    return ofField(field, static_cast<QString (*)(const Date &)>(&recipes::timeOfDay));
}

ReadingRecipe timeStamp(Date WeatherItem::*field)
{
    return ofField(field, &recipes::timeStamp);
}

ReadingRecipe text(QString WeatherItem::*field)
{
    return ofField(field, [](const QString &value) { return value; });
}

} // namespace readingRecipes
