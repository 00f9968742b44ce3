// main() of widget test programs: an offscreen QApplication and per-test isolation.
#include <QApplication>
#include <gtest/gtest.h>

#include "session/LostInputCheck.h"

namespace cvtest { void installIsolation(); }

int main(int argc, char **argv)
{
    qputenv("CORVANE_NONINTERACTIVE", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    cvtest::installIsolation();
    // Every window test fails when a window overwrites the PKG view's typed
    // text or drops the header pages' edits that no route placed first.
    session::lostInputCheck() = [](const QString &what) {
        ADD_FAILURE() << "input lost: " << what.toStdString();
    };
    return RUN_ALL_TESTS();
}
