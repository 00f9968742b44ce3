// The design's faces from fonts-wine, registered for the program.
#include "platform/ui/DesignFonts.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>

TEST(DesignFonts, TahomaAndMsSansSerifResolveToThemselvesOnceRegistered)
{
    if (!QFileInfo(kDesignFontFolder + "/tahoma.ttf").isFile())
        GTEST_SKIP() << "fonts-wine is not installed";
    const QStringList families = registerDesignFonts();
    EXPECT_TRUE(families.contains("Tahoma"));
    EXPECT_TRUE(families.contains("MS Sans Serif"));
    // Once more: nothing is added twice.
    EXPECT_EQ(registerDesignFonts(), families);

    // A window's font now is the design face itself, not a wider stand-in.
    for (const char *family : {"Tahoma", "MS Sans Serif"}) {
        QFont f(family, 8);
        EXPECT_EQ(QFontInfo(f).family(), family);
    }
    QFont bold("Tahoma", 8);
    bold.setBold(true);
    EXPECT_TRUE(QFontInfo(bold).bold());
    EXPECT_EQ(QFontInfo(bold).family(), "Tahoma");
}

TEST(DesignFonts, AFolderWithoutTheFacesRegistersNothing)
{
    const QString empty = cvtest::testDir() + "/no fonts";
    QDir().mkpath(empty);
    // A file of the right name that is no font is skipped too.
    ASSERT_TRUE(cvtest::writeFile(empty + "/tahoma.ttf", "not a font"));
    EXPECT_EQ(registerDesignFonts(empty), QStringList());
    EXPECT_EQ(registerDesignFonts(cvtest::testDir() + "/missing"), QStringList());
}
