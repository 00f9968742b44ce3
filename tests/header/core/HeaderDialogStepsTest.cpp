/*
 * Runs the header dialog's steps without a window. A test fills a HeaderFaces, gives it to
 * HeaderDialogSteps together with callbacks that write into a list, and then checks both. The
 * faces are read back through the test's own variable, so the steps must work on that object and
 * not on a copy. Where the complete list is compared, an extra, missing or reordered call fails
 * too. Closing is tested in two halves: whether the dialog may close, and what closing does.
 */
#include "header/HeaderDialogSteps.h"

#include "platform/UserInteraction.h"
#include "session/SessionState.h"

#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

namespace {

// The callbacks hold a pointer to this Recorder, so it has to stay in place and outlive the
// HeaderDialogSteps that uses them.
struct Recorder
{
    QStringList calls;
    bool scriptEmpty = false;
    QString defaultScript;
    // pagesEdited is not set here; the unload test shows that the pages then count as edited, and
    // sets it itself for the other case.
    HeaderDialogCalls make()
    {
        // Keeps the bare pointer to the name, which works because string literals live as long as
        // the program.
        auto rec = [this](const char *name) { return [this, name] { calls << QString::fromUtf8(name); }; };
        HeaderDialogCalls c;
        c.saveHeader = rec("saveHeader");
        c.updateLangTable = rec("updateLangTable");
        c.updatePkg = rec("updatePkg");
        c.updateDependencyTable = rec("updateDependencyTable");
        c.updateVenderTable = rec("updateVenderTable");
        c.selectPackageInfoTab = rec("selectTab0");
        c.focusAlgorithm = rec("focusAlgorithm");
        c.showMainWindow = rec("showMainWindow");
        c.enableExplorerMenu = rec("enableExplorer");
        c.enableCollectMenu = rec("enableCollect");
        c.closeSession = rec("closeSession");
        c.setSessionSaved = [this](bool saved) { calls << (saved ? u"saved"_s : u"changed"_s); };
        c.sessionScriptEmpty = [this] { return scriptEmpty; };
        c.giveDefaultScript = [this](const QString &s) { calls << u"defaultScript"_s; defaultScript = s; };
        return c;
    }
};

} // namespace

TEST(HeaderDialogSteps, TabSwitchWithItsGuards)
{
    Recorder r;
    HeaderFaces f;
    f.targetPlatform = 1;
    f.shown = {Face::PackageInfo};
    HeaderDialogSteps steps(f, r.make());

    steps.switchTab(0);
    EXPECT_TRUE(r.calls.isEmpty()) << "the page already showing: nothing happens";

    steps.switchTab(1);
    EXPECT_EQ(f.shown, QSet<Face>{Face::PackageName});
    EXPECT_EQ(f.caption, u"Package Name"_s);
    EXPECT_EQ(r.calls, (QStringList{u"saveHeader"_s, u"updateLangTable"_s}));

    r.calls.clear();
    // This tab has to wait for a compile: the busy face stands in and the tab strip is locked. A
    // tick with true leaves both as they are; the one with false shows Prerequisites and unlocks
    // the strip.
    steps.switchTab(2);
    EXPECT_EQ(f.shown, QSet<Face>{Face::Busy});
    EXPECT_FALSE(f.tabStripEnabled);
    EXPECT_EQ(r.calls, (QStringList{u"saveHeader"_s, u"updateLangTable"_s, u"updatePkg"_s, u"updateDependencyTable"_s}));
    steps.compileWaitTick(true);
    EXPECT_FALSE(f.tabStripEnabled);
    EXPECT_TRUE(f.shown.contains(Face::Busy));
    steps.compileWaitTick(false);
    EXPECT_TRUE(f.tabStripEnabled);
    EXPECT_EQ(f.shown, QSet<Face>{Face::Prerequisites});
    EXPECT_FALSE(f.waiting);

    r.calls.clear();
    steps.switchTab(3);
    EXPECT_EQ(f.caption, u"Vendor and Logo"_s);
    EXPECT_TRUE(f.vendorLogoEnabled);
    EXPECT_EQ(r.calls, (QStringList{u"saveHeader"_s, u"updateVenderTable"_s}));

    // Older platform: shown disabled, nothing saved, no guard.
    Recorder r0;
    HeaderFaces f0;
    f0.targetPlatform = 0;
    // The page is already showing, the state in which tab 0 above did nothing; here the caption
    // and the disabled flag are still set.
    f0.shown = {Face::VendorLogo};
    HeaderDialogSteps old(f0, r0.make());
    old.switchTab(3);
    EXPECT_EQ(f0.caption, u"Vendor / Logo (Series60 3rd edition only)"_s);
    EXPECT_FALSE(f0.vendorLogoEnabled);
    EXPECT_TRUE(r0.calls.isEmpty());
}

