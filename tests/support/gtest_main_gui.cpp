/*
 * Starts the widget tests with a QApplication and the layout font already applied.
 */
#include "layout_font.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    layoutFont::apply();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
