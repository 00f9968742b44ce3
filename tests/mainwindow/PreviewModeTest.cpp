// Preview & Extract Mode: the mode commands, the banner, the 200 ms tick
// and the Tools menu's state, as tables over their inputs.
#include "mainwindow/MenuEnabling.h"
#include "mainwindow/PreviewMode.h"

#include <gtest/gtest.h>

using namespace mainwindow;

namespace {

// These four commands depend on whether the selected tree node stands for a file, so both the tick
// and the Tools menu rules may treat them apart from mnExtract and mnExtractAll.
const char *const kFour[] = {"mnExtractFile", "mnExtractFile2", "mnExtractFileToFolder", "mnOpenWith"};
// The four above plus mnExtract and mnExtractAll. ToolsMenuState seeds all six with a known look
// before it applies the rule.
const char *const kSix[] = {"mnExtract", "mnExtractAll", "mnExtractFile", "mnOpenWith", "mnExtractFile2",
                            "mnExtractFileToFolder"};

// The baseline view, on which previewChosen has nothing to do. Its caption carries no "-MODIFIED"
// and its file count is above zero, so a row sets just the fields its case is about.
ModeView previewing()
{
    ModeView v;
    v.IsEditMode = false;
    v.sessionShown = true;
    v.OpenedSisPath = "/p/game.sis";
    v.firstTabCaption = "game.sis";
    v.ExtractableFileCount = 3;
    return v;
}

// Differs from previewing() in the mode alone, so a different result between the two baselines can
// come from nothing else.
ModeView editing()
{
    ModeView v = previewing();
    v.IsEditMode = true;
    return v;
}

// Builds the expected change. An empty mode means that the mode stays as it is, which is not the
// same as setting it to false. The refusal keeps its default, so comparing whole changes also
// checks that no refusal was given.
ModeChange switched(std::optional<bool> mode, bool changeTab, ModeMessage message = ModeMessage::None,
                    bool hidePackageList = false)
{
    ModeChange c;
    c.IsEditMode = mode;
    c.changeTab = changeTab;
    c.message = message;
    c.hidePackageList = hidePackageList;
    return c;
}

// Apart from the refusal all fields keep their defaults, so a refused command that also switched
// the mode, changed the tab or hid the package list would fail the comparison.
ModeChange refused()
{
    ModeChange c;
    c.refusal = ModeMessage::CloseEditorsFirst;
    return c;
}

} // namespace

TEST(PreviewMode, Transitions)
{
    // Takes the view by value and returns the changed copy, so the baselines and `modified` can be
    // reused from row to row.
    const auto with = [](ModeView v, auto change) {
        change(v);
        return v;
    };
    // Both fields matter for the extraction message: the row that keeps this caption but counts 2
    // files expects a plain switch without it.
    const ModeView modified = with(editing(), [](ModeView &v) {
        v.firstTabCaption = "game-MODIFIED";
        v.ExtractableFileCount = 0;
    });
    struct Row {
        const char *name;
        // The three commands share one signature and return a change instead of carrying it out,
        // so a plain function pointer lets them share the table and no window is needed.
        ModeChange (*command)(const ModeView &);
        ModeView view;
        ModeChange expected;
    };
    // An open editor is tested before the mode, so previewChosen refuses even in preview, where it
    // would otherwise return an empty change. The extraction message accompanies the switch and
    // does not stop it. editModeChosen asks to hide the package list even without a view or a mode
    // change, while the banner's way into Edit Mode leaves the list alone.
    const Row rows[] = {
        // "Preview && Extract Mode".
        {"preview from edit", previewChosen, editing(), switched(false, true)},
        {"preview again does nothing", previewChosen, previewing(), {}},
        {"preview again, even modified", previewChosen, with(modified, [](ModeView &v) { v.IsEditMode = false; }), {}},
        {"preview with the entry editor open", previewChosen, with(editing(), [](ModeView &v) { v.editorShown = true; }),
         refused()},
        {"refusal comes before the mode test", previewChosen,
         with(previewing(), [](ModeView &v) { v.editorShown = true; }), refused()},
        {"preview without a view", previewChosen, with(editing(), [](ModeView &v) { v.sessionShown = false; }), {}},
        {"preview of an edited package", previewChosen, modified, switched(false, true, ModeMessage::ExtractionUnavailable)},
        {"marked but files still counted", previewChosen, with(modified, [](ModeView &v) { v.ExtractableFileCount = 2; }),
         switched(false, true)},
        // "Edit Mode": always hides the package list first.
        {"edit from preview", editModeChosen, previewing(), switched(true, false, ModeMessage::None, true)},
        {"edit with the SISC panel shown lays out at once", editModeChosen,
         with(previewing(), [](ModeView &v) { v.packageListShown = true; }), switched(true, true, ModeMessage::None, true)},
        {"edit again", editModeChosen, editing(), switched(std::nullopt, false, ModeMessage::None, true)},
        {"edit without a view", editModeChosen, with(previewing(), [](ModeView &v) { v.sessionShown = false; }),
         switched(std::nullopt, false, ModeMessage::None, true)},
        // The banner.
        {"banner in preview", bannerClicked, previewing(), switched(true, false)},
        {"banner in preview without a view", bannerClicked, with(previewing(), [](ModeView &v) { v.sessionShown = false; }),
         {}},
        {"banner in edit, no SIS file", bannerClicked, with(editing(), [](ModeView &v) { v.OpenedSisPath.clear(); }), {}},
        {"banner in edit", bannerClicked, editing(), switched(false, true)},
        {"banner in edit, editor open", bannerClicked, with(editing(), [](ModeView &v) { v.editorShown = true; }),
         refused()},
        {"banner in edit, edited package", bannerClicked, modified,
         switched(false, true, ModeMessage::ExtractionUnavailable)},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.command(r.view), r.expected) << r.name;
}

