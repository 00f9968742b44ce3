// The side strip's tabs, pages and tool tip, the package list against the
// package tabs, the palettes, and the palette double-click and drop rules.
#include "mainwindow/SidePanels.h"

#include <gtest/gtest.h>

using namespace mainwindow;

// Edit Mode wins over platform and package count. In preview, platform 0 ignores the count: 5
// packages still give one tab. On platform 1 the captions shorten and "SISC" joins them from 2
// packages on, while 0 and 1 give the same three tabs.
TEST(SidePanels, TabSetsPerModeAndPackageCount)
{
    struct Case {
        SideStripInputs in;
        QStringList tabs;
    } cases[] = {
        {{true, 0, 0}, {"Quick Menu"}},
        {{true, 1, 3}, {"Quick Menu"}},
        {{false, 0, 0}, {"Properties"}},
        {{false, 0, 5}, {"Properties"}},
        {{false, 1, 0}, {"Properties", "Capabilities", "Signature"}},
        {{false, 1, 1}, {"Properties", "Capabilities", "Signature"}},
        {{false, 1, 2}, {"Prop", "Cap", "Sig", "SISC"}},
        {{false, 1, 3}, {"Prop", "Cap", "Sig", "SISC"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sideStripTabs(c.in), c.tabs) << c.in.IsEditMode << c.in.TargetPlatform << c.in.SisxPackageCount;
}

// The long and the short caption of a page share their first three letters, so one lookup serves
// both tab sets. "Pr" is too short to match, and the comparison respects case: "SISC" finds its
// page, "sisc" does not.
TEST(SidePanels, PageByTheCaptionsFirstThreeLetters)
{
    const std::pair<const char *, SidePage> cases[] = {
        {"Quick Menu", SidePage::QuickMenu}, {"Properties", SidePage::Properties}, {"Prop", SidePage::Properties},
        {"Capabilities", SidePage::Capabilities}, {"Cap", SidePage::Capabilities}, {"Signature", SidePage::Signature},
        {"Sig", SidePage::Signature}, {"SISC", SidePage::PackageList}, {"sisc", SidePage::None},
        {"Pr", SidePage::None}, {"", SidePage::None},
    };
    for (const auto &[caption, page] : cases)
        EXPECT_EQ(pageForCaption(caption), page) << caption;
}

// The second argument is the strip's current tab and the third the tab last laid out. Equal
// numbers keep the pages, though the captions are still returned.
TEST(SidePanels, ChangeTabLaysOutOnlyANewTabAndFourForcesIt)
{
    const SideStripInputs several{false, 1, 3};
    // The tab last laid out keeps the pages.
    SideStripLayout l = ChangeTab(several, 2, 2);
    EXPECT_FALSE(l.relayout);
    EXPECT_EQ(l.captions.size(), 4);
    EXPECT_FALSE(l.quickMenuOnly);
    // Tab 3 against a last tab of 2 is a change, so the pages are laid out and the caption "SISC"
    // picks the package list.
    l = ChangeTab(several, 3, 2);
    EXPECT_TRUE(l.relayout);
    EXPECT_EQ(l.page, SidePage::PackageList);
    // 4 never exists, so the next layout is always new.
    l = ChangeTab(several, 0, 4);
    EXPECT_TRUE(l.relayout);
    EXPECT_EQ(l.page, SidePage::Properties);
    // The current tab beyond the new count is the last tab.
    l = ChangeTab({false, 0, 0}, 3, 4);
    EXPECT_EQ(l.page, SidePage::Properties);
    // In Edit Mode the single "Quick Menu" tab is tab 0, and quickMenuOnly tells the caller to
    // show the palettes instead of a preview page.
    l = ChangeTab({true, 1, 3}, 0, 4);
    EXPECT_TRUE(l.quickMenuOnly);
    EXPECT_EQ(l.page, SidePage::QuickMenu);
}

// The number alone decides, not the caption. Numbers outside 0 to 3 give an empty optional, which
// a caller can tell apart from an empty text.
TEST(SidePanels, ToolTipFollowsTheTabNumber)
{
    EXPECT_EQ(sideStripToolTip(0), QString("Properties")); // also on "Quick Menu"
    EXPECT_EQ(sideStripToolTip(1), QString("Capabilities"));
    EXPECT_EQ(sideStripToolTip(2), QString("Signatures"));
    EXPECT_EQ(sideStripToolTip(3), QString("SISController"));
    EXPECT_EQ(sideStripToolTip(4), std::nullopt);
    EXPECT_EQ(sideStripToolTip(-1), std::nullopt);
}

// Rows count from 1 and tabs from 0. Row 1 is always tab 0 here, and the further rows run against
// the tab order: with 3 packages row 2 is tab 2 and row 3 is tab 1. With 2 packages the reversal
// does not show.
TEST(SidePanels, PackageRowsAgainstTabsForOneTwoAndThreePackages)
{
    struct Case {
        int n;
        std::vector<int> tabOfRow; // rows 1..n
    } cases[] = {{1, {0}}, {2, {0, 1}}, {3, {0, 2, 1}}};
    for (const Case &c : cases)
        for (int r = 1; r <= c.n; ++r) {
            EXPECT_EQ(packageTabOfRow(r, c.n), c.tabOfRow[r - 1]) << c.n << " " << r;
            // The two functions must undo each other, or choosing a row and then its tab would
            // select different packages.
            EXPECT_EQ(packageRowOfTab(c.tabOfRow[r - 1], c.n), r) << c.n << " " << r;
        }
}

TEST(SidePanels, PalettesOnBothPlatforms)
{
    for (int platform : {0, 1}) {
        const QVector<PaletteRow> entry = entryPalette(platform);
        // Asserts, since the lines below index up to row 9 and must not run on a shorter list.
        ASSERT_EQ(entry.size(), 10);
        const char *const commands[] = {"", "mnIS2_Click", "mnES2_Click", "mnST2_Click", "mnRM2_Click",
                                        "mnOL2_Click", "mnCB2_Click", "mnComment2_Click", "mnCap2_Click",
                                        "mnManualScript2_Click"};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(entry[i].command, QString(commands[i])) << i;
        EXPECT_EQ(entry[0].text, "Entry");
        EXPECT_EQ(entry[1].text, "Copy File");
        // The platform changes this row's text but not its command, so commands must not be looked
        // up by the caption.
        EXPECT_EQ(entry[8].text, platform == 0 ? "Capabilities" : "Properties");

        const QVector<PaletteRow> package = packagePalette(platform);
        ASSERT_EQ(package.size(), platform == 1 ? 5 : 4);
        EXPECT_EQ(package[0].text, "Package");
        EXPECT_EQ(package[1].command, "mnPI_Click");
        EXPECT_EQ(package[2].command, "mnPC_Click");
        EXPECT_EQ(package[3].command, "mnRQ_Click");
        // The window test reads this key, with its capital P, to tell the palette from the
        // reader's package tree, which uses "prerequisites" in the same place.
        EXPECT_EQ(package[3].key, "Prerequisites");
        if (platform == 1) {
            EXPECT_EQ(package[4].text, "Vendor / Logo");
            EXPECT_EQ(package[4].command, "mnVendorLogo_Click");
        }
    }
}

TEST(SidePanels, PaletteDoubleClick)
{
    const QVector<PaletteRow> p = entryPalette(1);
    struct Case {
        // The fields are, in order, whether a session is shown, the package tab, whether the
        // editor is open, and the selected row. Rows count from 1 with 0 for none, so click row 2
        // runs the command of p[1], "mnIS2_Click".
        PaletteClick click;
        PaletteAction action;
        QString command;
    } cases[] = {
        {{false, 0, false, 2}, PaletteAction::NewSession, ""},  // no session
        {{true, 1, false, 2}, PaletteAction::NewSession, ""},   // another package tab
        {{false, 0, true, 2}, PaletteAction::NewSession, ""},   // no session wins over the editor
        {{true, 0, true, 2}, PaletteAction::FocusEditor, ""},   // the editor is open
        {{true, 0, false, 2}, PaletteAction::RunCommand, "mnIS2_Click"},
        {{true, 0, false, 10}, PaletteAction::RunCommand, "mnManualScript2_Click"},
        {{true, 0, false, 1}, PaletteAction::Nothing, ""},      // the root
        {{true, 0, false, 0}, PaletteAction::Nothing, ""},      // no row selected
    };
    for (const Case &c : cases) {
        const PaletteDecision d = paletteDoubleClick(p, c.click);
        EXPECT_EQ(d.action, c.action) << c.click.row;
        EXPECT_EQ(d.command, c.command) << c.click.row;
    }
}

// The checks run in a fixed order: explorer, batch files, busy, session, file list. The first case
// sets both refusing flags and the explorer's refusal wins. Without a file list the new session is
// still asked for, although no file follows.
TEST(SidePanels, DropOnTheEntryPalette)
{
    // Just names ending in ".txt" count as files, so "/a/folder" fails the check. The last path of
    // a drop decides: "/a/one.txt" before it is not used instead.
    const auto exists = [](const QString &p) { return p.endsWith(".txt"); };
    const QStringList three = {"/a/one.txt", "/a/two.txt", "/a/three.txt"};
    struct Case {
        PaletteDrop drop;
        DropStep step;
        bool newSession;
        QString path;
    } cases[] = {
        {{true, true, false, true, true, three}, DropStep::RefuseExplorer, false, ""},
        {{false, true, false, true, true, three}, DropStep::RefuseBatchFiles, false, ""},
        {{false, false, true, false, true, three}, DropStep::Ignore, false, ""},        // busy, silently
        {{false, false, false, true, true, three}, DropStep::AddFile, false, "/a/three.txt"}, // the last one
        {{false, false, false, false, true, three}, DropStep::AddFile, true, "/a/three.txt"}, // New Session first
        {{false, false, false, false, false, {}}, DropStep::Ignore, true, ""},          // no file list
        {{false, false, false, true, true, {"/a/one.txt", "/a/folder"}}, DropStep::Ignore, false, ""},
    };
    for (const Case &c : cases) {
        const DropDecision d = entryPaletteDrop(c.drop, exists);
        EXPECT_EQ(d.step, c.step);
        EXPECT_EQ(d.newSessionFirst, c.newSession);
        EXPECT_EQ(d.path, c.path);
    }
    // The entry goes on a line of its own after CR LF and is followed by two blanks, which are
    // part of the expected script.
    EXPECT_EQ(dropScript("&EN", "\"a\"-\"!:\\a\""), "&EN\r\n\"a\"-\"!:\\a\"  ");
}

TEST(SidePanels, PackageTabCommands)
{
    CommandLooks looks;
    for (const char *i : {"mnFileTitle", "mnMK", "mnCL", "mnCompile", "mnEt"})
        looks.items[i] = {true, true};
    // Starts disabled, so finding it enabled after the call for tab 2 shows that the rule set it.
    looks.buttons["extract"] = {false, true};
    packageTabCommands(2).applyTo(looks);
    for (const char *i : {"mnFileTitle", "mnMK", "mnCL", "mnCompile"})
        EXPECT_FALSE(looks.items[i].enabled) << i;
    EXPECT_TRUE(looks.items["mnEt"].enabled); // left alone off the session's tab
    EXPECT_TRUE(looks.buttons["extract"].enabled);
    // Switched off by hand so that the call for tab 0 has to turn it on itself. On the other tabs
    // this item is not touched.
    looks.items["mnEt"].enabled = false;
    packageTabCommands(0).applyTo(looks);
    for (const char *i : {"mnFileTitle", "mnMK", "mnCL", "mnCompile", "mnEt"})
        EXPECT_TRUE(looks.items[i].enabled) << i;
}
