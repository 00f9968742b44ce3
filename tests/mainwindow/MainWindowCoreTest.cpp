// The main window's rules without widgets.
#include "mainwindow/CaretMap.h"
#include "mainwindow/CommandReceiver.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/ViewSwitch.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "session/PkgTextFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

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

TEST(CommandReceiver, EachBoxState)
{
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
        {"download", ReceiverAction::Open, true},
        {"FINISH", ReceiverAction::Open, true},
        {"/home/a.pkg", ReceiverAction::Open, true},
    };
    for (const Case &c : cases) {
        CommandReceiver r;
        ReceiverTick t;
        t.box = c.box;
        const ReceiverOutcome o = r.tick(t);
        EXPECT_EQ(o.action, c.action) << c.box.toStdString();
        EXPECT_EQ(o.clearBox, c.clear);
        EXPECT_TRUE(o.enableConfigurations);
        if (c.action == ReceiverAction::Open) {
            EXPECT_EQ(o.path, c.box);
        }
    }
    // The words act at every tick.
    CommandReceiver r;
    ReceiverTick t;
    t.box = "Download";
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Download);
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Download);
}

TEST(CommandReceiver, BusyGreyingRefusalsAndHolds)
{
    CommandReceiver r;
    ReceiverTick t;
    for (bool ReceiverTick::*flag : {&ReceiverTick::batchExtracting, &ReceiverTick::extracting,
                                     &ReceiverTick::compileLoopActive, &ReceiverTick::building}) {
        ReceiverTick b;
        b.*flag = true;
        EXPECT_FALSE(r.tick(b).enableConfigurations);
    }
    t.box = "/a.pkg";
    t.explorerVisible = true;
    ReceiverOutcome o = r.tick(t);
    EXPECT_EQ(o.action, ReceiverAction::RefuseExplorer);
    EXPECT_TRUE(o.clearBox);
    t.explorerVisible = false;
    t.batchFilesVisible = true;
    EXPECT_EQ(r.tick(t).action, ReceiverAction::RefuseBatchFiles);
    t.batchFilesVisible = false;
    // A modal dialog or an open under way: the path stays in the box.
    t.modalShown = true;
    o = r.tick(t);
    EXPECT_EQ(o.action, ReceiverAction::Hold);
    EXPECT_FALSE(o.clearBox);
    t.modalShown = false;
    t.openRunning = true;
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Hold);
    t.openRunning = false;
    t.box = "Download";
    t.modalShown = true;
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Download) << "words still act";
}

TEST(CommandReceiver, DeferredOpensAtTheFirstIdleTick)
{
    CommandReceiver r;
    r.defer("/waiting.cpf");
    ReceiverTick t;
    t.compileOrBuildRunning = true;
    t.box = "/next.pkg";
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Hold) << "a new path waits behind the deferred one";
    t.box.clear();
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Idle);
    t.compileOrBuildRunning = false;
    t.modalShown = true;
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Idle);
    t.modalShown = false;
    const ReceiverOutcome o = r.tick(t);
    EXPECT_EQ(o.action, ReceiverAction::OpenDeferred);
    EXPECT_EQ(o.path, "/waiting.cpf");
    EXPECT_FALSE(o.clearBox);
    EXPECT_FALSE(r.deferred().has_value());
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Idle);
}

namespace {

// A second start's side of a file it handed over.
struct Sender
{
    QString path;
    bool waiting = true;
    int taken = 0;
    QStringList refusals;

    HandedOverFile file()
    {
        return {path, [this] { return waiting; },
                [this] {
                    ++taken;
                    waiting = false;
                    return true;
                },
                [this](const QString &why) {
                    refusals << why;
                    waiting = false;
                }};
    }
};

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
        Sender s{c.path};
        r.handOver(s.file());
        if (c.why.isEmpty()) {
            EXPECT_TRUE(s.refusals.isEmpty());
            EXPECT_EQ(r.waitingFiles(), 1);
        } else {
            EXPECT_EQ(s.refusals, QStringList{c.why});
            EXPECT_EQ(r.waitingFiles(), 0);
        }
        EXPECT_EQ(s.taken, 0);
    }
}

// Files handed over while the copy cannot open them wait, each for its own
// turn; each is taken (its sender told) only when it is opened.
TEST(CommandReceiver, HandedOverFilesWaitAndAreTakenOneAfterTheOther)
{
    const QString dir = cvtest::testDir();
    Sender a{dir + "/a.pkg"}, b{dir + "/b.cpf"}, gone{dir + "/gone.pkg"}, c{dir + "/c.pkg"}, d{dir + "/d.pkg"};
    for (Sender *s : {&a, &b, &gone, &c, &d})
        ASSERT_TRUE(cvtest::writeFile(s->path, "&EN\r\n"));
    CommandReceiver r;
    for (Sender *s : {&a, &b, &gone, &c, &d})
        r.handOver(s->file());
    ASSERT_EQ(r.waitingFiles(), 5);

    // A box shown, an open under way, a build: nothing is taken.
    for (bool ReceiverTick::*busy : {&ReceiverTick::modalShown, &ReceiverTick::openRunning,
                                     &ReceiverTick::compileOrBuildRunning}) {
        ReceiverTick t;
        t.*busy = true;
        EXPECT_NE(r.tick(t).action, ReceiverAction::OpenHandedOver);
    }
    EXPECT_EQ(a.taken + b.taken, 0);

    // Idle, with a word in the box: one file per tick, in order, the word
    // acting again once none waits.
    ReceiverTick t;
    t.box = "Download";
    ReceiverOutcome o = r.tick(t);
    EXPECT_EQ(o.action, ReceiverAction::OpenHandedOver);
    EXPECT_EQ(o.path, a.path);
    EXPECT_FALSE(o.clearBox);
    EXPECT_EQ(a.taken, 1);
    EXPECT_EQ(b.taken, 0);
    o = r.tick(t);
    EXPECT_EQ(o.path, b.path);
    EXPECT_EQ(b.taken, 1);

    // A sender that gave up is passed over; a file removed while it waited
    // is refused at its turn, and the next one opened.
    gone.waiting = false;
    ASSERT_TRUE(QFile::remove(c.path));
    o = r.tick(t);
    EXPECT_EQ(o.action, ReceiverAction::OpenHandedOver);
    EXPECT_EQ(o.path, d.path);
    EXPECT_EQ(gone.taken, 0);
    EXPECT_EQ(c.refusals, QStringList{"No such file or directory"});
    EXPECT_EQ(r.tick(t).action, ReceiverAction::Download);

    // The SIS Explorer or Batch Files shown: the sender hears why, and the
    // copy says it too.
    const std::pair<bool ReceiverTick::*, ReceiverAction> shownWindows[] = {
        {&ReceiverTick::explorerVisible, ReceiverAction::RefuseExplorer},
        {&ReceiverTick::batchFilesVisible, ReceiverAction::RefuseBatchFiles}};
    for (const auto &[shown, refusal] : shownWindows) {
        Sender e{a.path};
        r.handOver(e.file());
        ReceiverTick w;
        w.*shown = true;
        const ReceiverOutcome refused = r.tick(w);
        EXPECT_EQ(refused.action, refusal);
        EXPECT_FALSE(refused.clearBox);
        ASSERT_EQ(e.refusals.size(), 1);
        EXPECT_TRUE(e.refusals[0].endsWith(" window is open")) << e.refusals[0].toStdString();
        EXPECT_EQ(e.taken, 0);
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
