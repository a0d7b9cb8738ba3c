#include "layout_font.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QtTest/QTest>

#include <cstdlib>

namespace {

// The test main applies the program's font, as the program does at start; these tests run once
// with the machine's fonts and once more with another default sans (CIRRULON_DEFAULT_SANS names
// it then).
TEST(LayoutFontTest, WindowsUseTheLayoutsSansWhateverTheDefaultSans)
{
    const QString layoutSans = layoutFont::families().constFirst();
    if (const char *expected = std::getenv("CIRRULON_DEFAULT_SANS")) {
        QFont machineSans(QStringLiteral("Sans Serif"));
        machineSans.setStyleHint(QFont::SansSerif);
        // The family may carry its foundry: "Nimbus Sans [urw]".
        ASSERT_TRUE(QFontInfo(machineSans).family().startsWith(QString::fromUtf8(expected)))
            << "the fontconfig file did not change the default sans: "
            << QFontInfo(machineSans).family().toStdString();
    }
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), layoutSans);
    QLabel label(QStringLiteral("Outside Temp"));
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    EXPECT_EQ(QFontInfo(label.font()).family(), layoutSans);
    QFont bold = label.font();
    bold.setBold(true);
    bold.setPixelSize(15);
    EXPECT_EQ(QFontInfo(bold).family(), layoutSans);
}

} // namespace
