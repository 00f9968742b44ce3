// The main window's rules without widgets.
#include "mainwindow/CaretMap.h"
#include "mainwindow/CommandReceiver.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/PackageTabs.h"
#include "mainwindow/ViewSwitch.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "session/PkgTextFile.h"

#include "TestSupport.h"
#include "platform/files/FileWriterFault.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace mainwindow;

TEST(MainLayout, DesignSizeGivesTheDocumentedRectangles)
{
    MainLayout l = designLayout();
    LayoutFrame f;
    f.W = 10860;
    f.H = 6735;
    AdjustForm(f, l);
    EXPECT_EQ(l.XTab1, (TwipsRect{0, 400, 10760, 5225}));
    EXPECT_EQ(l.Frame1, (TwipsRect{70, 760, 7720, 4775}));
    EXPECT_EQ(l.XTab2, (TwipsRect{7880, 840, 2805, 4675}));
    EXPECT_EQ(l.Text2, (TwipsRect{5, 370, 10735, 5235}));
    EXPECT_EQ(l.TreeView1, (TwipsRect{20, 120, 7680, 4635}));
    EXPECT_EQ(l.Text1, l.TreeView1);
    EXPECT_TRUE(l.XTab2Visible);
    EXPECT_EQ(l.lineRight, 10860);
    // Caption frames placed with the view caption's width: mode, view, platform
    // left to right with gaps of 45, ending 245 from the right edge.
    EXPECT_EQ(l.Picture10.left + l.Picture10.width + 45, l.Picture2.left);
    EXPECT_EQ(l.Picture2.left + l.Picture2.width + 45, l.Picture5.left);
    EXPECT_EQ(f.W - (l.Picture5.left + l.Picture5.width), 245);
    EXPECT_EQ(l.Picture16, (TwipsRect{10, 330, 2760, 4315}));
    EXPECT_EQ(l.TreeView7.height, 4315 - 340);
}

TEST(MainLayout, TooSmallSkipsOnlyNegativeRulesAndRestoreLaysOutAgain)
{
    MainLayout l = designLayout();
    LayoutFrame f;
    f.W = 10860;
    f.H = 6735;
    AdjustForm(f, l);
    const MainLayout normal = l;
    f.W = 1500;
    f.H = 1200;
    AdjustForm(f, l);
    EXPECT_EQ(l.XTab1.height, normal.XTab1.height) << "H - 1510 < 0: kept";
    EXPECT_EQ(l.XTab1.width, 1400);
    EXPECT_EQ(l.Frame1.width, normal.Frame1.width) << "1400 - 3040 < 0: kept";
    EXPECT_EQ(l.XTab2.left, 1500 - 2980) << "positions may be negative";
    EXPECT_EQ(l.Text2.width, 1375);
    f.W = 10860;
    f.H = 6735;
    AdjustForm(f, l);
    EXPECT_EQ(l, normal);
}

TEST(MainLayout, TreeSwitchAndSetUpGeometry)
{
    MainLayout l = designLayout();
    LayoutFrame f;
    f.W = 10860;
    f.H = 6735;
    TreeViewLayout(f, l);
    EXPECT_EQ(l.XTab1.width, 10770) << "W - 90 on the switch";
    EXPECT_EQ(l.Frame1, (TwipsRect{70, 760, 10770 - 3040, 5225 - 450}));
    InitialViewLayout(l);
    EXPECT_EQ(l.Frame1, (TwipsRect{85, 760, 10770 - 2420, 5225 - 450}));
    EXPECT_EQ(l.TreeView1.width, l.Frame1.width - 40);
}

TEST(MainLayout, TwipsConvertAtTheLogicalResolution)
{
    EXPECT_EQ(twipsToPixels(1440, 96), 96);
    EXPECT_EQ(twipsToPixels(10860, 96), 724);
    EXPECT_EQ(pixelsToTwips(724, 96), 10860);
    EXPECT_EQ(twipsToPixels(1440, 120), 120);
    // Within one pixel (10 twips at 144 dpi) after a way through pixels.
    EXPECT_NEAR(pixelsToTwips(twipsToPixels(6735, 144), 144), 6735, 10);
}

