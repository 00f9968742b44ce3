// New Session, Close Session's prompt and the close guard as decisions: the
// values New sets on both platforms, every answer of the save prompt, the
// refusals, and the guard over extracting x changed x building.

#include "SessionTestSupport.h"
#include "TestSupport.h"

#include "commands/lifecycle/SessionLifecycle.h"
#include "platform/UserInteraction.h"
#include "shell/Module1.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace commands;
using session::SessionState;

namespace {

// Stands in for the window side of a session. The public fields set its answers beforehand, and
// saves and resetLists record what the commands asked of it, so the tests need no real window.
class Host : public session::OpenHost
{
public:
    bool explorer = false;
    bool batch = false;
    bool saveResult = true;
    int saves = 0;
    bool isSisExplorerVisible() const override { return explorer; }
    bool isBatchFilesVisible() const override { return batch; }
    bool isBusy() const override { return false; }
    // The attempt is counted before the result is given, so a save that fails still shows as one
    // call. The session state is not touched here.
    bool saveSession() override
    {
        ++saves;
        return saveResult;
    }
    std::optional<int> askPlatform(int p) override { return p; }
    bool openSisPackage(const QString &, bool, SessionState &) override { return false; }
    void recentFilesChanged(const QStringList &) override {}
    QList<session::ResetList> resetLists;
    // The lists are only recorded. Nothing is carried out, so a test can check which effects were
    // requested and how often.
    void applyResetEffects(const session::ResetList &l) override { resetLists.append(l); }
    void sessionOpened(session::FileType, bool) override {}
    void openBitmap(const QString &) override {}
};

// An unsaved session whose fields hold values unlike those of a new one, so that a reset left out
// shows up: UndoTop is 5 here and has to be 0 after New. A field added to the reset should get
// such a value here too.
SessionState changedSession(int platform)
{
    SessionState s;
    s.TargetPlatform = platform;
    s.SessionScript = ";old\r\n";
    s.SessionFilePath = "/work/old.cpf";
    s.IsSessionSaved = false;
    s.OutputSisPath = "/out/old.sis";
    s.ProjectName = "P";
    s.ProjectDescription = "D";
    s.ProjectOwner = "O";
    s.LastBuilt = "yesterday";
    s.UndoIndex = 3;
    s.UndoTop = 5;
    s.LastUndoOperation = "Cut";
    s.IsStubSis = true;
    s.IsEditMode = false;
    s.ExtractableFileCount = 4;
    s.OpenedSisPath = "/in/x.sis";
    s.SelectedNodeIndex = 2;
    s.TargetSisFile = "/out/target.sis";
    s.state.SignatureStatement = "*\"k\",\"c\"";
    s.state.SignatureCount = 1;
    s.state.KeyPassword = "pw";
    s.state.LogoStatement = "=\"l.mbm\",\"image/x-mbm\",\"c:\\l.mbm\"";
    s.state.LocalizedVendorStatement = "%{\"V\"}";
    s.state.UniqueVendorStatement = ":\"V\"";
    return s;
}

// Built anew for every pass, so that recorded messages, save counts and reset lists start empty.
struct Fixture {
    session::SessionEnvironment env = sessiontest::compilingEnvironment(cvtest::testDir() + "/tool/");
    Host host;
    // newSession() is not handed this object, yet its messages arrive here: it takes effect by
    // being alive. It must therefore exist before the command under test is called.
    ScriptedInteraction ui;
};

} // namespace

