/*
 * Tests the history window, which lists the readings held in the weather ring as rows of eleven
 * text columns. Readings go into the ring through storeInRing. historyWindow::instance builds or
 * returns the window, refreshHistory refills it, and the tests read rows back from the tree named
 * "lbox_archive". The fixture resets the shared window state before each test and closes and
 * deletes any open window after it. Other tests check the layout against the design area, the cell
 * text in each unit system, sorting by value, how column widths are shared, and the repaint that
 * follows an activation change.
 */
#include "cached_row_tree.h"
#include "console_packets.h"
#include "control_placer.h"
#include "history_window.h"
#include "missing_values.h"
#include "number_format.h"
#include "test_support.h"
#include "value_recipes.h"
#include "weather_item.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPaintEvent>
#include <QRegion>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

using namespace windowtest;

// Builds one reading with every field set. Tests copy it and change only the fields they check.
// The "Fahrenheit" row case below is this reading's text in US units.
WeatherItem fixtureReading()
{
    WeatherItem r;
    r.TimeStamp = at(2026, 3, 14, 17, 5);
    r.Temp_Inside = 72.0f;
    r.Humidity_Inside = 45;
    r.Temp_Outside = -5.0f;
    r.Humidity_Outside = 85;
    r.Wind_Speed = 7;
    r.Wind_Speed_Avg = 5;
    r.Wind_Direction = 270;
    r.Rain_Rate = 12;
    r.BarometricPressure = 29.92f;
    r.BarometricTrend = 196;
    return r;
}

// What the poll's writer does with a good reading: the next slot of the ring, modulo its size.
void storeInRing(const WeatherItem &reading)
{
    weatherMod::storeReading(reading);
}

class HistoryWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { resetWindowState(); }

    void TearDown() override
    {
        // A closed window is only scheduled for deletion, so flushDeletes must run after the
        // close. Without it, the next test's instance() could get back this window with its sort
        // column and widths.
        if (historyWindow *w = historyWindow::existing())
            w->close();
        flushDeletes();
        resetWindowState();
    }

    static QTreeWidget *list()
    {
        // Dereferences existing() without a check, so call it only while a window is open.
        return historyWindow::existing()->findChild<QTreeWidget *>("lbox_archive");
    }

    static QStringList column(int index)
    {
        // Reads the rows in the list's current order, so after a header click it gives the sorted
        // order rather than the capture order.
        QStringList texts;
        for (int row = 0; row < list()->topLevelItemCount(); ++row)
            texts << list()->topLevelItem(row)->text(index);
        return texts;
    }

    // A full ring: fifty readings a minute apart.
    static void storeFiftyReadings()
    {
        for (int i = 0; i < 50; ++i) {
            WeatherItem r = fixtureReading();
            // Minutes 0 to 49 of one hour, so the widest capture text is "2026-12-28 23:49:00".
            r.TimeStamp = at(2026, 12, 28, 23, i);
            storeInRing(r);
        }
    }

    static QStringList headingTexts()
    {
        QStringList texts;
        for (int c = 0; c < list()->columnCount(); ++c)
            texts << list()->headerItem()->text(c);
        return texts;
    }

    // Each heading shows whole, broken between words onto two or three lines where its column is
    // too narrow for one, and carries its full text as a tip too. Gives the most lines shown.
    static int everyHeadingWhole()
    {
        historyWindow *w = historyWindow::existing();
        const QStringList titles = historyWindow::headings();
        // Relies on the list being a CachedRowTree, which exposes the heading lines and font
        // actually drawn.
        auto *cached = static_cast<CachedRowTree *>(list());
        const QFontMetrics headingMetrics(cached->shownHeadingFont());
        int mostLines = 1;
        QStringList shownTexts;
        for (int c = 0; c < historyWindow::kColumns; ++c) {
            EXPECT_EQ(list()->headerItem()->toolTip(c), titles.at(c)) << c;
            const QStringList lines = cached->shownHeading(c);
            // Joining the shown lines with single spaces must give back the full title. That holds
            // only if lines break at spaces and no word is dropped or shortened.
            EXPECT_EQ(lines.join(' '), titles.at(c)) << c;
            EXPECT_LE(lines.size(), 3) << c;
            for (const QString &line : lines)
                EXPECT_LE(headingMetrics.horizontalAdvance(line), w->columnWidth(c) - 2) << c;
            // The tallest heading sets how tall the header must be, which the caller checks
            // against the line spacing.
            mostLines = qMax(mostLines, int(lines.size()));
            shownTexts << lines.join(' ');
        }
        // The two wind speeds and the two temperatures no longer read the same.
        EXPECT_EQ(QSet<QString>(shownTexts.begin(), shownTexts.end()).size(),
                  historyWindow::kColumns);
        // Not smaller than a heading needs: the font steps down only as far as the headings need.
        EXPECT_GE(cached->shownHeadingFont().pixelSize(), 8);
        return mostLines;
    }
};