TEST(CaretMap, TextValueAndViewText)
{
    EXPECT_EQ(toViewText("a\r\nb\nc\rd\r\n"), "a\nb\nc\nd\n");
    EXPECT_EQ(toViewText("\r\r\n\n"), "\n\n\n");
    EXPECT_EQ(toValueText("a\nb\n"), "a\r\nb\r\n");
    // Pasted LF-only text reads back with CR LF breaks.
    EXPECT_EQ(toValueText(toViewText("x\ny\n")), "x\r\ny\r\n");
}

TEST(CaretMap, OffsetsBothWays)
{
    const QString value = "ab\r\ncd\r\n\r\nef";
    // view: "ab\ncd\n\nef"
    struct Case {
        int offset, view;
    };
    for (const Case &c : {Case{0, 0}, Case{2, 2}, Case{3, 2} /* between CR and LF: the break */, Case{4, 3},
                          Case{6, 5}, Case{8, 6}, Case{10, 7}, Case{12, 9}, Case{99, 9}}) {
        EXPECT_EQ(viewPosition(value, c.offset), c.view) << c.offset;
    }
    EXPECT_EQ(valueOffset(3, 1), 4);
    EXPECT_EQ(valueOffset(7, 3), 10);
}

TEST(CaretMap, ReadOut)
{
    struct Case {
        ViewCaret start, end;
        int offset;
        QString panel3, panel4;
    };
    const QList<Case> cases = {
        {{0, 0, 0}, {0, 0, 0}, 0, "Ln 1", "Col 1"},             // start of the text
        {{2, 0, 10}, {2, 0, 10}, 12, "Ln 3", "Col 1"},          // just after a break
        {{0, 4, 4}, {0, 7, 7}, 4, "Ln 1", "Col 5 - 8"},         // three characters from column 5
        {{2, 3, 13}, {4, 1, 25}, 15, "Ln 3 - 5", "Col 4"},      // across two breaks
        {{1, 0, 5}, {2, 0, 9}, 6, "Ln 2 - 3", "Col 1"},         // a selection of one break
    };
    for (const Case &c : cases) {
        const CaretReadOut r = readOut(c.start, c.end);
        EXPECT_EQ(r.CaretOffset, c.offset);
        EXPECT_EQ(r.panel3, c.panel3);
        EXPECT_EQ(r.panel4, c.panel4);
    }
}

TEST(ViewSwitch, Decisions)
{
    SwitchInput in;
    in.treeEmpty = false;
    in.textEmpty = false;
    in.scriptLength = 65535;
    EXPECT_FALSE(asksLengthQuestion(in));
    EXPECT_EQ(switchTarget(in, false, false), SwitchTarget::TextView);
    in.scriptLength = 65536;
    EXPECT_TRUE(asksLengthQuestion(in));
    EXPECT_EQ(switchTarget(in, true, true), SwitchTarget::TextView);
    EXPECT_EQ(switchTarget(in, true, false), SwitchTarget::TreeView) << "No keeps the tree through the tree branch";
    in.pkgView = true;
    EXPECT_FALSE(asksLengthQuestion(in)) << "only asked on the way to the text";
    in.treeEmpty = true;
    EXPECT_EQ(switchTarget(in, false, false), SwitchTarget::None);
    in.treeEmpty = false;
    in.textEmpty = true;
    EXPECT_EQ(switchTarget(in, false, false), SwitchTarget::None);
    in.textEmpty = false;
    in.switchEnabled = false;
    EXPECT_FALSE(asksLengthQuestion(in));
    EXPECT_EQ(switchTarget(in, false, false), SwitchTarget::None);

    EXPECT_EQ(treeReturn(true, "a\r\n", "a\r\n"), TreeReturn::Unchanged);
    EXPECT_EQ(treeReturn(true, "file\r\n", "FILE\r\n"), TreeReturn::AskRecompile) << "letter case counts";
    EXPECT_EQ(treeReturn(false, "a", "b"), TreeReturn::NoComparison);
    EXPECT_EQ(recompileScript("x"), "  x  ");
}