TEST(HeaderDialogSteps, CloseRequest)
{
    ScriptedInteraction ui;
    Recorder r;
    HeaderFaces f;
    f.shown = {Face::Prerequisites};
    HeaderDialogSteps steps(f, r.make());

    // With -1 as the algorithm the close is refused, and the dialog changes to the page where one
    // can be chosen.
    CloseOutcome o = steps.queryUnload({true, -1, false, false, false});
    EXPECT_TRUE(o.cancel);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u"Please select Signing Algorithm"_s);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(f.shown.contains(Face::PackageInfo));
    EXPECT_TRUE(r.calls.contains(u"focusAlgorithm"_s));

    // The next two questions use up these answers in order: Ok lets the dialog close and reports
    // the extraction as aborted, Cancel keeps it open.
    ui.messageAnswers = {MsgAnswer::Ok, MsgAnswer::Cancel};
    o = steps.queryUnload({false, -1, true, true, false});
    EXPECT_FALSE(o.cancel);
    EXPECT_TRUE(o.abortExtraction);
    EXPECT_EQ(ui.messages[1].text, u"Files extraction inprogress.  Do you want to exit?"_s);
    EXPECT_EQ(ui.messages[1].buttons, MsgButtons::OkCancel);
    o = steps.queryUnload({false, -1, true, true, false});
    EXPECT_TRUE(o.cancel);

    o = steps.queryUnload({true, 0, false, false, true});
    EXPECT_TRUE(o.cancel) << "refused while busy";
    // One message for the algorithm and two for the extraction: the refusal while busy shows none.
    EXPECT_EQ(ui.messages.size(), 3);
    o = steps.queryUnload({true, 1, false, false, false});
    EXPECT_FALSE(o.cancel);

    // Once the dialog is hidden, neither -1 nor busy holds the close back, though each did above.
    f.dialogVisible = false;
    EXPECT_FALSE(steps.queryUnload({true, -1, false, false, true}).cancel);
}