TEST(PreviewMode, MenuBannerAndMessages)
{
    ModeView v;
    // One set of looks serves both halves, so the second applyTo has to turn on again what the
    // first one turned off.
    CommandLooks looks;
    modeMenuState(v).applyTo(looks);
    EXPECT_FALSE(looks.items["mnEditMode"].enabled);
    EXPECT_FALSE(looks.items["mnPreview"].enabled);
    v.sessionShown = true;
    v.OpenedSisPath = "/x.sis";
    modeMenuState(v).applyTo(looks);
    EXPECT_TRUE(looks.items["mnEditMode"].enabled);
    EXPECT_TRUE(looks.items["mnPreview"].enabled);

    // The leading blanks belong to the text and are compared exactly. The tick's table below
    // expects the same two strings.
    EXPECT_EQ(bannerText(true), "              Edit Mode");
    EXPECT_EQ(bannerText(false), "  Preview & Extract Mode");
    EXPECT_EQ(bannerToolTip(true), "Allow to edit, compile and build sis file");
    EXPECT_EQ(bannerToolTip(false), "Allow to preview the sis contents, pkg script and extract files.     "
                                     "Click here to edit or build sis file in Edit Mode");
    EXPECT_EQ(modeMessageText(ModeMessage::CloseEditorsFirst),
              "Please close entry edit form or package edit form before change to preview mode");
    EXPECT_EQ(modeMessageText(ModeMessage::ExtractionUnavailable),
              "File extraction is not available due to session modification\r\n\r\nTo extract file, please re-open file again");
}