// Which typed lines a compile leaves out: the text view asks about those
// before a command takes the text.
TEST(ViewSwitch, RefusedLinesOfTypedText)
{
    const struct {
        const char *typed;
        const char *compiled;
        QStringList refused;
    } cases[] = {
        {";a\r\n\"broken-line\r\n;b", ";a\r\n;b\r\n", {"\"broken-line"}},
        {"  &EN , FR \r\n\r\n", "&en,fr\r\n", {}},
        // Options after the last quote are written short.
        {"\"a.txt\"-\"!:\\a.txt\", FILE\r\n#{\"App\"},(0x1),1,0,0,TYPE=SISAPP",
         "\"a.txt\"-\"!:\\a.txt\", FF\r\n#{\"App\"},(0x1),1,0,0,TYPE=SA\r\n", {}},
        // A line the script holds once is kept once; order counts.
        {"&EN\r\n;x\r\n&EN", "&EN\r\n;x\r\n", {"&EN"}},
        {";x\r\n;y", ";y\r\n;x\r\n", {";y"}},
        {"garbage\n;kept\rmore garbage", ";kept\r\n", {"garbage", "more garbage"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusedLines(c.typed, c.compiled), c.refused) << c.typed;

    EXPECT_EQ(typedTextStep(TreeReturn::Unchanged, {}), TypedTextStep::Nothing);
    EXPECT_EQ(typedTextStep(TreeReturn::NoComparison, {"x"}), TypedTextStep::Nothing);
    EXPECT_EQ(typedTextStep(TreeReturn::AskRecompile, {}), TypedTextStep::Take);
    EXPECT_EQ(typedTextStep(TreeReturn::AskRecompile, {"x"}), TypedTextStep::Ask);
    EXPECT_EQ(typedTextAnswer(MsgAnswer::Yes), TypedTextAction::Take);
    EXPECT_EQ(typedTextAnswer(MsgAnswer::No), TypedTextAction::PutBack);
    EXPECT_EQ(typedTextAnswer(MsgAnswer::Cancel), TypedTextAction::Keep);
}

// Every real script as typed (or pasted) whole keeps all its lines through
// the compiler, and so does its compiled form: no question for them; a
// broken line typed into either is the one refused.
TEST(ViewSwitch, FixtureScriptsLoseNoLineThroughTheCompiler)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixture("pkg"));
    const QStringList names = dir.entryList({"*.pkg"}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 10);
    cv::compiler::ScriptCompiler compiler;
    const auto compile = [&compiler](const QString &script, int platform) {
        cv::compiler::CompileInput in;
        in.script = recompileScript(script);
        in.TargetPlatform = platform;
        return compiler.compile(in).SessionScript;
    };
    for (const QString &name : names) {
        const QString text = session::decodePkgText(cvtest::readFile(dir.filePath(name)));
        const int platform = name.startsWith("v9") ? 1 : 0;
        const QString compiled = compile(text, platform);
        EXPECT_EQ(refusedLines(text, compiled), QStringList()) << name.toStdString();
        EXPECT_EQ(refusedLines(compiled, compile(compiled, platform)), QStringList()) << name.toStdString();
        const QString typed = compiled + "\"broken-line\r\n;my note";
        EXPECT_EQ(refusedLines(typed, compile(typed, platform)), QStringList({"\"broken-line"})) << name.toStdString();
    }
}