TEST_F(HistoryWindowTest, DesignPlacesTheListAndCaptionAndTheListFollowsTheWindow)
{
    // The design content area is 734 by 555. Opening the window also flips the Window menu item to
    // its "Hide" text.
    historyWindow *w = historyWindow::instance();
    EXPECT_EQ(w->windowTitle(), "History");
    EXPECT_EQ(w->content()->size(), QSize(734, 555));
    EXPECT_TRUE(app().isOpen_historyWindow());
    EXPECT_EQ(WindowMenu::instance().text("menu_window_showHistory"), "Hide History");

    auto *caption = w->findChild<QLabel *>("StaticText1");
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(list(), nullptr);
    // The list fills the width from 3 pixels down to 531, and the caption sits 4 pixels below it
    // at 535.
    EXPECT_EQ(ControlPlacer::windowRect(list(), w->content()), QRect(0, 3, 734, 528));
    EXPECT_EQ(ControlPlacer::windowRect(caption, w->content()), QRect(0, 535, 352, 20));
    EXPECT_EQ(caption->text(), "Last 50 readings.");
    EXPECT_EQ(list()->columnCount(), 11);
    EXPECT_FALSE(list()->isHeaderHidden());
    EXPECT_EQ(list()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list()->header()->sectionResizeMode(0), QHeaderView::Interactive);

    // Locked to all four edges: the list grows with the window, the caption keeps its corner.
    w->resize(w->size() + QSize(100, 60));
    // 734 + 100 = 834 wide. The list grows to 528 + 60 = 588 high, and the caption moves to 535 +
    // 60 = 595 at its old size.
    ASSERT_TRUE(testsupport::waitUntil([w] { return w->content()->width() == 834; }));
    EXPECT_EQ(ControlPlacer::windowRect(list(), w->content()), QRect(0, 3, 834, 588));
    EXPECT_EQ(ControlPlacer::windowRect(caption, w->content()), QRect(0, 595, 352, 20));
    w->resize(w->size() - QSize(600, 500));
    // From 834 by 615, taking away 600 by 500 leaves 234 by 115, so the list is 588 - 500 = 88
    // high.
    ASSERT_TRUE(testsupport::waitUntil([w] { return w->content()->width() == 234; }));
    EXPECT_EQ(ControlPlacer::windowRect(list(), w->content()).size(), QSize(234, 88));
}

