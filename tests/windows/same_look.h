#pragma once

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace windowtest {

// Two widgets drawn alike, pixel for pixel; the first difference is named when they are not.
inline ::testing::AssertionResult sameLook(QWidget *a, QWidget *b)
{
    const QImage x = a->grab().toImage();
    const QImage y = b->grab().toImage();
    if (x.size() != y.size())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if (x.pixel(col, row) != y.pixel(col, row))
                return ::testing::AssertionFailure() << "first difference at " << col << "," << row;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace windowtest