// The box takes the update agent's words alone: any other text, a file's
// name too, is emptied and opens nothing.
TEST(CommandReceiver, TheBoxTakesOnlyTheUpdateAgentsWords)
{
    const QString dir = cvtest::testDir();
    ASSERT_TRUE(cvtest::writeFile(dir + "/x.pkg", "&EN\r\n"));
    struct Case {
        QString box;
        ReceiverAction action;
        bool clear;
    };
    const QList<Case> cases = {
        {"", ReceiverAction::Idle, false},
        {"proc_ok", ReceiverAction::Idle, false},
        {"Download", ReceiverAction::Download, false},
        {"Finish", ReceiverAction::Finish, false},
        {"download", ReceiverAction::Idle, true},
        {"FINISH", ReceiverAction::Idle, true},
        {"x.pkg", ReceiverAction::Idle, true},
        {dir + "/x.pkg", ReceiverAction::Idle, true},
    };
    for (const Case &c : cases) {
        CommandReceiver r;
        ReceiverTick t;
        t.box = c.box;
        const ReceiverOutcome o = r.tick(t);
        EXPECT_EQ(o.action, c.action) << c.box.toStdString();
        EXPECT_EQ(o.clearBox, c.clear) << c.box.toStdString();
        EXPECT_FALSE(o.file.has_value());
        EXPECT_TRUE(o.enableConfigurations);
        EXPECT_EQ(r.waitingFiles(), 0);
    }
    // The words act at every tick, also while a box is shown.
    CommandReceiver r;
    ReceiverTick t;
    t.box = "Download";
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Download);
    t.modalShown = true;
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Download);
    for (bool ReceiverTick::*flag : {&ReceiverTick::batchExtracting, &ReceiverTick::extracting,
                                     &ReceiverTick::compileLoopActive, &ReceiverTick::building}) {
        ReceiverTick b;
        b.*flag = true;
        EXPECT_FALSE(r.tick(b).enableConfigurations);
    }
}

namespace {

// A second start's side of a file it handed over: what it heard.
struct Sender : HandOverSender
{
    bool there = true; // still waits on its connection
    bool givenBack = false;
    QStringList heard;
    bool queued() override
    {
        if (there)
            heard << "queued";
        return there;
    }
    bool handedBack() const override { return givenBack; }
    void opening() override { hear("opening"); }
    void opened() override { hear("opened"); }
    void notOpened(const QString &why) override { hear("not opened: " + why); }
    void cancelled() override { hear("cancelled"); }
    void handBack() override { hear("handed back"); }
    void hear(const QString &what)
    {
        if (there)
            heard << what;
    }
};

HandedOverFile handed(const QString &path, const std::shared_ptr<Sender> &sender)
{
    return {path, sender};
}

} // namespace

TEST(CommandReceiver, AFileThatCannotBeOpenedIsRefusedAtOnceWithItsReason)
{
    const QString dir = cvtest::testDir();
    ASSERT_TRUE(cvtest::writeFile(dir + "/a.pkg", "&EN\r\n"));
    ASSERT_TRUE(cvtest::writeFile(dir + "/p.mbm", "x"));
    ASSERT_TRUE(QDir().mkpath(dir + "/folder.pkg"));
    const struct {
        QString path;
        QString why;
    } cases[] = {
        {dir + "/missing.pkg", "No such file or directory"},
        {dir + "/folder.pkg", "not a file"},
        {"a.pkg", "not an absolute path"},
        {dir + "/p.mbm", "unknown file type"},
        {"/" + QString(5000, 'a') + ".pkg", "the path is too long"},
        {dir + "/a.pkg", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.left(80).toStdString());
        CommandReceiver r;
        auto s = std::make_shared<Sender>();
        r.handOver(handed(c.path, s));
        if (c.why.isEmpty()) {
            EXPECT_EQ(s->heard, QStringList{"queued"});
            EXPECT_EQ(r.waitingFiles(), 1);
        } else {
            EXPECT_EQ(s->heard, QStringList{"not opened: " + c.why});
            EXPECT_EQ(r.waitingFiles(), 0);
        }
    }
}

