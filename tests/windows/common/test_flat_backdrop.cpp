/*
 * Checks ControlPlacer::ownBackdrops, which lets value labels paint their own background. Panel
 * builds the same window twice, once with owning labels and once with the default transparent ones
 * that serve as the reference look. It places four labels over different things beneath them. The
 * first test checks which of them become opaque; the second applies the same changes to both
 * panels in turn and compares whole windows after each one.
 */
#include "control_placer.h"
#include "same_look.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>

#include <functional>
#include <memory>

namespace {

// A box with four value labels: one over the box's flat inside, one reaching over the box's
// frame, one over a caption's text, and one reaching over a button.
struct Panel
{
    // Panel owns its top-level window, so it is destroyed together with the panel.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel *flat = nullptr;
    QLabel *overFrame = nullptr;
    QLabel *overText = nullptr;
    QLabel *overButton = nullptr;

    explicit Panel(bool ownBackdrops)
    {
        window->resize(260, 160);
        ControlPlacer p(window.get());
        QGroupBox *box = p.groupBox(window.get(), "box", "Outside", 10, 5, 200, 140, 12);
        p.label(box, "caption", "Temperature:", 20, 35, 100, 20);
        // At 102 to 192 across and 80 to 100 down, it lies well inside the 200 by 140 box.
        flat = p.label(box, "flat", "50.0 F", 102, 80, 90, 20);
        // It runs to 250 across and 140 down in box coordinates, past the box's 200 width and onto
        // its edge.
        overFrame = p.label(box, "overFrame", "85%", 150, 120, 100, 20);
        // It starts at 60, inside the caption's 20 to 120 span, so it covers part of the caption's
        // text.
        overText = p.label(box, "overText", "Rising", 60, 35, 90, 20);
        p.button(window.get(), "button", "Refresh", 215, 20, 40, 20);
        // In window coordinates it covers 200 to 250 across and 25 to 45 down, overlapping the
        // button at 215 to 255 and 20 to 40.
        overButton = p.label(window.get(), "overButton", "17:05", 200, 25, 50, 20);
        if (ownBackdrops) {
            ControlPlacer::ownBackdrops(
                std::initializer_list<QLabel *>{flat, overFrame, overText, overButton});
        }
        window->show();
        settle();
    }

    // Runs the event loop three times, so paints posted by earlier changes are done before a grab
    // compares pixels.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
};

} // namespace

TEST(FlatBackdrop, OnlyALabelOverAControlThatChangesStaysTransparent)
{
    Panel panel(true);
    EXPECT_TRUE(panel.flat->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(panel.overFrame->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(panel.overText->testAttribute(Qt::WA_OpaquePaintEvent));
    // The button under it is disabled and enabled again in the next test, so this label must keep
    // showing it.
    EXPECT_FALSE(panel.overButton->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST(FlatBackdrop, LooksLikeTransparentLabelsThroughNewTextsAndMoves)
{
    Panel plain(false);
    Panel owning(true);
    const struct
    {
        const char *name;
        std::function<void(Panel &)> change;
    } steps[] = {
        {"first paint", [](Panel &) {}},
        {"new texts",
         [](Panel &p) {
             p.flat->setText("-12.5 F");
             p.overFrame->setText("7%");
             p.overText->setText("Falling Rapidly");
             p.overButton->setText("17:06");
             // Disabling the button changes what lies under overButton, which only a transparent
             // label shows.
             p.window->findChild<QWidget *>("button")->setEnabled(false);
         }},
        {"the first texts back",
         [](Panel &p) {
             p.flat->setText("50.0 F");
             p.overText->setText("Rising");
         }},
        {"emptied, the button enabled again",
         [](Panel &p) {
             // An empty label must still show the right background where its text was.
             p.flat->clear();
             p.window->findChild<QWidget *>("button")->setEnabled(true);
         }},
        {"moved over the frame", [](Panel &p) { p.flat->move(150, 60); }},
        {"a text again after the move", [](Panel &p) { p.flat->setText("101.9 F"); }},
        {"moved back inside and widened",
         [](Panel &p) {
             // Back over the box's flat inside, which the last check expects to make the label
             // opaque again.
             p.flat->move(102, 80);
             p.flat->resize(60, 20);
         }},
        {"hidden and shown again",
         [](Panel &p) {
             // Hiding and showing must neither lose the label's background choice nor leave old
             // pixels behind.
             p.flat->hide();
             p.flat->show();
             p.flat->setText("0.0 F");
         }},
    };
    for (const auto &step : steps) {
        step.change(plain);
        step.change(owning);
        Panel::settle();
        EXPECT_TRUE(windowtest::sameLook(plain.window.get(), owning.window.get())) << step.name;
    }
    // Back inside the box's flat part, the label paints its own background again.
    EXPECT_TRUE(owning.flat->testAttribute(Qt::WA_OpaquePaintEvent));
}
