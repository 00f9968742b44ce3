// The entry editor's tables: kinds, condition rows, target templates and
// detection, and the condition page's upkeep.

#include "entryeditor/EntryKinds.h"
#include "entryeditor/TargetTemplates.h"
#include "entryeditor/conditions/Upkeep.h"
#include "entryeditor/conditions/ConditionRows.h"

#include <gtest/gtest.h>

using namespace entryeditor;
namespace cond = entryeditor::conditions;

TEST(EntryKinds, CaptionsNodesAndTopicsByPlatform)
{
    EXPECT_EQ(kindCaption(1, 0), "Entry - Copy File");
    EXPECT_EQ(kindNodeKey(1, 0), "copy file");
    EXPECT_EQ(kindNodeKey(4, 1), "Remove File");
    EXPECT_EQ(kindCaption(8, 0), "Entry - Capabilities");
    EXPECT_EQ(kindCaption(8, 1), "Entry - Properties");
    EXPECT_EQ(kindNodeText(8, 1), "Properties");
    EXPECT_EQ(kindNodeText(8, 0), "Capabilities");
    // A kind number past the last one gives an empty caption.
    EXPECT_EQ(kindCaption(10, 0), "");
    // Every caption must lead back to its kind on both platforms, whatever its letter case. The
    // help topic is the kind plus 10, so kind 4 has topic 14.
    for (int k = 1; k <= KindCount; ++k)
        for (int p : {0, 1}) {
            EXPECT_EQ(kindFromCaption(kindCaption(k, p).toUpper()), k);
            EXPECT_EQ(helpTopicOfCaption(kindCaption(k, p).toLower()), 10 + k);
        }
    EXPECT_EQ(kindFromCaption("Entry"), 0);
    // The caption has to match as a whole: one extra letter gives topic 0, meaning none.
    EXPECT_EQ(helpTopicOfCaption("Entry - Copy Files"), 0);
    // One kind covers several compiled entry kinds. Copy File also edits run entries in the
    // language form.
    EXPECT_TRUE(editedEntryKinds(1).contains(cv::compiler::EntryKind::ExecuteLangFile));
    EXPECT_TRUE(editedEntryKinds(9).isEmpty());
}

TEST(ConditionRows, AttributeRowsByPlatformAndTheFit)
{
    const QStringList older = cond::attributeRows(0);
    const QStringList s9 = cond::attributeRows(1);
    // Both lists have 50 rows. The asserts stop the test here, before a shorter list is read by
    // index.
    ASSERT_EQ(older.size(), 50);
    ASSERT_EQ(s9.size(), 50);
    EXPECT_EQ(older.at(0), "Manufacturer");
    EXPECT_EQ(older.at(43), "RemoteInstall");
    // The two option tests read apart in the list.
    EXPECT_EQ(older.at(44), "Option (with Op#)");
    EXPECT_EQ(older.at(45), "Option (chosen)");
    EXPECT_EQ(s9.at(44), older.at(44));
    EXPECT_EQ(s9.at(45), older.at(45));
    EXPECT_EQ(older.at(46), "Exists");
    // The function names fill rows 47 and 48 and differ by platform, while Model is row 49 on
    // both.
    EXPECT_EQ(older.mid(47), (QStringList{"appcap", "devcap", "Model"}));
    EXPECT_EQ(s9.mid(47), (QStringList{"AppProp", "Package", "Model"}));
    // FPHardware is not part of the basic rows; it comes in only through the fit for platform 1.
    EXPECT_FALSE(older.contains(cond::FPHardwareRow));

    // Built on 0, activated on 1: rebuilt and "FPHardware" appended.
    cond::AttributeFit f = cond::fitAttributeRows(older, 1);
    EXPECT_TRUE(f.rebuilt);
    // The 50 rows rebuilt for platform 1 plus the one appended at the end.
    EXPECT_EQ(f.rows.size(), 51);
    EXPECT_EQ(f.rows.at(47), "AppProp");
    EXPECT_EQ(f.rows.last(), "FPHardware");
    // Activated again on 1: unchanged.
    cond::AttributeFit again = cond::fitAttributeRows(f.rows, 1);
    // Fitting twice must not append a second FPHardware row.
    EXPECT_FALSE(again.rebuilt);
    EXPECT_EQ(again.rows, f.rows);
    // Back to 0: rebuilt, no "FPHardware".
    cond::AttributeFit back = cond::fitAttributeRows(f.rows, 0);
    EXPECT_TRUE(back.rebuilt);
    EXPECT_EQ(back.rows, older);
    // A list of the right platform that still carries "fphardware" on 0
    // loses it; a rebuild is not needed for that.
    QStringList stray = older;
    // Put in lower case in the middle of the list, so the removal must ignore case and must not
    // assume the last row.
    stray.insert(10, "fphardware");
    cond::AttributeFit s = cond::fitAttributeRows(stray, 0);
    EXPECT_FALSE(s.rebuilt);
    EXPECT_EQ(s.rows, older);

    EXPECT_EQ(cond::operatorRows(), (QStringList{"And", "Or", "Not"}));
    EXPECT_EQ(cond::conditionWords(), (QStringList{"If", "ElseIf", "Else", "EndIf"}));
    EXPECT_EQ(cond::assignmentRows(), (QStringList{"<", ">", "=", "<=", ">=", "<>"}));
    // Blanks around the word and its letter case are ignored. The result is the row in
    // conditionWords(), or -1 for an unknown word.
    EXPECT_EQ(cond::conditionWordRow("  elseif "), 1);
    EXPECT_EQ(cond::conditionWordRow("ENDIF"), 3);
    EXPECT_EQ(cond::conditionWordRow("Select"), -1);
}