// Files handed over while the copy cannot open them wait, in order, each
// for its own turn however long that takes, also when their senders have
// gone; each sender hears how its open went.
TEST(CommandReceiver, HandedOverFilesWaitTheirTurnAndTheirSendersHearTheOutcome)
{
    const QString dir = cvtest::testDir();
    const QStringList names{"a.pkg", "b.cpf", "gone.pkg", "removed.pkg", "d.pkg", "e.pkg", "f.pkg"};
    std::vector<std::shared_ptr<Sender>> s;
    CommandReceiver r;
    for (const QString &name : names) {
        ASSERT_TRUE(cvtest::writeFile(dir + "/" + name, "&EN\r\n"));
        s.push_back(std::make_shared<Sender>());
        r.handOver(handed(dir + "/" + name, s.back()));
    }
    ASSERT_EQ(r.waitingFiles(), names.size());
    for (const auto &sender : s)
        EXPECT_EQ(sender->heard, QStringList{"queued"}) << "told at once";

    // A box shown, an open under way, a build: nothing is opened.
    for (bool ReceiverTick::*busy : {&ReceiverTick::modalShown, &ReceiverTick::openRunning,
                                     &ReceiverTick::compileOrBuildRunning}) {
        ReceiverTick t;
        t.*busy = true;
        EXPECT_EQ(r.tick(t).action, ReceiverAction::Idle);
    }
    EXPECT_EQ(r.waitingFiles(), names.size());

    // Idle, with a word in the box: one file per tick, in order, the word
    // acting again once none waits.
    ReceiverTick t;
    t.box = "Download";
    const auto next = [&](int i, session::OpenOutcome outcome, const QString &failure = {}) {
        ReceiverOutcome o = r.tick(t);
        EXPECT_EQ(o.action, ReceiverAction::OpenHandedOver);
        EXPECT_EQ(o.path, dir + "/" + names[i]);
        EXPECT_FALSE(o.clearBox);
        if (s[i]->there)
            EXPECT_EQ(s[i]->heard.last(), "opening");
        if (!o.file)
            return QString("no file");
        return r.openEnded(std::move(*o.file), outcome, failure);
    };
    EXPECT_EQ(next(0, session::OpenOutcome::Opened), "");
    EXPECT_EQ(s[0]->heard, (QStringList{"queued", "opening", "opened"}));
    EXPECT_EQ(next(1, session::OpenOutcome::Failed, "Invalid Corvane Package File."), "")
        << "the open said it itself";
    EXPECT_EQ(s[1]->heard.last(), "not opened: Invalid Corvane Package File.");
    // One whose open said nothing: the copy says it, naming the file.
    {
        auto quiet = std::make_shared<Sender>();
        CommandReceiver q;
        q.handOver(handed(dir + "/a.pkg", quiet));
        ReceiverOutcome o = q.tick({});
        ASSERT_TRUE(o.file.has_value());
        EXPECT_EQ(q.openEnded(std::move(*o.file), session::OpenOutcome::Failed, {}),
                  "Error opening file: " + dir + "/a.pkg\r\nThe file could not be opened.");
        EXPECT_EQ(quiet->heard.last(), "not opened: the file could not be opened");
    }
    // A sender that has gone: its file is opened all the same.
    s[2]->there = false;
    EXPECT_EQ(next(2, session::OpenOutcome::Opened), "");
    // A file removed while it waited: refused at its turn, the copy says
    // so naming it, and the next one is opened.
    ASSERT_TRUE(QFile::remove(dir + "/removed.pkg"));
    ReceiverOutcome o = r.tick(t);
    EXPECT_EQ(o.action, ReceiverAction::RefuseHandedOver);
    EXPECT_EQ(o.message, "Error opening file: " + dir + "/removed.pkg\r\nNo such file or directory.");
    EXPECT_EQ(s[3]->heard.last(), "not opened: No such file or directory");
    // The user cancels at the file's own question.
    EXPECT_EQ(next(4, session::OpenOutcome::Cancelled), "");
    EXPECT_EQ(s[4]->heard.last(), "cancelled");
    // A compile began meanwhile: the open waits for it, its sender still
    // waiting; then it is opened before the next file.
    EXPECT_EQ(next(5, session::OpenOutcome::Deferred), "");
    EXPECT_EQ(s[5]->heard.last(), "opening");
    t.compileOrBuildRunning = true;
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Download);
    t.compileOrBuildRunning = false;
    o = r.tick(t);
    EXPECT_EQ(o.action, ReceiverAction::OpenDeferred);
    EXPECT_EQ(o.path, dir + "/e.pkg");
    ASSERT_TRUE(o.file.has_value());
    EXPECT_EQ(r.openEnded(std::move(*o.file), session::OpenOutcome::Opened, {}), "");
    EXPECT_EQ(s[5]->heard.last(), "opened");
    // Removed between the check and the open: the copy says so, naming it.
    o = r.tick(t);
    ASSERT_EQ(o.action, ReceiverAction::OpenHandedOver);
    ASSERT_TRUE(QFile::remove(dir + "/f.pkg"));
    EXPECT_EQ(r.openEnded(std::move(*o.file), session::OpenOutcome::NothingToOpen, {}),
              "Error opening file: " + dir + "/f.pkg\r\nNo such file or directory.");
    EXPECT_EQ(s[6]->heard.last(), "not opened: No such file or directory");
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Download);
    EXPECT_EQ(r.waitingFiles(), 0);

    // The SIS Explorer or Batch Files shown: the sender hears why, and the
    // copy says it too.
    const std::pair<bool ReceiverTick::*, ReceiverAction> shownWindows[] = {
        {&ReceiverTick::explorerVisible, ReceiverAction::RefuseExplorer},
        {&ReceiverTick::batchFilesVisible, ReceiverAction::RefuseBatchFiles}};
    for (const auto &[shown, refusal] : shownWindows) {
        auto e = std::make_shared<Sender>();
        r.handOver(handed(dir + "/a.pkg", e));
        ReceiverTick w;
        w.*shown = true;
        const ReceiverOutcome refused = r.tick(w);
        EXPECT_EQ(refused.action, refusal);
        EXPECT_FALSE(refused.clearBox);
        ASSERT_EQ(e->heard.size(), 2);
        EXPECT_TRUE(e->heard[1].endsWith(" window is open")) << e->heard[1].toStdString();
    }
}

