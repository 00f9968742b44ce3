// main() of core test programs: a QCoreApplication and per-test isolation.
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace cvtest { void installIsolation(); }

int main(int argc, char **argv)
{
    qputenv("CORVANE_NONINTERACTIVE", "1");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    cvtest::installIsolation();
    return RUN_ALL_TESTS();
}
