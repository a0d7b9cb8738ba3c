#pragma once

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace windowtest {

// Two pictures alike, pixel for pixel; the first difference is named when they are not.
inline ::testing::AssertionResult sameImage(const QImage &x, const QImage &y)
{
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

// Two widgets drawn alike, pixel for pixel.
inline ::testing::AssertionResult sameLook(QWidget *a, QWidget *b)
{
    return sameImage(a->grab().toImage(), b->grab().toImage());
}

} // namespace windowtest