// The queue has a bound: past it a file is refused, saying why; a file
// whose sender was told that the copy ends is its sender's again.
TEST(CommandReceiver, TheQueueIsBoundedAndAnEndingCopyGivesFilesBack)
{
    const QString dir = cvtest::testDir();
    ASSERT_TRUE(cvtest::writeFile(dir + "/a.pkg", "&EN\r\n"));
    CommandReceiver r;
    std::vector<std::shared_ptr<Sender>> s;
    for (std::size_t i = 0; i < CommandReceiver::kMaxWaitingFiles + 2; ++i) {
        s.push_back(std::make_shared<Sender>());
        r.handOver(handed(dir + "/a.pkg", s.back()));
    }
    EXPECT_EQ(r.waitingFiles(), qsizetype(CommandReceiver::kMaxWaitingFiles));
    EXPECT_EQ(s[CommandReceiver::kMaxWaitingFiles - 1]->heard, QStringList{"queued"});
    for (std::size_t i = CommandReceiver::kMaxWaitingFiles; i < s.size(); ++i)
        EXPECT_EQ(s[i]->heard, QStringList{"not opened: too many files are waiting to be opened"});

    // A sender gone before its file was queued: not taken.
    auto late = std::make_shared<Sender>();
    late->there = false;
    CommandReceiver other;
    other.handOver(handed(dir + "/a.pkg", late));
    EXPECT_EQ(other.waitingFiles(), 0);

    // Given back: passed over, and room again for another.
    for (std::size_t i = 0; i < CommandReceiver::kMaxWaitingFiles; ++i)
        s[i]->givenBack = i != 3;
    auto more = std::make_shared<Sender>();
    r.handOver(handed(dir + "/a.pkg", more));
    EXPECT_EQ(more->heard, QStringList{"queued"});
    ReceiverOutcome o = r.tick({});
    ASSERT_EQ(o.action, ReceiverAction::OpenHandedOver);
    EXPECT_EQ(s[3]->heard.last(), "opening");
    r.openEnded(std::move(*o.file), session::OpenOutcome::Opened, {});
    o = r.tick({});
    ASSERT_EQ(o.action, ReceiverAction::OpenHandedOver);
    EXPECT_EQ(more->heard.last(), "opening");
}

