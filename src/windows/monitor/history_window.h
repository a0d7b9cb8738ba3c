#pragma once

#include "display_window.h"
#include "shared_instance.h"

#include "value_recipes.h"
#include "weather_mod.h"

#include <QStringList>

#include <array>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
struct WeatherItem;

// "History": the readings of the history ring, one row each, sorted by the column whose heading
// the user clicked last (the capture time at first). Reach it through instance() (which opens it)
// or existing() (null while closed).
class historyWindow : public DisplayWindow, public SharedInstance<historyWindow>
{
    Q_OBJECT
public:
    void readingStored() override { refreshHistory(); }

    static constexpr int kColumns = 11;

    void Event_Open();

    // Brings the list up to the ring: a row per stored reading, rows whose reading is unchanged
    // left as they are, then sorted by ColumnToSort when anything changed. The first fill sizes
    // the columns and a resized window shares its width out again, until the user sets a width.
    void refreshHistory();
    int columnWidth(int column) const;
    // The heading of a column was clicked: that column sorts from now on. False lets the list go
    // on and sort.
    bool lbox_archive_SortColumn(int column);

    int ColumnToSort = 0;

    // The eleven headings, in column order.
    static QStringList headings();
    // The cells of one reading's row. Temperatures and pressure in the display units, without
    // labels; the rain rate always in inches per hour; wind speeds in miles per hour as stored.
    // A value the console marks missing gives an empty cell.
    static QStringList rowTexts(const WeatherItem &reading, const DisplayUnits &units);
    // The list's order of two cells of a column: numbers by value, the capture time and the trend
    // by text; an empty cell before every number.
    static bool cellLess(int column, const QString &left, const QString &right);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class SharedInstance<historyWindow>;
    historyWindow();
    void CreateControls();
    void layOutControls();
    void headingClicked(int column, Qt::SortOrder order);
    void sizeColumns();
    void sectionResized(int column);
    int captureColumnWidth() const;
    int cellWidth(const QString &text) const;

    QTreeWidget *lbox_archive = nullptr;
    QLabel *StaticText1 = nullptr;
    std::array<QTreeWidgetItem *, weatherMod::kHistorySlots> m_rows{};
    std::array<weatherMod::WeatherReading, weatherMod::kHistorySlots> m_shown{};
    DisplayUnits m_shownUnits;
    bool m_columnsSized = false;
    bool m_sizingColumns = false;
    bool m_userSizedColumns = false;
};