TEST(PreviewMode, Timer10Steps)
{
    const auto finder = [](int row) { return [row](int) { return row; }; };
    struct Row {
        const char *name;
        Timer10Input in;
        QString banner;
        bool hashFrames;
        bool quickMenu;
        // Empty when the panels already agree with the selected tab, or when no page belongs to
        // it.
        std::optional<SidePage> show;
    };
    // A default input is already in Edit Mode. With the quick menu shown there is no panel left
    // for the step to put right.
    Timer10Input edit;
    edit.quickMenuShown = true;
    // Tab 0 is the default side tab and its properties panel is shown, so this baseline asks for
    // no panel either.
    Timer10Input preview;
    preview.IsEditMode = false;
    preview.TargetPlatform = 1;
    preview.propertiesShown = true;
    const auto with = [](Timer10Input in, auto change) {
        change(in);
        return in;
    };
    // In Edit Mode the quick menu is asked for when it is hidden and a preview panel still shows;
    // with nothing shown at all, nothing is asked for. The hash frames follow TargetPlatform in
    // both modes, 1 showing and 0 hiding them. In preview a page is asked for when the one of
    // sideTab is not shown: sideTab 2 with the properties showing gives Signature, while sideTab 4
    // has no page and gives none.
    const Row rows[] = {
        {"edit, palettes shown", edit, "              Edit Mode", false, false, {}},
        {"edit, a preview panel left", with(edit, [](Timer10Input &i) { i.quickMenuShown = false; i.signatureShown = true; }),
         "              Edit Mode", false, true, {}},
        {"edit, package list left", with(edit, [](Timer10Input &i) { i.quickMenuShown = false; i.packageListShown = true; }),
         "              Edit Mode", false, true, {}},
        {"edit, palettes and a preview panel", with(edit, [](Timer10Input &i) { i.propertiesShown = true; }),
         "              Edit Mode", false, false, {}},
        {"edit, nothing shown", with(edit, [](Timer10Input &i) { i.quickMenuShown = false; }), "              Edit Mode",
         false, false, {}},
        {"edit, Symbian 9 frames", with(edit, [](Timer10Input &i) { i.TargetPlatform = 1; }), "              Edit Mode",
         true, false, {}},
        {"preview, tab 0 shown", preview, "  Preview & Extract Mode", true, false, {}},
        {"preview, old format", with(preview, [](Timer10Input &i) { i.TargetPlatform = 0; }), "  Preview & Extract Mode",
         false, false, {}},
        {"preview, tab 2 while another shows",
         with(preview, [](Timer10Input &i) { i.sideTab = 2; }), "  Preview & Extract Mode", true, false, SidePage::Signature},
        {"preview, tab 1", with(preview, [](Timer10Input &i) { i.sideTab = 1; i.propertiesShown = false; }),
         "  Preview & Extract Mode", true, false, SidePage::Capabilities},
        {"preview, tab 3", with(preview, [](Timer10Input &i) { i.sideTab = 3; }), "  Preview & Extract Mode", true, false,
         SidePage::PackageList},
        {"preview, tab 3 shown", with(preview, [](Timer10Input &i) { i.sideTab = 3; i.packageListShown = true; }),
         "  Preview & Extract Mode", true, false, {}},
        {"preview, tab 0 hidden by the palettes",
         with(preview, [](Timer10Input &i) { i.propertiesShown = false; i.quickMenuShown = true; }),
         "  Preview & Extract Mode", true, false, SidePage::Properties},
        {"preview, no such tab", with(preview, [](Timer10Input &i) { i.sideTab = 4; i.propertiesShown = false; }),
         "  Preview & Extract Mode", true, false, {}},
    };
    for (const Row &r : rows) {
        // timer10Step works on the input alone and returns what should be done, so the 200 ms tick
        // is tested without a timer or a window.
        const Timer10Step s = timer10Step(r.in);
        EXPECT_EQ(s.banner, r.banner) << r.name;
        EXPECT_EQ(s.hashFramesVisible, r.hashFrames) << r.name;
        EXPECT_EQ(s.quickMenuPanel, r.quickMenu) << r.name;
        EXPECT_EQ(s.showPanel, r.show) << r.name;
    }

    // Step 5: project properties on for "cpf" and "pkg" in any case, never off.
    struct Props {
        const char *path;
        // Untouched differs from Off: the command keeps whatever state it had, so a path such as
        // "/a/x.csd" must not turn project properties off.
        Setting expected;
    };
    // The last path has no dot and still turns the commands on, so the rule does not insist on a
    // separate extension. An empty path leaves them untouched.
    for (const Props &p : {Props{"/a/x.cpf", Setting::On}, Props{"/a/X.PKG", Setting::On}, Props{"/a/x.csd", Setting::Untouched},
                           Props{"", Setting::Untouched}, Props{"/a/pkg", Setting::On}}) {
        Timer10Input in = edit;
        in.SessionFilePath = p.path;
        const Timer10Step s = timer10Step(in);
        EXPECT_EQ(s.commands.item("mnPP").enabled, p.expected) << p.path;
        EXPECT_EQ(s.commands.item("mnProp").enabled, p.expected) << p.path;
    }

    // Step 6: the four selected-file commands.
    struct Selected {
        const char *name;
        int InfoNodeIndex;
        int nodeCount;
        // May be empty, as in the "no test yet" row; the step must then leave the commands alone
        // instead of calling it.
        std::function<int(int)> finder;
        bool extractAll;
        Setting expected;
    };
    // Counts the lookups. The lambda captures it by reference, so the copies of the lambda held in
    // the table and in the input still add to this one variable.
    int asked = 0;
    const auto counting = [&asked](int) { ++asked; return 2; };
    // Nodes count from 1, so 5 of 5 is valid while 0 and 6 of 5 leave the commands untouched,
    // whatever the lookup would say. A node without a file turns them off in either state of
    // extract all. A file turns them on if extract all is on and otherwise leaves them as they
    // were.
    const Selected sel[] = {
        {"no node", 0, 5, finder(1), true, Setting::Untouched},
        {"node beyond the tree", 6, 5, finder(0), true, Setting::Untouched},
        {"a file, extract all on", 5, 5, finder(3), true, Setting::On},
        {"a file, extract all off", 2, 5, finder(3), false, Setting::Untouched},
        {"no file", 2, 5, finder(0), true, Setting::Off},
        {"no file, extract all off", 2, 5, finder(0), false, Setting::Off},
        {"no test yet", 2, 5, {}, true, Setting::Untouched},
        {"the node's index is asked", 4, 5, counting, true, Setting::On},
    };
    for (const Selected &c : sel) {
        Timer10Input in = preview;
        in.InfoNodeIndex = c.InfoNodeIndex;
        in.nodeCount = c.nodeCount;
        in.fileRowForNode = c.finder;
        in.extractAllEnabled = c.extractAll;
        const Timer10Step s = timer10Step(in);
        for (const char *item : kFour)
            EXPECT_EQ(s.commands.item(item).enabled, c.expected) << c.name << " " << item;
        // mnExtract is outside the selected-file group, so this step must give no opinion on it in
        // any row.
        EXPECT_EQ(s.commands.item("mnExtract").enabled, Setting::Untouched) << c.name;
    }
    // A single row uses the counting lookup, so one tick asks exactly once for a valid node.
    EXPECT_EQ(asked, 1);
}

