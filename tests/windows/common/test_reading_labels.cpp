/*
 * Builds boxes of caption and value labels from LabelBox tables through ReadingLabels and
 * RecordLabels, then checks each label's parent, place, visibility, pixel size and text. One
 * ControlPlacer made on the fixture's root goes to every addBox call. Rows are given in window
 * coordinates whether they land on a box, on the root or on a holding box. show takes a record
 * with ShownWith::fromApp() and fills each value through its row's recipe in the units chooseUnits
 * set. clear empties the values but leaves the captions.
 */
#include "control_placer.h"
#include "high_low_item.h"
#include "reading_labels.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace {

using namespace windowtest;
using W = WeatherItem;

// Each test builds its labels under m_root, so findChild by object name reaches every caption and
// value a table made.
class ReadingLabelsTest : public ::testing::Test
{
protected:
    // resetWindowState runs on both sides of every test, so each test starts from the same shared
    // window state whatever ran before it, and leaves it that way.
    void SetUp() override { resetWindowState(); }
    void TearDown() override { resetWindowState(); }

    // A missing name records a failure that names it and then returns null, so a caller that goes
    // on must check the result first, as the expected-rows loop does with ASSERT_NE.
    QLabel *named(const char *name) const
    {
        auto *label = m_root.findChild<QLabel *>(QString::fromLatin1(name));
        EXPECT_NE(label, nullptr) << name;
        return label;
    }

    // Parent of every box and label the tests add, so Qt deletes them all with the fixture.
    QWidget m_root;
};

// A box at 10,10 and one on the window itself: rows of every look.
const LabelBox kBox = {
    "box",
    "Box",
    {10, 10, 200, 100},
    {
        {"cap_temp", "Temperature:", 20, 30, 80, 20, "lbl_temp", 100, 30, 60, 20,
         readingRecipes::temperature(&W::Temp_Outside)},
        {nullptr, nullptr, 0, 0, 0, 0, "lbl_trend", 100, 50, 60, 20,
         readingRecipes::barometricTrend(&W::BarometricTrend), kValue12},
        {"cap_hidden", "Storm:", 20, 70, 80, 20, "lbl_hidden", 100, 70, 60, 20,
         readingRecipes::rain(&W::Rain_Storm), kHidden | kCaption12},
    },
};

// With no box name, caption or rectangle, its row goes straight on the window, and kFitsText lets
// the value widen to its text.
const LabelBox kLoose = {
    nullptr,
    nullptr,
    {},
    {
        {"cap_rate", "Rate:", 0, 120, 40, 20, "lbl_rate", 40, 120, 30, 20,
         readingRecipes::rainRate(&W::Rain_Rate), kFitsText},
    },
};

TEST_F(ReadingLabelsTest, RowsMakeNamedLabelsAtTheirDesignPlaces)
{
    ControlPlacer p(&m_root);
    ReadingLabels labels(&m_root, ControlPlacer::kSystemSize);
    // addBox returns the group box it made for a named table, and the window itself for a table
    // without one.
    QWidget *box = labels.addBox(p, kBox);
    EXPECT_EQ(box, m_root.findChild<QGroupBox *>("box"));
    EXPECT_EQ(labels.addBox(p, kLoose), &m_root);

    struct Expected
    {
        const char *name;
        QRect place;
        QWidget *parent;
        bool hidden;
        int pixelSize; // -1: the system's size
    };
    // Seven labels in all: the trend row has a null caption name and text, so it makes only its
    // value. kHidden hides both labels of its row, while kCaption12 and kValue12 set 12 pixels on
    // just the caption or just the value.
    const Expected expected[] = {
        {"cap_temp", {20, 30, 80, 20}, box, false, -1},
        {"lbl_temp", {100, 30, 60, 20}, box, false, -1},
        {"lbl_trend", {100, 50, 60, 20}, box, false, 12},
        {"cap_hidden", {20, 70, 80, 20}, box, true, 12},
        {"lbl_hidden", {100, 70, 60, 20}, box, true, -1},
        {"cap_rate", {0, 120, 40, 20}, &m_root, false, -1},
        {"lbl_rate", {40, 120, 30, 20}, &m_root, false, -1},
    };
    for (const Expected &e : expected) {
        QLabel *label = named(e.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget(), e.parent) << e.name;
        EXPECT_EQ(ControlPlacer::windowRect(label, &m_root), e.place) << e.name;
        EXPECT_EQ(label->isHidden(), e.hidden) << e.name;
        EXPECT_EQ(label->font().pixelSize(), e.pixelSize) << e.name;
    }
    EXPECT_EQ(named("cap_temp")->text(), "Temperature:");
    // A value shows its own name until it is emptied.
    EXPECT_EQ(named("lbl_temp")->text(), "lbl_temp");
    // A count of seven confirms the captionless row added no label of its own.
    EXPECT_EQ(m_root.findChildren<QLabel *>().size(), 7);
    EXPECT_EQ(labels.label("lbl_trend"), named("lbl_trend"));
    // label() finds value labels only; a caption's name gives null.
    EXPECT_EQ(labels.label("cap_temp"), nullptr);
}