TEST(HeaderDialogSteps, UnloadOrderRunsOnceAndGivesAnEmptySessionItsDefaultScript)
{
    Recorder r;
    r.scriptEmpty = true;
    HeaderFaces f;
    f.targetPlatform = 1;
    f.shown = {Face::PackageInfo};
    HeaderDialogSteps steps(f, r.make());
    steps.unload(u"My App"_s);
    // The second call must add nothing, or the header would be saved and the default script given
    // twice.
    steps.unload(u"My App"_s);
    // The main window comes back first; the default script goes in last, after the saves, as the
    // Recorder goes on reporting an empty script.
    EXPECT_EQ(r.calls, (QStringList{u"showMainWindow"_s, u"enableExplorer"_s, u"changed"_s, u"saveHeader"_s,
                                    u"updateVenderTable"_s, u"updatePkg"_s, u"defaultScript"_s}));
    EXPECT_FALSE(f.tabStripEnabled);
    EXPECT_FALSE(f.pagesEnabled);

    // Pages closed as they were loaded: nothing regenerated, the session
    // not marked; an empty one still gets its default script.
    for (bool empty : {false, true}) {
        Recorder ru;
        ru.scriptEmpty = empty;
        HeaderFaces untouched;
        untouched.targetPlatform = 1;
        untouched.shown = {Face::VendorLogo};
        HeaderDialogCalls calls = ru.make();
        calls.pagesEdited = [] { return false; };
        HeaderDialogSteps s(untouched, calls);
        s.unload(u"My App"_s);
        QStringList expected{u"showMainWindow"_s, u"enableExplorer"_s};
        if (empty)
            expected << u"defaultScript"_s;
        EXPECT_EQ(ru.calls, expected);
    }

    Recorder rc;
    HeaderFaces conf;
    conf.form2Page = 0;
    conf.shown = {Face::Configurations};
    HeaderDialogSteps configurations(conf, rc.make());
    configurations.unload({});
    // Settings are no change of the session: it stays as it was.
    EXPECT_EQ(rc.calls, (QStringList{u"showMainWindow"_s, u"enableExplorer"_s}));

    Recorder rb;
    HeaderFaces batch;
    batch.form2Page = 0;
    batch.caption = u"Batch Files"_s;
    batch.shown = {Face::BatchFiles};
    HeaderDialogSteps batchSteps(batch, rb.make());
    batchSteps.unload({});
    EXPECT_EQ(rb.calls, (QStringList{u"showMainWindow"_s, u"enableExplorer"_s, u"enableCollect"_s,
                                     u"closeSession"_s, u"saved"_s}));

    // Configurations opened over the Batch Files face: closing the dialog
    // still closes the tool, as closing the tool's own face does.
    Recorder ro;
    HeaderFaces over;
    over.form2Page = 0;
    over.caption = u"Configurations"_s;
    over.shown = {Face::Configurations};
    over.batchToolOpened = true;
    HeaderDialogSteps overSteps(over, ro.make());
    overSteps.unload({});
    // Compared with the list of the batch face itself, so that the two ways of closing can't drift
    // apart.
    EXPECT_EQ(ro.calls, rb.calls);
}

TEST(HeaderDialogSteps, DefaultScriptCompilesIntoOneEnglishLanguageOnBothPlatforms)
{
    // Adjacent literals join into one, so the u prefix and the _s hold for all pieces. Platform 0
    // has its product line in round brackets; platform 1 has square ones and two vendor lines
    // before it.
    EXPECT_EQ(defaultSessionScript(0, u"Name"_s),
              u";PKG line\r\n&EN \r\n#{\"Name\"}, (0x01000000),1,0,0,TYPE=SISAPP\r\n"
              " (0x101F6F88),0,0,0,{\"Series60ProductID\"}   "_s);
    EXPECT_EQ(defaultSessionScript(1, u"Name"_s),
              u";PKG line\r\n&EN \r\n#{\"Name\"}, (0x01000000),1,0,0,TYPE=SISAPP\r\n"
              " %{\"Vendor EN\"}\r\n :\"Vendor\"\r\n [0x101F7961],0,0,0,{\"Series60ProductID\"}   "_s);
    for (int platform : {0, 1}) {
        cv::compiler::ScriptCompiler compiler;
        session::SessionEnvironment env;
        env.compiler = &compiler;
        session::SessionState s;
        s.TargetPlatform = platform;
        // Matching the expected text doesn't prove that it compiles. The counts below mean nothing
        // without a compiled state, hence ASSERT.
        ASSERT_TRUE(session::compileInto(s, defaultSessionScript(platform, u"Name"_s), env));
        EXPECT_EQ(s.state.LanguageCount, 1);
        EXPECT_EQ(s.state.LanguageCodes, QStringList{u"EN"_s});
        EXPECT_EQ(s.state.HeaderCount, 1);
        EXPECT_EQ(s.state.ComponentNames, QStringList{u"Name"_s});
        EXPECT_FALSE(s.state.ProductIdStatement.isEmpty()) << platform;
    }
}
