/*
 * Checks what changes when the user switches between the two platforms. The effects on the main
 * window are worked out as a plain plan from the old and new platform and the open header page, so
 * they can be tested without a window. Apart from that, the files of the build tool are deleted by
 * name and the product line is rewritten for the new platform.
 */
#include "header/PlatformSwitch.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

TEST(PlatformSwitch, OkDecidesWhatTheMainWindowChanges)
{
    const struct {
        int chosen, current;
        // The header window closes only if it is shown, the platform really changes and its
        // caption is one of the pages tied to the platform. From 0 to 1 "Package Info" closes,
        // while "Configurations" stays open.
        bool form2Shown;
        QString caption;
        bool changing, closeHeader;
    } cases[] = {
        {1, 0, true, u"Package Info"_s, true, true},
        {0, 1, true, u"Vendor and Logo"_s, true, true},
        {1, 0, true, u"Vendor / Logo (Series60 3rd edition only)"_s, true, true},
        {1, 0, true, u"Configurations"_s, true, false}, // another face stays open
        {1, 0, false, u"Prerequisites"_s, true, false},
        {1, 1, true, u"Package Name"_s, false, false},  // no change: nothing closes
        {0, 0, false, {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        const PlatformPlan p = planPlatformOk(c.chosen, c.current, c.form2Shown, c.caption);
        EXPECT_EQ(p.targetPlatform, c.chosen);
        EXPECT_EQ(p.changing, c.changing);
        EXPECT_EQ(p.closeHeader, c.closeHeader);
        EXPECT_EQ(p.closeHeaderMessage,
                  c.closeHeader ? c.caption + u" window need to be closed due to platform change"_s : QString());
        // Filling in again follows the change of platform, whereas the two flags below are set on
        // every OK, even when the platform stays the same.
        EXPECT_EQ(p.autoFill, c.changing);
        EXPECT_TRUE(p.resetExtractableCount && p.layOut);
        EXPECT_EQ(p.platformCaption, c.chosen ? u"        Series60 3rd Edition"_s : u"    Series60 1st and 2nd Edition"_s);
        // Extracting is offered for platform 0 alone, so the menus and the hidden button must
        // always agree.
        EXPECT_EQ(p.extractMenusEnabled, c.chosen == 0);
        EXPECT_EQ(p.hideExtractButton, c.chosen == 1);
    }
    // UpdateInfo: the same effects, nothing else.
    const PlatformPlan u = planUpdateInfo(1);
    EXPECT_EQ(u.platformCaption, u"        Series60 3rd Edition"_s);
    EXPECT_FALSE(u.extractMenusEnabled);
    EXPECT_TRUE(u.hideExtractButton);
    EXPECT_FALSE(u.closeHeader || u.autoFill || u.resetExtractableCount || u.layOut);
    EXPECT_TRUE(u.setsExtractControls);
    // A previewed package that offers its files keeps its extract controls.
    EXPECT_FALSE(planUpdateInfo(1, true).setsExtractControls);
    EXPECT_TRUE(planPlatformOk(1, 0, false, QString()).setsExtractControls);
}

TEST(PlatformSwitch, ToolAndWorkFilesAreDeletedWhenPresent)
{
    // The slash at the end is needed, as the file names are appended directly to the folder.
    const QString folder = cvtest::testDir() + u"/bin/"_s;
    QDir().mkpath(folder);
    // "makesis.exe" and "other.tmp" are there to survive: deletion goes by exact name, not by a
    // common beginning or ending.
    for (const char *name : {"makesis", "makesis.exe", "pi.tmp", "ci.tmp", "other.tmp"}) {
        QFile f(folder + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(makesisToolPath(folder), folder + u"makesis"_s);
    deleteMakesisTool(folder);
    deleteMakesisTool(folder); // missing: no error
    deleteWorkFiles(folder);
    EXPECT_FALSE(QFile::exists(folder + u"makesis"_s));
    EXPECT_FALSE(QFile::exists(folder + u"pi.tmp"_s));
    EXPECT_FALSE(QFile::exists(folder + u"ci.tmp"_s));
    EXPECT_TRUE(QFile::exists(folder + u"makesis.exe"_s));
    EXPECT_TRUE(QFile::exists(folder + u"other.tmp"_s));
    deleteMakesisTool({}); // no tool folder: nothing happens
}

// A product line goes over in the new platform's brackets; one that names
// only the old platform's default product becomes the new one's default.
TEST(PlatformSwitch, ProductLineForTheOtherPlatform)
{
    // The UID is swapped only when it is the old platform's default in either letter case, the
    // three numbers are 0 and every name is "Series60ProductID". So (0x101F6F88),0,0,0 becomes
    // [0x101F7961],0,0,0, but with 1,0,0 only the brackets change. Blanks around and inside the
    // line are kept.
    const struct { const char *line; int platform; const char *expected; } rows[] = {
        {"(0x101F6F88),0,0,0,{\"Series60ProductID\"}", 1, "[0x101F7961],0,0,0,{\"Series60ProductID\"}"},
        {" (0x101f6f88),0,0,0,{\"Series60ProductID\", \"Series60ProductID\"}   ", 1,
         " [0x101F7961],0,0,0,{\"Series60ProductID\", \"Series60ProductID\"}   "},
        {"[0x101F7961],0,0,0,{\"Series60ProductID\"}", 0, "(0x101F6F88),0,0,0,{\"Series60ProductID\"}"},
        // The user's own choices keep their UID.
        {"(0x101F6F88),1,0,0,{\"Series60ProductID\"}", 1, "[0x101F6F88],1,0,0,{\"Series60ProductID\"}"},
        {"(0x101F6F88),0,0,0,{\"Nokia7650ProductID\"}", 1, "[0x101F6F88],0,0,0,{\"Nokia7650ProductID\"}"},
        {"[0x200005FB],0,0,0,{\"NokiaN73ProductID\"}", 0, "(0x200005FB),0,0,0,{\"NokiaN73ProductID\"}"},
        // The same platform's default stays as it is.
        {"(0x101F6F88),0,0,0,{\"Series60ProductID\"}", 0, "(0x101F6F88),0,0,0,{\"Series60ProductID\"}"},
        {"", 1, ""},
    };
    for (const auto &r : rows)
        EXPECT_EQ(productLineFor(QString::fromLatin1(r.line), r.platform), QString::fromLatin1(r.expected)) << r.line;
}