TEST_F(HistoryWindowTest, TheMenuBarTakesNoRoomFromTheDesignArea)
{
    // The installer must be set before instance() so the window is built with a menu bar. It is
    // cleared straight after so later windows get none.
    DisplayWindow::setMenuBarInstaller([](QMainWindow *window) {
        auto *bar = new QMenuBar(window);
        bar->addMenu(QStringLiteral("File"));
        window->setMenuBar(bar);
    });
    historyWindow *w = historyWindow::instance();
    DisplayWindow::setMenuBarInstaller(nullptr);
    ASSERT_NE(w->menuWidget(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The bar adds to the window's height, so the content and list keep their design sizes.
    EXPECT_EQ(w->content()->size(), QSize(734, 555));
    EXPECT_EQ(ControlPlacer::windowRect(list(), w->content()), QRect(0, 3, 734, 528));
}

TEST_F(HistoryWindowTest, BeforeAnyReadingTheListHasItsHeadingsAndNoRows)
{
    historyWindow::instance();
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(
        headingTexts(),
        QStringList({"Capture", "Inside Temp", "Inside Humidity", "Outside Temp",
                     "Outside Humidity", "Wind Speed", "Wind Speed (10min avg)", "Wind Direction",
                     "Rain Rate", "Barometric Pressure", "Barometric Trend"}));
}

struct RowCase
{
    // The name labels the generated test and is all PrintTo prints.
    const char *name;
    // Passed as both arguments to chooseUnits, so one case is either all metric or all US.
    bool metric;
    // May be null for cases that use the fixture reading unchanged.
    void (*change)(WeatherItem &);
    QStringList cells;
};

// gtest calls this to print a parameter, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.name;
}

class HistoryRowTexts : public ::testing::TestWithParam<RowCase>
{
};

// Worked by hand: 72 °F = 22.2 °C, -5 °F = -20.6 °C, 71.6 °F = 22.0 °C, 29.92 inHg x 33.8637526 =
// 1013.2035 mb (the Single's shortest text); 12 hundredths of an inch per hour is 0.12 whatever
// the rain unit.
TEST_P(HistoryRowTexts, CellsOfOneReading)
{
    const RowCase &c = GetParam();
    WeatherItem reading = fixtureReading();
    if (c.change)
        c.change(reading);
    // Unit choice is global app state, so it is set just before formatting the row.
    chooseUnits(c.metric, c.metric);
    EXPECT_EQ(historyWindow::rowTexts(reading, DisplayUnits::fromApp()), c.cells);
    // Put back to US even when the comparison fails, because an EXPECT does not leave the test
    // early.
    chooseUnits(false, false);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, HistoryRowTexts,
    ::testing::Values(RowCase{"Fahrenheit",
                              false,
                              nullptr,
                              {"2026-03-14 17:05:00", "72.0", "45", "-5.0", "85", "7", "5", "270",
                               "0.12", "29.92", "Falling Rapidly"}},
                      RowCase{"Metric",
                              true,
                              nullptr,
                              {"2026-03-14 17:05:00", "22.2", "45", "-20.6", "85", "7", "5", "270",
                               "0.12", "1013.2035", "Falling Rapidly"}},
                      RowCase{"TenthsKeptNotTruncated",
                              false,
                              [](WeatherItem &r) {
                                  r.Temp_Inside = 71.6f;
                                  // -0.04 °F is expected to show as "0.0", without a minus sign.
                                  r.Temp_Outside = -0.04f;
                                  r.BarometricTrend = 20;
                              },
                              {"2026-03-14 17:05:00", "71.6", "45", "0.0", "85", "7", "5", "270",
                               "0.12", "29.92", "Rising Slowly"}},
                      RowCase{"TenthsKeptInCelsius",
                              true,
                              [](WeatherItem &r) {
                                  r.Temp_Inside = 71.6f;
                                  // 32 °F is exactly 0 °C, and 71.6 °F is 22.0 °C.
                                  r.Temp_Outside = 32.0f;
                              },
                              {"2026-03-14 17:05:00", "22.0", "45", "0.0", "85", "7", "5", "270",
                               "0.12", "1013.2035", "Falling Rapidly"}},
                      RowCase{"MissingValuesAreEmptyUnknownTrend",
                              false,
                              [](WeatherItem &r) {
                                  // Each of these stored values is expected to show as an empty
                                  // cell, and trend 3 as "<unknown>".
                                  r.Temp_Outside = weatherMod::missingTemperature();
                                  r.Humidity_Outside = 0xFF;
                                  r.Wind_Speed = 0xFF;
                                  r.Wind_Speed_Avg = 0xFF;
                                  r.Wind_Direction = 0x7FFF;
                                  r.Rain_Rate = 0xFFFF;
                                  r.BarometricPressure = 0.0f;
                                  r.BarometricTrend = 3;
                              },
                              {"2026-03-14 17:05:00", "72.0", "45", "", "", "", "", "", "", "",
                               "<unknown>"}}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

TEST_F(HistoryWindowTest, ThreeReadingsGiveThreeRowsByCaptureTime)
{
    // Stored out of time order. Inside temperatures of 60 plus the minute (70, 65, 80) let the
    // test check that each row's other cells move with its capture time.
    for (int minute : {10, 5, 20}) {
        WeatherItem r = fixtureReading();
        r.TimeStamp = at(2026, 3, 14, 9, minute);
        r.Temp_Inside = 60.0f + static_cast<float>(minute);
        storeInRing(r);
    }
    // The window is opened only after the readings are stored, so the first fill alone must show
    // all three.
    historyWindow::instance();
    EXPECT_EQ(column(0),
              QStringList({"2026-03-14 09:05:00", "2026-03-14 09:10:00", "2026-03-14 09:20:00"}));
    EXPECT_EQ(column(1), QStringList({"65.0", "70.0", "80.0"}));
}

TEST_F(HistoryWindowTest, SixtyReadingsLeaveTheNewestFiftyInTimeOrderAfterTheRingWrapped)
{
    historyWindow *w = historyWindow::instance();
    for (int i = 0; i < 60; ++i) {
        WeatherItem r = fixtureReading();
        // i / 60 is always 0 here, so every reading falls in hour 10 and its minute is i.
        r.TimeStamp = at(2026, 3, 14, 10 + i / 60, i % 60);
        // Inside humidity tags each reading with its index, so column 2 shows which readings
        // survived the wrap.
        r.Humidity_Inside = i;
        storeInRing(r);
        w->refreshHistory();
    }
    // Slots 0 to 9 hold readings 50 to 59, slots 10 to 49 readings 10 to 49.
    ASSERT_EQ(list()->topLevelItemCount(), 50);
    QStringList expected;
    for (int i = 10; i < 60; ++i)
        expected << Str(i);
    EXPECT_EQ(column(2), expected);
    EXPECT_EQ(column(0).first(), "2026-03-14 10:10:00");
    EXPECT_EQ(column(0).last(), "2026-03-14 10:59:00");
}

// The list box's own click on a heading, so the sort goes through its event.
void clickHeading(QTreeWidget *list, int column)
{
    QHeaderView *header = list->header();
    // Aims at the middle of the section so the click cannot land on a resize edge.
    const QPoint inside(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    // Clicking the header's viewport sends a real mouse event, so the sort runs through the list's
    // own handler.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
}

TEST_F(HistoryWindowTest, ClickedNumericColumnSortsByValueAndStaysUntilTheWindowCloses)
{
    // One temperature is the missing marker, which shows as an empty cell.
    const float temps[] = {9.5f, 100.0f, -2.0f, weatherMod::missingTemperature(), 10.0f};
    int minute = 0;
    for (float t : temps) {
        WeatherItem r = fixtureReading();
        r.TimeStamp = at(2026, 3, 14, 8, minute++);
        r.Temp_Outside = t;
        storeInRing(r);
    }
    historyWindow *w = historyWindow::instance();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    clickHeading(list(), 3);
    EXPECT_EQ(w->ColumnToSort, 3);
    // As text, "10.0" and "100.0" would come before "9.5".
    const QStringList byValue({"", "-2.0", "9.5", "10.0", "100.0"});
    EXPECT_EQ(column(3), byValue);

    WeatherItem r = fixtureReading();
    // Captured before all the others, so by time it would come first. Its 50.0 landing between
    // 10.0 and 100.0 shows the value sort still holds after refreshHistory.
    r.TimeStamp = at(2026, 3, 14, 7, 0);
    r.Temp_Outside = 50.0f;
    storeInRing(r);
    w->refreshHistory();
    EXPECT_EQ(column(3), QStringList({"", "-2.0", "9.5", "10.0", "50.0", "100.0"}));

    w->close();
    flushDeletes();
    historyWindow::instance();
    // A new window starts sorted on column 0 again, with the earliest capture, 07:00, first.
    EXPECT_EQ(historyWindow::existing()->ColumnToSort, 0);
    EXPECT_EQ(column(0).first(), "2026-03-14 07:00:00");
}

TEST(HistoryCellOrder, NumbersByValueTextsByTextEmptyFirst)
{
    struct Case
    {
        int column;
        const char *left;
        const char *right;
        bool less;
    };
    const Case cases[] = {
        {1, "9.5", "10.0", true},
        {1, "-12.0", "-2.0", true},
        {2, "100", "45", false},
        {8, "0.12", "0.9", true},
        {9, "999.5", "1013.2035", true},
        {3, "", "-40.0", true},
        {3, "-40.0", "", false},
        {3, "", "", false},
        {0, "2026-03-14 09:59:00", "2026-03-14 10:00:00", true},
        {10, "Steady", "Falling Rapidly", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(historyWindow::cellLess(c.column, c.left, c.right), c.less)
            << c.column << " " << c.left << " < " << c.right;
    }
}

TEST_F(HistoryWindowTest, FileCloseClosesTheWindowAndTheMenuOffersItAgain)
{
    historyWindow *w = historyWindow::instance();
    // Returns true because the history window handles this command itself.
    EXPECT_TRUE(w->handleMenuCommand("FileClose"));
    EXPECT_FALSE(app().isOpen_historyWindow());
    EXPECT_EQ(WindowMenu::instance().text("menu_window_showHistory"), "Show History");
    EXPECT_EQ(historyWindow::existing(), nullptr);
}

TEST_F(HistoryWindowTest, ReadingsStoredByTheDecoderReachTheList)
{
    historyWindow *w = historyWindow::instance();
    WeatherSample sample;
    for (int i = 0; i < 60; ++i) {
        sample.insideTemp = 600 + i;
        // Each loop packet goes through the console decoder, which stores the reading in the ring,
        // just as a poll would.
        ASSERT_TRUE(weatherMod::parseWeatherPacket(consolepackets::loop(sample)));
    }
    w->refreshHistory();
    ASSERT_EQ(list()->topLevelItemCount(), 50);
    QStringList shown = column(1);
    // Row order follows capture times, so the texts are sorted before comparing. Each expected
    // value, 61.0 to 65.9, has two digits before the point, so numeric order is also text order.
    shown.sort();
    QStringList expected;
    for (int i = 10; i < 60; ++i)
        expected << Format((600 + i) / 10.0, "-##.0");
    EXPECT_EQ(shown, expected);
}

} // namespace

namespace {

TEST_F(HistoryWindowTest, FirstFillShowsTheWholeCaptureTimeAndSharesTheRestOfTheWidth)
{
    storeFiftyReadings();
    historyWindow *w = historyWindow::instance();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QFontMetrics metrics = list()->fontMetrics();
    // The capture column fits its widest text, and also what the list itself would size it to.
    EXPECT_GE(w->columnWidth(0), metrics.horizontalAdvance("2026-12-28 23:49:00"));
    EXPECT_GE(w->columnWidth(0), static_cast<QAbstractItemView *>(list())->sizeHintForColumn(0));

    // Every column shows within the list, without a horizontal scroll bar, the last one included.
    int right = 0;
    for (int c = 0; c < historyWindow::kColumns; ++c) {
        EXPECT_GT(w->columnWidth(c), 20) << c;
        right = list()->header()->sectionViewportPosition(c) + w->columnWidth(c);
    }
    // The last column starts at least 20 pixels inside the viewport and ends no more than 20 short
    // of its right edge, so no horizontal scroll bar is needed.
    EXPECT_LE(list()->header()->sectionViewportPosition(historyWindow::kColumns - 1),
              list()->viewport()->width() - 20);
    EXPECT_GE(right, list()->viewport()->width() - 20);
    // Columns 1 to 9 share the room equally. The capture and trend columns are left out of the
    // check.
    for (int c = 1; c < historyWindow::kColumns - 1; ++c)
        EXPECT_EQ(w->columnWidth(c), w->columnWidth(1)) << c;

    const int mostLines = everyHeadingWhole();
    // Where the headings fit at the header's own font, they keep it.
    EXPECT_EQ(static_cast<CachedRowTree *>(list())->shownHeadingFont(), list()->header()->font());
    // Column 6, "Wind Speed (10min avg)", is expected to need more than one line at the first
    // fill's widths.
    EXPECT_GT(static_cast<CachedRowTree *>(list())->shownHeading(6).size(), 1);
    EXPECT_EQ(static_cast<CachedRowTree *>(list())->shownHeading(0),
              QStringList{historyWindow::headings().at(0)});
    // The header is tall enough for the most lines, and the rows start below it.
    QHeaderView *header = list()->header();
    const QFontMetrics headingMetrics(static_cast<CachedRowTree *>(list())->shownHeadingFont());
    EXPECT_GE(header->height(), mostLines * headingMetrics.lineSpacing());
    EXPECT_GE(list()->viewport()->geometry().top(), header->geometry().bottom());
}

// At the design width every cell and heading shows whole in both unit systems: the trend's longest
// name and a millibar pressure with all its digits take the width they need, the numbers share the
// rest.
TEST_F(HistoryWindowTest, EveryCellShowsWholeAtTheDesignWidthInBothUnitSystems)
{
    const auto everyCellWhole = [] {
        historyWindow *w = historyWindow::existing();
        ASSERT_EQ(list()->topLevelItemCount(), 50);
        const QFontMetrics metrics = list()->fontMetrics();
        // The margin is counted on both sides: twice the style's focus frame margin plus one
        // pixel.
        const int margin = 2 * (list()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        for (int c = 0; c < historyWindow::kColumns; ++c) {
            int widest = 0;
            for (const QString &text : column(c))
                widest = qMax(widest, metrics.horizontalAdvance(text) + margin);
            EXPECT_GE(w->columnWidth(c), widest) << c;
        }
        // The narrower columns beside a millibar pressure still show every heading whole.
        everyHeadingWhole();
        const int last = historyWindow::kColumns - 1;
        EXPECT_LE(list()->header()->sectionViewportPosition(last) + w->columnWidth(last),
                  list()->viewport()->width());
    };
    // Opened in each unit system, and switched to millibars while open.
    for (const bool metric : {false, true, false}) {
        SCOPED_TRACE(metric ? "metric" : "US");
        if (historyWindow *open = historyWindow::existing())
            open->close();
        flushDeletes();
        chooseUnits(metric, metric);
        // Clears the stores so each pass holds exactly its own 50 readings.
        weatherMod::resetWeatherStores();
        for (int i = 0; i < 50; ++i) {
            WeatherItem r = fixtureReading();
            r.TimeStamp = at(2026, 12, 28, 23, i);
            // Outside temperatures run from -40 to -40 + 49 × 3.3 = 121.7, and pressures from 29.5
            // to 29.5 + 49 × 0.013 = 30.137.
            r.Temp_Outside = -40.0f + static_cast<float>(i) * 3.3f;
            r.BarometricPressure = 29.5f + static_cast<float>(i) * 0.013f;
            r.Rain_Rate = 1234;
            r.Wind_Direction = 359;
            storeInRing(r);
        }
        historyWindow *w = historyWindow::instance();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        everyCellWhole();
    }
    SCOPED_TRACE("switched to metric");
    chooseUnits(true, true);
    // The window is still the last US one, so this refresh must rewrite its cells in metric units
    // and widen the columns to fit them.
    historyWindow::existing()->refreshHistory();
    everyCellWhole();
}

TEST_F(HistoryWindowTest, TheUsersColumnWidthsHoldAcrossRefreshes)
{
    historyWindow *w = historyWindow::instance();
    storeInRing(fixtureReading());
    w->refreshHistory();
    // Sections resized directly stand in for the user's choice of widths.
    list()->header()->resizeSection(0, 77);
    list()->header()->resizeSection(9, 211);
    for (int i = 0; i < 3; ++i) {
        WeatherItem r = fixtureReading();
        r.TimeStamp = at(2026, 3, 15, 8, i);
        storeInRing(r);
        w->refreshHistory();
    }
    EXPECT_EQ(w->columnWidth(0), 77);
    EXPECT_EQ(w->columnWidth(9), 211);
    // One reading plus three more gives four rows.
    EXPECT_EQ(list()->topLevelItemCount(), 4);
}

// The user's drag of a column's right edge in the heading.
void dragColumnEdge(QTreeWidget *list, int column, int by)
{
    QHeaderView *header = list->header();
    // The last pixel of the section is its right edge, which the header treats as a resize handle.
    const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                      header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    // Moves in two steps before the release so the header sees a drag rather than a click.
    QTest::mouseMove(header->viewport(), edge + QPoint(by / 2, 0));
    QTest::mouseMove(header->viewport(), edge + QPoint(by, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(by, 0));
}

TEST_F(HistoryWindowTest, AResizedWindowSharesItsWidthAgainUntilTheUserDragsAColumn)
{
    storeFiftyReadings();
    historyWindow *w = historyWindow::instance();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const int capture = w->columnWidth(0);
    const int shared = w->columnWidth(1);

    const auto sharedOut = [w] {
        for (int c = 2; c < historyWindow::kColumns - 1; ++c)
            EXPECT_EQ(w->columnWidth(c), w->columnWidth(1)) << c;
        const int last = historyWindow::kColumns - 1;
        const int right = list()->header()->sectionViewportPosition(last) + w->columnWidth(last);
        EXPECT_GE(right, list()->viewport()->width() - 20);
        EXPECT_LE(list()->header()->sectionViewportPosition(last),
                  list()->viewport()->width() - 20);
    };

    // Wider, as when maximised: the capture column keeps its content's width, the others share
    // the new room.
    w->resize(w->size() + QSize(400, 0));
    // 734 + 400 = 1134.
    ASSERT_TRUE(testsupport::waitUntil([w] { return w->content()->width() == 1134; }));
    EXPECT_EQ(w->columnWidth(0), capture);
    // The 400 new pixels go to the ten shared columns, 40 each at least, less 1 for rounding.
    EXPECT_GE(w->columnWidth(1), shared + 400 / 10 - 1);
    sharedOut();
    // Narrower again: back to the first fill's widths.
    w->resize(w->size() - QSize(400, 0));
    ASSERT_TRUE(testsupport::waitUntil([w] { return w->content()->width() == 734; }));
    EXPECT_EQ(w->columnWidth(0), capture);
    EXPECT_EQ(w->columnWidth(1), shared);
    sharedOut();

    // Once the user has dragged a column, every width holds whatever the window does.
    dragColumnEdge(list(), 3, 60);
    const int dragged = w->columnWidth(3);
    ASSERT_GE(dragged, shared + 50);
    w->resize(w->size() + QSize(500, 0));
    ASSERT_TRUE(testsupport::waitUntil([w] { return w->content()->width() == 1234; }));
    // A new reading and a refresh must not bring back width sharing either.
    storeInRing(fixtureReading());
    w->refreshHistory();
    EXPECT_EQ(w->columnWidth(0), capture);
    EXPECT_EQ(w->columnWidth(1), shared);
    EXPECT_EQ(w->columnWidth(3), dragged);
}

TEST_F(HistoryWindowTest, UnchangedReadingsKeepTheirRowsAndAChangeOfUnitsRewritesThem)
{
    historyWindow *w = historyWindow::instance();
    storeInRing(fixtureReading());
    WeatherItem later = fixtureReading();
    later.TimeStamp = at(2026, 3, 14, 17, 6);
    storeInRing(later);
    w->refreshHistory();
    ASSERT_EQ(list()->topLevelItemCount(), 2);
    // The row pointer is kept so the test can check that the same item object survives an
    // unchanged refresh.
    QTreeWidgetItem *first = list()->topLevelItem(0);
    first->setSelected(true);
    w->refreshHistory();
    // Same item and still selected, so an unchanged reading's row is left in place rather than
    // rebuilt.
    EXPECT_EQ(list()->topLevelItem(0), first);
    EXPECT_TRUE(first->isSelected());

    chooseUnits(true, true);
    w->refreshHistory();
    // Both readings are 72 °F, which is 22.2 °C.
    EXPECT_EQ(column(1), QStringList({"22.2", "22.2"}));
    weatherMod::resetWeatherStores();
    // With the stores emptied, a refresh removes every row.
    w->refreshHistory();
    EXPECT_EQ(list()->topLevelItemCount(), 0);
}

} // namespace

namespace {

// The regions each watched widget is painted with.
class PaintRecorder : public QObject
{
public:
    // The union of every paint region each watched object received.
    QHash<QObject *, QRegion> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted[watched] += static_cast<QPaintEvent *>(event)->region();
        // Returning false lets each paint go on to its widget.
        return false;
    }
};

} // namespace

// Activating or deactivating the window redraws the list, nearly the whole window: the whole
// window is drawn with it, so that the display takes it from the window's image without a copy.
TEST_F(HistoryWindowTest, AnActivationChangeDrawsTheWholeWindow)
{
    historyWindow *w = historyWindow::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    auto *caption = w->findChild<QLabel *>("StaticText1");
    ASSERT_NE(caption, nullptr);
    // Paints already queued from showing the window are handled here, before the recorder is
    // installed, so they do not count.
    QCoreApplication::processEvents();

    PaintRecorder recorder;
    caption->installEventFilter(&recorder);
    w->content()->installEventFilter(&recorder);
    // The event is sent straight to the window, so no real focus change is needed.
    QEvent change(QEvent::ActivationChange);
    QCoreApplication::sendEvent(w, &change);
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.painted.contains(caption); }));
    // The caption is repainted whole, not just the part that changed.
    EXPECT_EQ(recorder.painted.value(caption), QRegion(caption->rect()));
    // The list is opaque: its parent is drawn everywhere else.
    EXPECT_EQ(recorder.painted.value(w->content()) + list()->geometry(),
              QRegion(w->content()->rect()));
}