// Starts from a session full of old values and checks that each is replaced or emptied, then looks
// at the default script and its compiled tree.
TEST(NewSession, SetsEveryValueOnBothPlatforms)
{
    struct Case {
        int platform;
        const char *output;
        const char *product;
        // The pieces left by splitting the script at its line breaks. The text for platform 1,
        // spelled out at the end of this test, has five breaks and so six pieces; platform 0 lacks
        // the two vendor lines and has four.
        int lines;
    } cases[] = {{0, "Unnamed.sis", "(0x101F6F88),0,0,0,{\"Series60ProductID\"}", 4},
                 {1, "Unnamed.sisx", "[0x101F7961],0,0,0,{\"Series60ProductID\"}", 6}};
    for (const Case &c : cases) {
        Fixture f;
        SessionState s = changedSession(c.platform);
        // Marked as saved, so that no prompt comes in between and only the reset itself is tested.
        s.IsSessionSaved = true;
        // Any value but 0 would do; it makes the reset of the counter visible.
        Module1::NamelessFileCounter = 9;

        ASSERT_EQ(newSession(s, f.host, f.env, "Unnamed"), Outcome::Done);
        EXPECT_TRUE(f.ui.messages.isEmpty()) << "a saved session asks nothing";
        EXPECT_EQ(s.SessionFilePath, "Unnamed");
        EXPECT_EQ(s.SessionTabCaption, "Unnamed");
        EXPECT_TRUE(s.IsSessionSaved);
        EXPECT_EQ(s.OutputSisPath, c.output);
        EXPECT_TRUE(s.IsEditMode);
        EXPECT_FALSE(s.IsStubSis);
        EXPECT_EQ(s.ExtractableFileCount, 0);
        EXPECT_EQ(s.OpenedSisPath, "");
        EXPECT_EQ(Module1::NamelessFileCounter, 0);
        EXPECT_EQ(s.state.LanguageCount, 1);
        EXPECT_EQ(s.state.LanguageCodes, QStringList{"EN"});
        EXPECT_EQ(s.state.LanguageNames, QStringList{"British English"});
        EXPECT_EQ(s.state.ComponentNames, QStringList{"Unnamed"});
        EXPECT_EQ(s.state.SignatureStatement, "");
        EXPECT_EQ(s.state.SignatureCount, 0);
        EXPECT_EQ(s.state.KeyPassword, "");
        EXPECT_EQ(s.state.LogoStatement, "");
        EXPECT_EQ(s.UndoIndex, 0);
        EXPECT_EQ(s.UndoTop, 0);
        EXPECT_EQ(s.LastUndoOperation, "");
        // The project properties, the target among them, were the session
        // before's.
        for (const QString &v : {s.ProjectName, s.ProjectDescription, s.ProjectOwner, s.LastBuilt, s.TargetSisFile})
            EXPECT_EQ(v, "");
        // The work file and the tabs are the window's part of the reset.
        ASSERT_EQ(f.host.resetLists.size(), 1);
        // The host of this test carries nothing out, so these flags are the only trace of the
        // effects left to the window.
        EXPECT_TRUE(f.host.resetLists[0].deleteUndoWorkFile);
        EXPECT_TRUE(f.host.resetLists[0].clearTabs);
        EXPECT_TRUE(f.host.resetLists[0].releaseFileBytes);
        // The compiled default script: the header and product lines, the
        // vendors on Symbian 9 only.
        EXPECT_FALSE(s.tree.isEmpty());
        EXPECT_TRUE(s.SessionScript.contains("#{\"Unnamed\"}, (0x01000000),1,0,0,TYPE=")) << s.SessionScript.toStdString();
        EXPECT_TRUE(s.SessionScript.contains(c.product)) << c.platform;
        // Holds in both directions: the vendor must be present on platform 1 and absent on
        // platform 0.
        EXPECT_EQ(s.SessionScript.contains("Vendor EN"), c.platform == 1);
        EXPECT_EQ(session::newSessionScript("Unnamed", c.platform).split("\r\n").size(), c.lines);
    }
    // Compared character by character, with the blanks at the start and end of lines. A change of
    // spacing in the default script fails here, although the looser contains() checks above may
    // still pass.
    EXPECT_EQ(session::newSessionScript("Unnamed", 1),
              ";Session \r\n&EN \r\n#{\"Unnamed\"}, (0x01000000),1,0,0,TYPE=SISAPP\r\n %{\"Vendor EN\"}\r\n :\"Vendor\"\r\n"
              " [0x101F7961],0,0,0,{\"Series60ProductID\"}   ");
}

