#include "control_placer.h"
#include "reading_labels.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace {

using namespace windowtest;
using W = WeatherItem;

class ReadingLabelsTest : public ::testing::Test
{
protected:
    void SetUp() override { resetWindowState(); }
    void TearDown() override { resetWindowState(); }

    QLabel *named(const char *name) const
    {
        auto *label = m_root.findChild<QLabel *>(QString::fromLatin1(name));
        EXPECT_NE(label, nullptr) << name;
        return label;
    }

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
    EXPECT_EQ(m_root.findChildren<QLabel *>().size(), 7);
    EXPECT_EQ(labels.label("lbl_trend"), named("lbl_trend"));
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
    EXPECT_EQ(rate->width(),
              rate->fontMetrics().horizontalAdvance(rate->text()) + rate->contentsMargins().left()
                  + rate->contentsMargins().right() + 2 * rate->margin());
    EXPECT_EQ(named("lbl_temp")->width(), 60);
    EXPECT_EQ(m_root.width(), 200 + rate->width() - 30);

    labels.clear();
    for (const char *name : {"lbl_temp", "lbl_trend", "lbl_hidden", "lbl_rate"})
        EXPECT_EQ(named(name)->text(), "") << name;
    EXPECT_EQ(named("cap_temp")->text(), "Temperature:");
}

} // namespace
