#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests drive fibers and timers, so an event loop object must exist before the first test runs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
