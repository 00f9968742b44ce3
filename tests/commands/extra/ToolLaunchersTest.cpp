// Opening the SIS Explorer: the extract controls from the package opened
// last and the fresh start of a first showing, as a table.

#include "commands/extra/ToolLaunchers.h"

#include <gtest/gtest.h>

using namespace commands;

TEST(ToolLaunchers, ExplorerExtractControlsAndFirstShowing)
{
    enum Ctl { Leave, On, Off };
    const struct {
        const char *countText;
        qint64 packageFiles, extractable;
        int platform;
        bool visible;
        Ctl controls;
        qint64 extractableAfter;
        bool first;
    } cases[] = {
        // No package opened: nothing set, only the first showing decides.
        {"", 0, 0, 0, false, Leave, 0, true},
        {"", 4, 3, 1, true, Leave, 3, false},
        // Every file an installation file: nothing to extract, on both platforms.
        {"4", 4, 3, 0, false, Off, 0, true},
        {"4", 4, 3, 1, true, Off, 0, false},
        {" 4", 4, 2, 0, true, Off, 0, false},
        // Files to extract: the older format turns them on, Symbian 9 leaves them.
        {"1", 4, 3, 0, false, On, 3, true},
        {"1", 4, 3, 1, false, Leave, 3, true},
        {"0", 4, 4, 0, true, On, 4, false},
        // A text without digits counts 0.
        {"x", 0, 5, 1, false, Off, 0, true},
        {"x", 2, 2, 0, false, On, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.countText << "\" " << c.packageFiles << ' ' << c.platform);
        const ExplorerLaunch l =
            explorerLaunch({QString::fromLatin1(c.countText), c.packageFiles, c.extractable, c.platform, c.visible});
        EXPECT_EQ(l.extractEnabled.has_value(), c.controls != Leave);
        if (l.extractEnabled) {
            EXPECT_EQ(*l.extractEnabled, c.controls == On);
        }
        EXPECT_EQ(l.ExtractableFileCount, c.extractableAfter);
        EXPECT_EQ(l.firstShowing, c.first);
    }
}

TEST(ToolLaunchers, CountValueReadsTheLeadingNumber)
{
    const struct {
        const char *text;
        qint64 value;
    } cases[] = {{"12", 12}, {"  7 files", 7}, {"-3", -3}, {"+5", 5}, {"", 0}, {"abc", 0}, {"3x4", 3},
                 {"99999999999999999999999", 999999999999999999}};
    for (const auto &c : cases)
        EXPECT_EQ(countValue(QString::fromLatin1(c.text)), c.value) << c.text;
}