// Exactly one of the two windows is visible in each pass, so each message is tied to its own
// window. The session has unsaved changes, yet a single message appears: the refusal comes without
// the save question.
TEST(NewSession, RefusedWhileTheExplorerOrBatchFilesIsShown)
{
    for (bool explorer : {true, false}) {
        Fixture f;
        f.host.explorer = explorer;
        f.host.batch = !explorer;
        SessionState s = changedSession(0);
        EXPECT_EQ(newSession(s, f.host, f.env, "Unnamed"), Outcome::Refused);
        ASSERT_EQ(f.ui.messages.size(), 1);
        EXPECT_EQ(f.ui.messages[0].text, explorer ? "Please close SIS Explorer window before proceed"
                                                  : "Please close Batch Files window before proceed");
        EXPECT_EQ(f.ui.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(f.ui.messages[0].title, "Corvane");
        // A refusal has to leave the session as it was, path included.
        EXPECT_EQ(s.SessionFilePath, "/work/old.cpf");
        EXPECT_EQ(f.host.saves, 0);
    }
}

// Runs each answer through two routes: newSession() with two blanks in its question, and
// offerToSave() called directly with one. Both must agree on whether to go on.
TEST(NewSession, EachAnswerOfTheSavePromptOnNewAndClose)
{
    struct Case {
        const char *name;
        MsgAnswer answer;
        bool saveResult;
        // True when the command may continue. Only Cancel and a Yes whose save did not succeed
        // stop it; No continues without any save.
        bool goesOn;
        int saves;
    } cases[] = {
        {"Cancel", MsgAnswer::Cancel, true, false, 0},
        {"No", MsgAnswer::No, true, true, 0},
        {"Yes saved", MsgAnswer::Yes, true, true, 1},
        // Save cancelled or failing: nothing changes (the session would be lost).
        {"Yes, save not done", MsgAnswer::Yes, false, false, 1},
    };
    for (const Case &c : cases) {
        for (PromptBlanks blanks : {PromptBlanks::Two, PromptBlanks::One}) {
            Fixture f;
            f.host.saveResult = c.saveResult;
            f.ui.messageAnswers = {c.answer};
            SessionState s = changedSession(1);
            // The callback passes on the host's result, so both routes count their saves in the
            // same host.
            Outcome o = blanks == PromptBlanks::Two ? newSession(s, f.host, f.env, "Unnamed")
                                                    : offerToSave(s, blanks, [&f] { return f.host.saveSession(); });
            ASSERT_EQ(f.ui.messages.size(), 1) << c.name;
            // The two questions differ only in the number of blanks after the comma, and the texts
            // are compared exactly.
            EXPECT_EQ(f.ui.messages[0].text, blanks == PromptBlanks::Two
                                                 ? "/work/old.cpf has changed,  do you want to save the session?"
                                                 : "/work/old.cpf has changed, do you want to save the session?");
            EXPECT_EQ(f.ui.messages[0].buttons, MsgButtons::YesNoCancel);
            EXPECT_EQ(f.ui.messages[0].icon, MsgIcon::Exclamation);
            EXPECT_EQ(f.host.saves, c.saves) << c.name;
            EXPECT_EQ(o == Outcome::Done, c.goesOn) << c.name;
            // After No the flag is true as well, although nothing was written. Neither the host
            // nor the callback sets it, so offerToSave() does so itself whenever it lets the
            // caller go on.
            EXPECT_EQ(s.IsSessionSaved, c.goesOn) << c.name;
            if (!c.goesOn) {
                // Path, script and project name stand for the whole session here: when the command
                // stops, the user must still have the old one.
                EXPECT_EQ(s.SessionFilePath, "/work/old.cpf") << c.name;
                EXPECT_EQ(s.SessionScript, ";old\r\n") << c.name;
                EXPECT_EQ(s.ProjectName, "P") << c.name;
            } else if (blanks == PromptBlanks::Two) {
                // Checked for newSession() only. offerToSave() just settles the question and
                // leaves replacing the session to its caller.
                EXPECT_EQ(s.SessionFilePath, "Unnamed") << c.name;
            }
        }
    }
    // No session: nothing asked.
    Fixture f;
    // The unsaved flag alone does not bring up the question. A default state has no file path and
    // no script that could be lost, so New goes straight on.
    SessionState none;
    none.IsSessionSaved = false;
    EXPECT_EQ(newSession(none, f.host, f.env, "Unnamed"), Outcome::Done);
    EXPECT_TRUE(f.ui.messages.isEmpty());
    EXPECT_EQ(none.SessionFilePath, "Unnamed");
}

// Each row gives the state at closing and the answers, then the questions expected, the actions
// expected and whether the window may close. The questions come in a fixed order: extraction,
// save, build.
TEST(CloseGuard, ExtractingChangedAndBuildingWithEachAnswer)
{
    const QString saveText = "/work/old.cpf has changed, do you want to save the session?";
    const QString buildText = "The file /out/old.sis is in progress.\r\nDo you want to cancel the process?     ";
    const QString extractText = "Files extraction is in progress.  Do you want to exit?";
    // A refusal is remembered but does not end the questions. In "changed Cancel then build Yes"
    // the Cancel keeps the window open, yet the build question still follows and its Yes cancels
    // the build: closes is false and cancelled is true.
    struct Case {
        const char *name;
        // A build counts as running only while building is set and buildDone is not, which is why
        // the "build done" row asks nothing.
        bool extracting, changed, building, buildDone;
        // One answer for each message, taken in the order of the questions. In "extract Cancel
        // still asks on" the Cancel goes to the extraction, the first No to the save and the
        // second No to the build.
        std::deque<MsgAnswer> answers;
        bool saveAsResult;
        // The answer to the build question does not decide this. "build No" lets the build run on
        // and "build Yes" cancels it, and the window closes in both.
        bool closes;
        QStringList asked;
        // Whether each callback was called, not whether it succeeded: "changed Yes not saved"
        // expects savedAs to be true while closes is false.
        bool aborted, savedAs, cancelled;
    } cases[] = {
        {"nothing", false, false, false, false, {}, true, true, {}, false, false, false},
        {"extract OK", true, false, false, false, {MsgAnswer::Ok}, true, true, {extractText}, true, false, false},
        {"extract Cancel still asks on", true, true, true, false, {MsgAnswer::Cancel, MsgAnswer::No, MsgAnswer::No},
         true, false, {extractText, saveText, buildText}, false, false, false},
        {"changed No", false, true, false, false, {MsgAnswer::No}, true, true, {saveText}, false, false, false},
        {"changed Yes saved", false, true, false, false, {MsgAnswer::Yes}, true, true, {saveText}, false, true, false},
        {"changed Yes not saved", false, true, false, false, {MsgAnswer::Yes}, false, false, {saveText}, false, true,
         false},
        {"changed Cancel then build Yes", false, true, true, false, {MsgAnswer::Cancel, MsgAnswer::Yes}, true, false,
         {saveText, buildText}, false, false, true},
        {"build No", false, false, true, false, {MsgAnswer::No}, true, true, {buildText}, false, false, false},
        {"build Yes", false, false, true, false, {MsgAnswer::Yes}, true, true, {buildText}, false, false, true},
        {"build done", false, false, true, true, {}, true, true, {}, false, false, false},
        {"all three, OK Yes Yes", true, true, true, false, {MsgAnswer::Ok, MsgAnswer::Yes, MsgAnswer::Yes}, true, true,
         {extractText, saveText, buildText}, true, true, true},
    };
    for (const Case &c : cases) {
        ScriptedInteraction ui;
        ui.messageAnswers = c.answers;
        CloseGuardInput in;
        in.IsExtracting = c.extracting;
        in.SessionFilePath = "/work/old.cpf";
        in.IsSessionSaved = !c.changed;
        in.IsBuilding = c.building;
        in.IsBuildDone = c.buildDone;
        in.OutputSisPath = "/out/old.sis";
        bool aborted = false, savedAs = false, cancelled = false;
        CloseGuardActions a;
        a.abortExtraction = [&] { aborted = true; };
        // The call is noted before the scripted result is returned, so a save that fails can be
        // told from one never tried.
        a.saveSessionAs = [&] {
            savedAs = true;
            return c.saveAsResult;
        };
        a.cancelBuild = [&] { cancelled = true; };
        EXPECT_EQ(closeGuard(in, a), c.closes) << c.name;
        QStringList asked;
        for (const MessageRequest &r : ui.messages)
            asked << r.text;
        // Comparing the whole list checks the wording, the order and the number of questions at
        // once, so an extra or missing one fails too.
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(aborted, c.aborted) << c.name;
        EXPECT_EQ(savedAs, c.savedAs) << c.name;
        EXPECT_EQ(cancelled, c.cancelled) << c.name;
        // Looks at the messages by their text, since a row may hold any mix of them. The build
        // question has no Cancel button, while the extraction question has OK and Cancel.
        for (const MessageRequest &r : ui.messages) {
            EXPECT_EQ(r.title, "Corvane");
            if (r.text == buildText) {
                EXPECT_EQ(r.icon, MsgIcon::Critical);
                EXPECT_EQ(r.buttons, MsgButtons::YesNo);
            }
            if (r.text == extractText) {
                EXPECT_EQ(r.buttons, MsgButtons::OkCancel);
            }
        }
    }
}