TEST(PreviewMode, ToolsMenuState)
{
    // Meets all the conditions for extraction. No node is chosen here, and the "offered" row shows
    // that this alone does not turn the four commands off.
    ToolsMenuInputs offered;
    offered.OpenedSisPath = "/p/game.sisx";
    offered.ExtractableFileCount = 4;
    offered.IsEditMode = false;
    offered.nodeCount = 10;
    const auto with = [](ToolsMenuInputs in, auto change) {
        change(in);
        return in;
    };
    struct Row {
        const char *name;
        ToolsMenuInputs in;
        bool six;   // the six extract commands and the "extract" button
        bool four;  // the four selected-file commands
    };
    const auto rowFinder = [](int r) { return [r](int) { return r; }; };
    // The four can be on only where the six are on. A node beyond the tree, 11 of 10, turns them
    // off although the lookup would answer 2; the tick above leaves them untouched in that case.
    // Without a lookup a chosen node does not restrict them.
    const Row rows[] = {
        {"offered", offered, true, true},
        {"no SIS file", with(offered, [](ToolsMenuInputs &i) { i.OpenedSisPath.clear(); }), false, false},
        {"no files", with(offered, [](ToolsMenuInputs &i) { i.ExtractableFileCount = 0; }), false, false},
        {"extracting", with(offered, [](ToolsMenuInputs &i) { i.IsExtracting = true; }), false, false},
        {"building", with(offered, [](ToolsMenuInputs &i) { i.IsBuildActive = true; }), false, false},
        {"edit mode", with(offered, [](ToolsMenuInputs &i) { i.IsEditMode = true; }), false, false},
        {"a file node", with(offered, [&](ToolsMenuInputs &i) { i.SelectedNodeIndex = 3; i.fileRowForNode = rowFinder(2); }),
         true, true},
        {"a node of no file", with(offered, [&](ToolsMenuInputs &i) { i.SelectedNodeIndex = 3; i.fileRowForNode = rowFinder(0); }),
         true, false},
        {"a node beyond the tree",
         with(offered, [&](ToolsMenuInputs &i) { i.SelectedNodeIndex = 11; i.fileRowForNode = rowFinder(2); }), true, false},
        {"edit mode, a file node",
         with(offered, [&](ToolsMenuInputs &i) { i.IsEditMode = true; i.SelectedNodeIndex = 3; i.fileRowForNode = rowFinder(2); }),
         false, false},
        {"no test yet", with(offered, [](ToolsMenuInputs &i) { i.SelectedNodeIndex = 3; }), true, true},
    };
    for (const Row &r : rows) {
        // Runs the row from both starting states. A rule that forgot to set a command would pass
        // from one of them by luck and fail from the other.
        for (bool before : {false, true}) {
            CommandLooks looks;
            for (const char *item : kSix)
                looks.items[item] = {before, true};
            looks.buttons["extract"] = {true, before};
            toolsMenuState(r.in).applyTo(looks);
            for (const char *item : {"mnExtract", "mnExtractAll"})
                EXPECT_EQ(looks.items[item].enabled, r.six) << r.name << " " << item;
            for (const char *item : kFour)
                EXPECT_EQ(looks.items[item].enabled, r.four) << r.name << " " << item;
            EXPECT_EQ(looks.buttons["extract"].visible, r.six) << r.name;
        }
    }
    CommandLooks looks;
    // A running compile loop enables Cancel. Applying the idle state to the same looks must then
    // disable it explicitly, as nothing else resets it.
    toolsMenuState(with(offered, [](ToolsMenuInputs &i) { i.IsCompileLoopActive = true; })).applyTo(looks);
    EXPECT_TRUE(looks.items["mnCancelCompile"].enabled);
    toolsMenuState(offered).applyTo(looks);
    EXPECT_FALSE(looks.items["mnCancelCompile"].enabled);
}
