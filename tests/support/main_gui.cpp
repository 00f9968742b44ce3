// main() of widget test programs: an offscreen QApplication and per-test isolation.
#include <QApplication>
#include <gtest/gtest.h>

namespace cvtest { void installIsolation(); }

int main(int argc, char **argv)
{
    qputenv("CORVANE_NONINTERACTIVE", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    cvtest::installIsolation();
    return RUN_ALL_TESTS();
}