// An open cut short by the copy's end (its boxes answered by themselves):
// nobody cancelled or refused the file, which goes back to its sender and
// nothing is said; one that opened all the same is opened.
TEST(CommandReceiver, AnOpenCutShortByTheEndGivesTheFileBack)
{
    const QString dir = cvtest::testDir();
    ASSERT_TRUE(cvtest::writeFile(dir + "/a.pkg", "&EN\r\n"));
    using session::OpenOutcome;
    for (const OpenOutcome outcome : {OpenOutcome::Cancelled, OpenOutcome::SaveFailed, OpenOutcome::Failed,
                                      OpenOutcome::Deferred, OpenOutcome::Opened}) {
        SCOPED_TRACE(int(outcome));
        CommandReceiver r;
        auto s = std::make_shared<Sender>();
        r.handOver(handed(dir + "/a.pkg", s));
        ReceiverOutcome o = r.tick({});
        ASSERT_TRUE(o.file.has_value());
        EXPECT_EQ(r.openEnded(std::move(*o.file), outcome, "why", true), "");
        EXPECT_EQ(s->heard.last(), outcome == OpenOutcome::Opened ? "opened" : "handed back");
        EXPECT_EQ(r.waitingFiles(), 0);
    }
}

TEST(DownloadText, DotsWithTheAgentAndClearingWithout)
{
    DownloadTextState s;
    s.IsUpdateDownloading = true;
    QStringList texts;
    for (int i = 0; i < 5; ++i) {
        const DownloadTextTick t = downloadTextTick(s, true);
        EXPECT_TRUE(t.showIcon);
        EXPECT_FALSE(t.stopTimer);
        texts << t.panelText;
    }
    EXPECT_EQ(texts, QStringList({"Downloading Update file", "Downloading Update file.", "Downloading Update file..",
                                  "Downloading Update file...", "Downloading Update file"}));
    DownloadTextTick t = downloadTextTick(s, false);
    EXPECT_TRUE(t.stopTimer);
    EXPECT_EQ(t.panelText, "");
    EXPECT_FALSE(s.IsUpdateDownloading);
    EXPECT_EQ(s.DownloadDotCount, 2) << "never reset";
    // After Finish the timer keeps clearing.
    t = downloadTextTick(s, true);
    EXPECT_FALSE(t.stopTimer);
    EXPECT_FALSE(t.showIcon);
    EXPECT_EQ(t.panelText, "");
}

// One package per file: a package's tab refuses the file of another, and a
// look that cannot tell is a refusal saying why (it counted as another
// file, and the save went ahead over what it could not look at).
TEST(PackageFiles, AFileOfAnotherPackageOrOneThatCannotBeLookedAtIsRefused)
{
    const QString d = cvtest::testDir() + QStringLiteral("/");
    cvtest::writeFile(d + "main.pkg", "main");
    cvtest::writeFile(d + "sub.pkg", "sub");
    mainwindow::MainState s;
    mainwindow::noteTabFile(s, 1, d + "sub.pkg");
    QString failure;
    EXPECT_TRUE(mainwindow::isFileOfAnotherPackage(s, d + "main.pkg", 1, d + "./main.pkg", &failure));
    EXPECT_TRUE(mainwindow::isFileOfAnotherPackage(s, d + "main.pkg", 0, d + "sub.pkg", &failure));
    EXPECT_FALSE(mainwindow::isFileOfAnotherPackage(s, d + "main.pkg", 1, d + "sub.pkg", &failure));
    EXPECT_FALSE(mainwindow::isFileOfAnotherPackage(s, d + "main.pkg", 1, d + "new.pkg", &failure));
    EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);

    fileid::testing::setStatHook([](int, const char *name, struct stat &) {
        return std::strstr(name, "sub.pkg") ? EIO : 0;
    });
    const bool refused = mainwindow::isFileOfAnotherPackage(s, d + "main.pkg", 0, d + "new.pkg", &failure);
    fileid::testing::setStatHook({});
    EXPECT_TRUE(refused);
    EXPECT_TRUE(failure.startsWith("cannot look at ") && failure.endsWith(": Input/output error"))
        << qPrintable(failure);
}