TEST(TargetTemplates, BaseNameUidFolderAndRows)
{
    EXPECT_EQ(OutputBaseName("Unnamed.sis"), "Unnamed");
    EXPECT_EQ(OutputBaseName("C:\\out\\demo.sisx"), "demo");
    // The name is cut at its first dot, not its last, so "demo.v2.sisx" gives "demo". Dots in
    // folder names do not count, as the next case shows.
    EXPECT_EQ(OutputBaseName("/home/u/out/demo.v2.sisx"), "demo");
    EXPECT_EQ(OutputBaseName("/home/u.d/out/demo"), "demo"); // no "." in the name: taken whole
    EXPECT_EQ(OutputBaseName("plain"), "plain");
    // The "0x" is dropped and the digits become lower case, the form the private folder has in the
    // templates below.
    EXPECT_EQ(UidFolder("0x1020ABCD"), "1020abcd");

    EXPECT_EQ(targetTypeCaptions(1).size(), 9);
    EXPECT_EQ(targetTypeCaptions(0).size(), 17);
    EXPECT_EQ(targetTypeCaptions(0).at(16), "Undefined");
    // Platform 1 starts on the private folder of the application, platform 0 on the "Undefined"
    // row, whose template is just the drive.
    EXPECT_EQ(defaultTargetTypeRow(1), 1);
    EXPECT_EQ(defaultTargetTypeRow(0), 16);

    struct Case { int platform; int row; const char *target; };
    // Each template is a folder ending in a backslash, ready for a file name. Rows 0 and 5 of
    // platform 0 differ only in the drive.
    const Case cases[] = {
        {1, 0, "!:\\sys\\bin\\"},
        {1, 1, "!:\\private\\1020abcd\\Unnamed\\"},
        {1, 2, "!:\\private\\10003a3f\\apps\\"},
        {1, 3, "!:\\resource\\apps\\"},
        {1, 4, "!:\\resource\\plugins\\"},
        {1, 5, "!:\\resource\\help\\"},
        {1, 6, "!:\\private\\1020abcd\\temp\\"},
        {1, 7, "!:\\private\\10003a3f\\import\\apps\\"},
        {0, 0, "!:\\System\\Apps\\Unnamed\\"},
        {0, 5, "C:\\System\\Apps\\Unnamed\\"},
        {0, 10, "!:\\System\\Libs\\"},
        {0, 16, "!:\\"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(targetTemplate(c.platform, c.row, "Unnamed", UidFolder("0x1020ABCD")).value_or("none"),
                  QString::fromLatin1(c.target))
            << c.platform << " " << c.row;
    // A row outside the list gives no value instead of an empty path: platform 1 has rows 0 to 8,
    // so 9 is already too far.
    EXPECT_FALSE(targetTemplate(1, 9, "a", "b"));
    EXPECT_FALSE(targetTemplate(0, -1, "a", "b"));
}

TEST(TargetTemplates, DetectionOnActivation)
{
    using O = TargetTypeDetection::Outcome;
    struct Case { const char *path; int platform; O outcome; int row; };
    // The more exact folder wins: a file in the private "temp" folder gives row 6, not the general
    // private row 1, and System\Libs gives row 10, not 15. When nothing matches, platform 1
    // answers Others while platform 0 leaves the choice unchanged.
    const Case cases[] = {
        {"", 0, O::Unchanged, -1},
        {"", 1, O::Unchanged, -1},
        {"!:\\sys\\bin\\game.exe", 1, O::Row, 0},
        {"!:\\private\\2000abcd\\temp\\log.txt", 1, O::Row, 6},
        {"c:\\private\\2000ABCD\\data.ini", 1, O::Row, 1},
        {"!:\\private\\10003a3f\\import\\apps\\x.rsc", 1, O::Row, 7},
        {"!:\\private\\10003a3f\\apps\\x.rsc", 1, O::Row, 2},
        {"!:\\system\\apps\\", 1, O::Others, -1},
        {"!:\\system\\apps\\", 0, O::Row, 0},
        {"C:\\System\\Apps\\Game\\game.app", 0, O::Row, 0}, // never row 5
        {"!:\\Documents\\readme.txt", 0, O::Row, 14},
        {"!:\\System\\Libs\\x.dll", 0, O::Row, 10},
        {"!:\\System\\data.dat", 0, O::Row, 15},
        {"!:\\data\\file.dat", 0, O::Unchanged, -1},
    };
    for (const Case &c : cases) {
        // The UID is passed with its "0x", unlike for targetTemplate, and is matched whatever the
        // letter case of the folder.
        const TargetTypeDetection d = detectTargetType(QString::fromLatin1(c.path), c.platform, "0x2000ABCD");
        EXPECT_EQ(d.outcome, c.outcome) << c.path;
        EXPECT_EQ(d.row, c.row) << c.path;
    }
}

TEST(Upkeep, TicksOfTheConditionPage)
{
    // An empty list while a button still reads "Apply": both read "Add"
    // and the covers go.
    ConditionControls c;
    // The expression count is left at its default, so this is the empty list. With nothing left to
    // apply to, the button must fall back to "Add".
    c.Command15 = "Apply";
    applyUpkeep(c);
    EXPECT_EQ(c.Command15, "Add");
    EXPECT_FALSE(c.Picture7Visible);
    EXPECT_FALSE(c.Picture8Visible);
    // Text4 follows attributeSelected, which is not set here; the next case sets it and expects
    // the box enabled.
    EXPECT_FALSE(c.Text4Enabled);

    // "Apply" with items: the covers stay as the handlers set them.
    ConditionControls a;
    a.expressionCount = 2;
    // Lower case on purpose: captions are compared without regard to case, and the text itself is
    // left as it was.
    a.Command15 = "apply";
    a.attributeSelected = true;
    applyUpkeep(a);
    EXPECT_EQ(a.Command15, "apply");
    EXPECT_TRUE(a.Picture7Visible);
    EXPECT_TRUE(a.Text4Enabled);
    EXPECT_TRUE(a.Command17Enabled);
    EXPECT_TRUE(a.Command16Enabled);

    // "Cancel": Remove and Clear disabled even with items; Edit enabled.
    ConditionControls e;
    e.expressionCount = 3;
    e.Command18 = "CANCEL";
    e.Command18Enabled = false;
    // Both buttons start enabled, so the test shows that the upkeep really turns them off while an
    // item is being edited.
    e.Command17Enabled = e.Command16Enabled = true;
    applyUpkeep(e);
    EXPECT_FALSE(e.Command17Enabled);
    EXPECT_FALSE(e.Command16Enabled);
    EXPECT_TRUE(e.Command18Enabled);

    // "Edit" showing: Remove and Clear follow the list; Edit untouched.
    ConditionControls d;
    // Starts disabled and must stay so. In the "Cancel" case above the same starting value is
    // turned on, because editing has to remain possible to cancel.
    d.Command18Enabled = false;
    d.Command17Enabled = d.Command16Enabled = true;
    applyUpkeep(d);
    EXPECT_FALSE(d.Command17Enabled);
    EXPECT_FALSE(d.Command16Enabled);
    EXPECT_FALSE(d.Command18Enabled);
}