TEST_F(ReadingLabelsTest, ShowFillsEveryValueFromItsRecipeAndClearEmptiesThem)
{
    ControlPlacer p(&m_root);
    ReadingLabels labels(&m_root, ControlPlacer::kSystemSize);
    labels.addBox(p, kBox);
    labels.addBox(p, kLoose);
    m_root.setFixedWidth(200);

    W r;
    r.Temp_Outside = 50.0f;
    r.BarometricTrend = 236;
    r.Rain_Storm = 31;
    r.Rain_Rate = 1234;
    // The same record is shown in both unit systems: 50 °F is 10.0 °C, a storm of 31 reads 0.31 in
    // and 0.31 × 25.4 = 7.874 mm, and a rate of 1234 reads 12.34 in/hr and 12.34 × 25.4 = 313.436
    // mm/hr.
    for (bool metric : {false, true}) {
        chooseUnits(metric, metric);
        labels.show(r, ShownWith::fromApp());
        EXPECT_EQ(named("lbl_temp")->text(), metric ? u"10.0 \u00BAC"_qs : u"50.0 \u00BAF"_qs);
        EXPECT_EQ(named("lbl_trend")->text(), "Falling Slowly");
        // A hidden value is still written.
        EXPECT_EQ(named("lbl_hidden")->text(), metric ? "7.874 mm" : "0.31 in");
        EXPECT_EQ(named("lbl_rate")->text(), metric ? "313.436 mm/hr" : "12.34 in/hr");
    }
    // Only the fitted row grows to its text; the others keep their design width.
    QLabel *rate = named("lbl_rate");
    EXPECT_GT(rate->width(), 30);
    // The fitted width is the text's horizontal advance, plus the left and right contents margins,
    // plus the label's own margin on each side.
    EXPECT_EQ(rate->width(),
              rate->fontMetrics().horizontalAdvance(rate->text()) + rate->contentsMargins().left()
                  + rate->contentsMargins().right() + 2 * rate->margin());
    EXPECT_EQ(named("lbl_temp")->width(), 60);
    // The root, fixed at 200, widens by just what lbl_rate gained over its design width of 30.
    EXPECT_EQ(m_root.width(), 200 + rate->width() - 30);

    labels.clear();
    for (const char *name : {"lbl_temp", "lbl_trend", "lbl_hidden", "lbl_rate"})
        EXPECT_EQ(named(name)->text(), "") << name;
    EXPECT_EQ(named("cap_temp")->text(), "Temperature:");
}

// A box that another holds, as the highs-and-lows window's periods sit in its sides, for a
// highs-and-lows record.
const LabelBoxOf<HighLowItem> kHeld = {
    "held",
    "Held",
    {20, 20, 100, 60},
    {
        {"cap_high", "High:", 25, 40, 40, 20, "lbl_high", 70, 40, 100, 20,
         readingRecipes::temperature(&HighLowItem::Temp_Outside_Day_High), kBesideBox},
        {nullptr, nullptr, 0, 0, 0, 0, "lbl_high_time", 70, 60, 40, 20,
         readingRecipes::timeOfDay(&HighLowItem::Temp_Outside_Day_High_Time)},
    },
};

TEST_F(ReadingLabelsTest, AHeldBoxPlacesItsValuesInItOrBesideIt)
{
    ControlPlacer p(&m_root);
    QGroupBox *holder = p.groupBox(&m_root, "holder", "Holder", 10, 10, 200, 100);
    // The 12 is the pixel size the rows' labels take, as cap_high shows, while the box's own
    // caption keeps kSystemSize.
    RecordLabels<HighLowItem> labels(&m_root, 12, ControlPlacer::kSystemSize);
    QWidget *box = labels.addBox(p, kHeld, holder);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), holder);
    // Design places stay in window coordinates even though the box sits inside holder, which is
    // itself placed at 10,10.
    EXPECT_EQ(ControlPlacer::windowRect(box, &m_root), QRect(20, 20, 100, 60));
    // The box's caption keeps the system's size while its labels take the table's.
    EXPECT_EQ(box->font().pixelSize(), holder->font().pixelSize());
    EXPECT_EQ(named("cap_high")->parentWidget(), box);
    EXPECT_EQ(named("cap_high")->font().pixelSize(), 12);
    // A value beside the box sits on the holder, at its design place all the same.
    EXPECT_EQ(named("lbl_high")->parentWidget(), holder);
    EXPECT_EQ(ControlPlacer::windowRect(named("lbl_high"), &m_root), QRect(70, 40, 100, 20));
    EXPECT_EQ(named("lbl_high_time")->parentWidget(), box);
    EXPECT_EQ(labels.label("lbl_high"), named("lbl_high"));

    // Only the high is set. The time field keeps the record's default, which timeOfDay writes as
    // an empty string.
    HighLowItem record;
    record.Temp_Outside_Day_High = 50.0f;
    chooseUnits(false, false);
    labels.show(record, ShownWith::fromApp());
    EXPECT_EQ(named("lbl_high")->text(), u"50.0 \u00BAF"_qs);
    // A moment the record lacks shows nothing.
    EXPECT_EQ(named("lbl_high_time")->text(), "");
    labels.clear();
    EXPECT_EQ(named("lbl_high")->text(), "");
}

} // namespace
