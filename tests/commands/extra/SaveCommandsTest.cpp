// Save Session and Save Session As: the form by name, the dialog, the
// replace and lock questions, what the session keeps after a failure, and
// round trips through the open-by-type routine.

#include "RefusedLineCases.h"
#include "SessionTestSupport.h"
#include "TestSupport.h"

#include "commands/extra/SaveCommands.h"
#include "platform/UserInteraction.h"
#include "session/OpenByType.h"
#include "session/PkgTextFile.h"
#include "session/RecentFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace commands;
using session::SessionState;

namespace {

// Runs the two save commands and compares the outcome, the bytes on disk and the session's fields.
// A test compiles a script into a SessionState, queues answers in a ScriptedInteraction and then
// calls saveSession; the questions reach that object without its being passed, so it must exist
// and hold its answers before the call. Reopening goes through OpenByType with the Host below,
// which answers the platform question and the request to save. This script has two lines and no
// final line end, which matters where file bytes are compared.
const QByteArray kScript = "\"a.txt\"-\"!:\\a.txt\"\r\n;comment";

session::SessionEnvironment env()
{
    return sessiontest::compilingEnvironment(cvtest::testDir() + "/tool/");
}

// Builds a session that looks edited and not yet saved. The caption is set to the whole path on
// purpose: a successful save turns it into the bare file name, so an untouched caption shows that
// nothing was changed. The file at the path is never read here, so a direct save over an existing
// one asks nothing; the question about outside changes needs a session that was opened or saved
// before.
SessionState compiled(const QString &script, int platform, const QString &path)
{
    SessionState s;
    s.TargetPlatform = platform;
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(session::compileInto(s, script, env()));
    s.SessionFilePath = path;
    s.SessionTabCaption = path;
    s.IsSessionSaved = false;
    return s;
}

// The name chosen in the save dialog with a type row; by default the row
// of the name's own extension.
FileDialogAnswer chosen(const QString &path, int row = -1)
{
    FileDialogAnswer a;
    a.accepted = true;
    a.paths = {path};
    // The rows follow the dialog's order: 0 cpf, 1 csd, 2 pkg, 3 txt. A name with none of these
    // endings falls to row 0, so a test that types "plain" and wants PKG text has to pass row 2
    // itself.
    a.filterIndex = row >= 0                  ? row
                    : path.endsWith(".pkg") ? 2
                    : path.endsWith(".csd") ? 1
                    : path.endsWith(".txt") ? 3
                                            : 0;
    return a;
}

// The smallest host OpenByType can work with: nothing is visible or busy, SIS packages are refused
// and effects are dropped. Only the save routine and the platform answer can be set by a test.
class Host : public session::OpenHost
{
public:
    // Reports success without writing anything; a test about the save prompt puts the real
    // saveSession here.
    std::function<bool()> save = [] { return true; };
    std::optional<int> platform = 0;
    // Tells a platform taken from the file from one that was merely answered: both can give the
    // same number, but only the second raises this count.
    int platformQuestions = 0;
    bool isSisExplorerVisible() const override { return false; }
    bool isBatchFilesVisible() const override { return false; }
    bool isBusy() const override { return false; }
    bool saveSession() override { return save(); }
    std::optional<int> askPlatform(int) override
    {
        ++platformQuestions;
        return platform;
    }
    bool openSisPackage(const QString &, bool, SessionState &) override { return false; }
    void recentFilesChanged(const QStringList &) override {}
    void applyResetEffects(const session::ResetList &) override {}
    void sessionOpened(session::FileType, bool) override {}
    void openBitmap(const QString &) override {}
};

// Opens `path` as a dropped file would be, into a fresh session.
SessionState reopen(const QString &path, Host &host)
{
    // A default session has no changes to lose, so the open goes ahead without the save question.
    SessionState live;
    session::RecentFiles recent;
    session::OpenRequest r;
    r.entry = session::OpenEntry::DropOnTree;
    r.path = path;
    EXPECT_EQ(session::OpenByType(r, live, host, env(), recent), session::OpenOutcome::Opened) << path.toStdString();
    return live;
}

} // namespace

// The form follows the last three characters, not a real extension: "/a/xcpf" has no dot and is
// still a package file. What is neither cpf nor csd in any case is PKG text. The preselected
// dialog row is a separate rule: "/a/s.txt" is PKG text too, yet the dialog starts at row 0.
TEST(SaveForms, ByTheLastThreeCharactersAndTheDialogRow)
{
    struct Row {
        const char *name;
        SessionForm form;
        int row;
    } rows[] = {
        {"/a/s.cpf", SessionForm::PackageFile, 0}, {"/a/S.CSD", SessionForm::SessionFile, 1},
        {"/a/s.pkg", SessionForm::PkgText, 2},     {"/a/s.txt", SessionForm::PkgText, 0},
        {"/a/xcpf", SessionForm::PackageFile, 0},  {"Unnamed", SessionForm::PkgText, 0},
        {"/a/s.Pkg", SessionForm::PkgText, 2},     {"", SessionForm::PkgText, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(sessionFormOf(r.name), r.form);
        const FileDialogRequest d = saveDialogRequest(r.name);
        EXPECT_EQ(d.filterIndex, r.row);
        EXPECT_EQ(d.fileName, r.name);
        EXPECT_EQ(d.title, "Save Session File As");
        EXPECT_EQ(d.mode, FileDialogRequest::Mode::Save);
        // Three separators make four file types, matching rows 0 to 3.
        EXPECT_EQ(d.filter.count(";;"), 3);
    }
    // Only a path from the root counts as one that can be written directly; a bare name, a server
    // path and an empty text do not, and Save then has to ask for a name.
    EXPECT_TRUE(isDrivePath("/x/s.pkg"));
    EXPECT_FALSE(isDrivePath("Unnamed"));
    EXPECT_FALSE(isDrivePath("\\\\server\\s.pkg"));
    EXPECT_FALSE(isDrivePath(""));
}

// The dialog opens for Save As, and for Save when the session has no full path yet. The platform
// marker line is expected only when Save, not Save As, writes PKG text through the dialog: "new as
// pkg" has it, "save as pkg" and "direct pkg" do not.
TEST(SaveCommands, TableOfPathsCommandsAndAnswers)
{
    // Cancel queues no answer at all: the dialog is opened and counted, and the missing answer
    // acts as a dismissed dialog.
    enum Dialog { NoDialog, Cancel, Choose };
    struct Row {
        const char *label;
        const char *sessionPath;   // "@" = in the test folder
        SaveCommand command;
        Dialog dialog;
        const char *chosenName;    // in the test folder
        bool exists;               // the chosen (or direct) file exists before
        std::optional<MsgAnswer> replace;
        bool written;
        bool marker;
        int dialogRow;
        int answerRow = 0;             // the type row chosen in the dialog
        const char *writtenName = nullptr; // when not the chosen name
    } rows[] = {
        {"direct pkg", "@direct.pkg", SaveCommand::Save, NoDialog, "direct.pkg", false, {}, true, false, -1},
        {"direct cpf", "@direct.cpf", SaveCommand::Save, NoDialog, "direct.cpf", true, {}, true, false, -1},
        {"direct csd", "@direct.csd", SaveCommand::Save, NoDialog, "direct.csd", false, {}, true, false, -1},
        {"new as pkg", "Unnamed", SaveCommand::Save, Choose, "new.pkg", false, {}, true, true, 0, 2},
        // A name without an extension takes the chosen type's.
        {"new, no extension", "Unnamed", SaveCommand::Save, Choose, "plain", false, {}, true, true, 0, 2, "plain.pkg"},
        {"new, no extension, cpf", "Unnamed", SaveCommand::Save, Choose, "plain", false, {}, true, false, 0, 0,
         "plain.cpf"},
        {"save as, no extension", "@cur.pkg", SaveCommand::SaveAs, Choose, "session1", false, {}, true, false, 2, 2,
         "session1.pkg"},
        {"save as, no extension, text", "@cur.pkg", SaveCommand::SaveAs, Choose, "notes", false, {}, true, false, 2,
         3, "notes.txt"},
        {"save as, replace the extended name", "@cur.pkg", SaveCommand::SaveAs, Choose, "session1", true,
         MsgAnswer::No, false, false, 2, 2, "session1.pkg"},
        {"new as cpf", "Unnamed", SaveCommand::Save, Choose, "new.cpf", false, {}, true, false, 0},
        {"cancel", "Unnamed", SaveCommand::Save, Cancel, "", false, {}, false, false, 0},
        {"replace yes", "Unnamed", SaveCommand::Save, Choose, "old.pkg", true, MsgAnswer::Yes, true, true, 0, 2},
        {"replace no", "Unnamed", SaveCommand::Save, Choose, "old.pkg", true, MsgAnswer::No, false, false, 0, 2},
        {"save as pkg", "@cur.pkg", SaveCommand::SaveAs, Choose, "as.pkg", false, {}, true, false, 2, 2},
        {"save as csd", "@cur.csd", SaveCommand::SaveAs, Choose, "as.csd", false, {}, true, false, 1, 1},
        {"save as cancel", "@cur.cpf", SaveCommand::SaveAs, Cancel, "", false, {}, false, false, 0},
        {"save as replace no", "@cur.cpf", SaveCommand::SaveAs, Choose, "old.cpf", true, MsgAnswer::No, false,
         false, 0},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        // A folder for each row keeps files of earlier rows, such as old.pkg or plain.pkg, from
        // raising a replace question that the row does not expect.
        const QString dir = cvtest::testDir() + QStringLiteral("/table%1/").arg(++n);
        QDir().mkpath(dir);
        QString sessionPath = QString::fromUtf8(r.sessionPath);
        if (sessionPath.startsWith('@'))
            sessionPath = dir + sessionPath.mid(1);
        // Where the bytes must land, after an extension was added: "session1" with row 2 becomes
        // session1.pkg. The replace question has to be about this name, since this is the file
        // that would be lost.
        const QString target = dir + (r.writtenName ? r.writtenName : r.chosenName);
        if (r.exists)
            ASSERT_TRUE(cvtest::writeFile(target, "old"));
        SessionState s = compiled(QString::fromLatin1(kScript), 1, sessionPath);
        ScriptedInteraction ui;
        if (r.dialog == Choose)
            ui.fileAnswers.push_back(chosen(dir + r.chosenName, r.answerRow));
        // Queued only where a question is expected; the count of messages further down catches one
        // that was asked without need.
        if (r.replace)
            ui.messageAnswers.push_back(*r.replace);
        int modeSwitches = 0;
        SaveSteps steps{[&] { ++modeSwitches; }};

        const SaveOutcome out = saveSession(s, r.command, "1.0", steps);
        EXPECT_EQ(out.written, r.written);
        EXPECT_EQ(ui.fileDialogs.size(), r.dialog == NoDialog ? 0 : 1);
        // The preselected row comes from the session's present name, not from the choice made
        // later: "@cur.pkg" opens at row 2 even when the user goes on to pick the text type in row
        // 3.
        if (r.dialog != NoDialog)
            EXPECT_EQ(ui.fileDialogs.first().filterIndex, r.dialogRow);
        EXPECT_EQ(ui.messages.size(), r.replace ? 1 : 0);
        if (r.replace)
            EXPECT_EQ(ui.messages.first().text, target + " already exists.\r\nDo you want to replace it?");
        // The mode switch belongs to a save through the dialog that goes ahead; a direct save, a
        // cancelled dialog and a refused replacement must leave the mode alone.
        EXPECT_EQ(modeSwitches, r.written && r.dialog == Choose ? 1 : 0);
        if (r.writtenName) // nothing under the name as typed
            EXPECT_FALSE(QFileInfo::exists(dir + r.chosenName));
        if (r.written) {
            EXPECT_EQ(s.SessionFilePath, target);
            EXPECT_EQ(s.SessionTabCaption, QFileInfo(target).fileName());
            EXPECT_TRUE(s.IsSessionSaved);
            const QByteArray bytes = cvtest::readFile(target);
            // PKG text can be compared in full: the marker line if the row has one, the script as
            // the session holds it after compiling, and a final line end. For the other two forms
            // it is enough here that the old content is gone; the round trip test reads them back.
            if (sessionFormOf(target) == SessionForm::PkgText)
                EXPECT_EQ(bytes, (r.marker ? QByteArray(";Symbian OS 9.x\r\n") : QByteArray()) + s.SessionScript.toLatin1()
                                     + "\r\n");
            else
                EXPECT_NE(bytes, QByteArray("old"));
        } else {
            // After Cancel or No the session must be just as compiled() left it, including the
            // full path as caption, and a file that was there keeps its bytes.
            EXPECT_EQ(s.SessionFilePath, sessionPath);
            EXPECT_EQ(s.SessionTabCaption, sessionPath);
            EXPECT_FALSE(s.IsSessionSaved);
            if (r.exists)
                EXPECT_EQ(cvtest::readFile(target), "old");
        }
    }
}

// Save As tries the target before it switches the mode, whatever the form. Save does so only for
// PKG text; for cpf and csd it switches the mode first and the failure comes from the writer. The
// count of mode switches, 0 or 1, tells the two orders apart.
TEST(SaveCommands, LockTestBySaveAsForEveryNameAndBySaveOnlyForPkgText)
{
    // A name under a plain file cannot be created, whoever runs the test.
    const QString plain = cvtest::testDir() + "/plain";
    ASSERT_TRUE(cvtest::writeFile(plain, "x"));
    for (const char *name : {"/s.cpf", "/s.csd", "/s.pkg"}) {
        for (SaveCommand command : {SaveCommand::Save, SaveCommand::SaveAs}) {
            SCOPED_TRACE(name);
            const QString target = plain + name;
            // "Unnamed" is no full path, so Save goes through the dialog as well and both commands
            // meet the same target.
            SessionState s = compiled(QString::fromLatin1(kScript), 0, "Unnamed");
            ScriptedInteraction ui;
            ui.fileAnswers.push_back(chosen(target));
            int modeSwitches = 0;
            EXPECT_FALSE(saveSession(s, command, "1.0", SaveSteps{[&] { ++modeSwitches; }}).written);
            // Stops here if nothing was shown, because first() must not be called on an empty
            // list.
            ASSERT_GE(ui.messages.size(), 1);
            const bool lockMessage =
                command == SaveCommand::SaveAs || sessionFormOf(target) == SessionForm::PkgText;
            if (lockMessage) {
                // The file and the system's reason: no other program holds it.
                EXPECT_EQ(ui.messages.first().text, "Cannot write " + target + ": " + plain + " is not a folder");
                EXPECT_EQ(ui.messages.first().icon, MsgIcon::Critical);
                EXPECT_EQ(modeSwitches, 0);
            } else {
                EXPECT_EQ(modeSwitches, 1); // the writer reports its own failure
            }
            EXPECT_EQ(s.SessionFilePath, "Unnamed");
            EXPECT_FALSE(s.IsSessionSaved);
        }
    }
}

// The session's own path is a full one, so no dialog is involved: the write itself fails, one
// message appears, and the session stays unsaved under its old name.
TEST(SaveCommands, FailedDirectWriteShowsTheErrorAndChangesNothing)
{
    const QString plain = cvtest::testDir() + "/plain";
    ASSERT_TRUE(cvtest::writeFile(plain, "x"));
    for (const char *name : {"/s.pkg", "/s.cpf", "/s.csd"}) {
        SCOPED_TRACE(name);
        SessionState s = compiled(QString::fromLatin1(kScript), 0, plain + name);
        ScriptedInteraction ui;
        EXPECT_FALSE(saveSession(s, SaveCommand::Save, "1.0").written);
        EXPECT_EQ(ui.messages.size(), 1);
        // The emptiness test comes first because the count above does not stop the test, and
        // first() needs an element.
        EXPECT_FALSE(ui.messages.isEmpty() || ui.messages.first().text.isEmpty());
        EXPECT_FALSE(s.IsSessionSaved);
        EXPECT_EQ(s.SessionFilePath, plain + name);
    }
}

// The user agrees to save the changed session before another file is opened, but that save fails.
// Opening must then stop with SaveFailed, or the unsaved script would be replaced by other.pkg and
// lost.
TEST(SaveCommands, YesAtTheOpenPromptGoesOnOnlyWhenTheSaveWrote)
{
    const QString plain = cvtest::testDir() + "/plain";
    ASSERT_TRUE(cvtest::writeFile(plain, "x"));
    const QString other = cvtest::testDir() + "/other.pkg";
    ASSERT_TRUE(cvtest::writeFile(other, ";Symbian OS 9.x\r\n;other\r\n"));
    SessionState live = compiled(QString::fromLatin1(kScript), 1, plain + "/s.pkg");
    const QString before = live.SessionScript;
    Host host;
    // Works on the same live session that OpenByType is about to replace, so the save and the open
    // see one state, as in the program.
    host.save = [&] { return saveSession(live, SaveCommand::Save, "1.0").written; };
    ScriptedInteraction ui;
    ui.messageAnswers.push_back(MsgAnswer::Yes); // save the changed session?
    session::RecentFiles recent;
    session::OpenRequest r;
    r.entry = session::OpenEntry::DropOnTree;
    r.path = other;
    EXPECT_EQ(session::OpenByType(r, live, host, env(), recent), session::OpenOutcome::SaveFailed);
    EXPECT_EQ(live.SessionScript, before);
    EXPECT_FALSE(live.IsSessionSaved);
}

// Shows which forms carry the platform with them: PKG text saved through the dialog by its marker
// line, cpf and csd files by their own content, and PKG text saved directly not at all.
TEST(SaveCommands, RoundTripsThroughOpenByType)
{
    const QString dir = cvtest::testDir() + "/round/";
    QDir().mkpath(dir);
    const QString script = QString::fromLatin1(kScript);
    for (int platform : {0, 1}) {
        // Through the dialog as PKG text: the marker brings the platform back.
        SessionState s = compiled(script, platform, "Unnamed");
        ScriptedInteraction ui;
        const QString pkg = dir + QStringLiteral("p%1.pkg").arg(platform);
        ui.fileAnswers.push_back(chosen(pkg));
        ASSERT_TRUE(saveSession(s, SaveCommand::Save, "1.0").written);
        Host host;
        host.platform = 1 - platform; // would be wrong if asked
        SessionState back = reopen(pkg, host);
        // With no question asked, the platform can only have come from the marker; the host's
        // answer is the opposite one, so using it would fail the next check.
        EXPECT_EQ(host.platformQuestions, 0);
        EXPECT_EQ(back.TargetPlatform, platform);
        // The marker line comes back as the script's first comment.
        EXPECT_EQ(back.SessionScript.trimmed(),
                  (platformMarkerLine(platform) + "\r\n" + s.SessionScript).trimmed());

        // Package and session files.
        for (const char *ext : {".cpf", ".csd"}) {
            SessionState t = compiled(script, platform, "Unnamed");
            const QString path = dir + QStringLiteral("f%1").arg(platform) + ext;
            ui.fileAnswers.push_back(chosen(path));
            ASSERT_TRUE(saveSession(t, SaveCommand::SaveAs, "1.0").written) << ext;
            // This host would answer 0, so in the pass for platform 1 a platform that was asked
            // for instead of read from the file would show.
            Host h;
            SessionState b = reopen(path, h);
            EXPECT_EQ(b.SessionScript.trimmed(), t.SessionScript.trimmed()) << ext;
            EXPECT_EQ(b.TargetPlatform, platform) << ext;
        }
    }
    // A direct save writes no marker: the reopen asks for the platform.
    SessionState d = compiled(script, 1, dir + "direct.pkg");
    ASSERT_TRUE(saveSession(d, SaveCommand::Save, "1.0").written);
    Host host;
    host.platform = 1;
    SessionState back = reopen(dir + "direct.pkg", host);
    EXPECT_EQ(host.platformQuestions, 1);
    EXPECT_EQ(back.SessionScript.trimmed(), d.SessionScript.trimmed());
}

TEST(SaveCommands, PkgTextKeepsEveryCharacterAndWindows1252ByteForByte)
{
    const QString dir = cvtest::testDir() + "/enc/";
    QDir().mkpath(dir);
    const QString fixture = cvtest::fixture("pkg/v9-ucs2jpn-utf16.pkg");
    if (!QFile::exists(fixture))
        GTEST_SKIP() << "fixtures absent";
    Host host;
    host.platform = 1;
    // Opens a UTF-16 file whose text must survive being saved and opened again, compared here
    // without trimming.
    SessionState jp = reopen(fixture, host);
    ASSERT_FALSE(jp.SessionScript.isEmpty());
    // Points the session at the test folder before saving; otherwise the direct save would write
    // over the fixture itself.
    jp.SessionFilePath = dir + "jp.pkg";
    ASSERT_TRUE(saveSession(jp, SaveCommand::Save, "1.0").written);
    SessionState again = reopen(dir + "jp.pkg", host);
    EXPECT_EQ(again.SessionScript, jp.SessionScript);

    // Every character fits Windows-1252: no mark, one byte each.
    const QString western = QStringLiteral("; caf\u00e9 \u20ac \u00fc");
    SessionState w = compiled(western, 0, dir + "w.pkg");
    ASSERT_TRUE(saveSession(w, SaveCommand::Save, "1.0").written);
    const QByteArray bytes = cvtest::readFile(dir + "w.pkg");
    // The first part is spelled out in bytes because Latin-1 has no euro sign, while Windows-1252
    // stores it as 0x80. Whatever compiling added after the typed line is taken from the session
    // and needs no such care.
    EXPECT_EQ(bytes, QByteArray("; caf\xe9 \x80 \xfc") + w.SessionScript.mid(western.size()).toLatin1() + "\r\n");
}

// A session file another program wrote or removed after the session read
// it: Save asks before it writes over the other version, and No keeps that
// version byte for byte; a removed file is simply written again. A rewrite
// in place of the same size with the old time put back is a change as well.
TEST(SaveCommands, TheSessionFileChangedOutsideIsAskedAboutBeforeSave)
{
    // Changed gives the file another length and Removed takes it away. SameSizeOldTime alters a
    // single byte and restores the time, so a comparison of size and modification time alone would
    // miss it.
    enum class Outside { Changed, Removed, SameSizeOldTime };
    struct Row {
        const char *label;
        const char *name;
        Outside how;
        std::optional<MsgAnswer> answer; // the question's answer; none: not asked
        bool written;
    } rows[] = {
        {"pkg changed, no", "s.pkg", Outside::Changed, MsgAnswer::No, false},
        {"pkg changed, yes", "s.pkg", Outside::Changed, MsgAnswer::Yes, true},
        {"cpf changed, no", "s.cpf", Outside::Changed, MsgAnswer::No, false},
        {"csd changed, nobody answers", "s.csd", Outside::Changed, std::nullopt, false},
        {"cpf removed", "s.cpf", Outside::Removed, std::nullopt, true},
        {"cpf same size, old time, no", "s.cpf", Outside::SameSizeOldTime, MsgAnswer::No, false},
        {"pkg same size, old time, yes", "s.pkg", Outside::SameSizeOldTime, MsgAnswer::Yes, true},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        const QString dir = cvtest::testDir() + QStringLiteral("/outside%1/").arg(++n);
        QDir().mkpath(dir);
        const QString path = dir + r.name;
        {
            // Written by this program first, then read back as the user opens it.
            SessionState first = compiled(QString::fromLatin1(kScript), 1, path);
            ScriptedInteraction quiet;
            ASSERT_TRUE(saveSession(first, SaveCommand::Save, "1.0").written);
        }
        Host host;
        // Opening the file is what gives the session a version to compare with; a session straight
        // from compiled() would have none.
        SessionState s = reopen(path, host);
        // Stands for an edit made after opening, so that there is something to save.
        s.IsSessionSaved = false;
        QByteArray outside = QByteArray(27 * 1024, 'x');
        if (r.how == Outside::Removed) {
            ASSERT_TRUE(QFile::remove(path));
        } else if (r.how == Outside::Changed) {
            ASSERT_TRUE(cvtest::writeFile(path, outside));
        } else {
            outside = cvtest::readFile(path);
            ASSERT_FALSE(outside.isEmpty());
            // Picks a letter that differs from the one in place, so the content really changes
            // while the length stays the same.
            outside[outside.size() - 3] = outside.at(outside.size() - 3) == 'x' ? 'y' : 'x';
            ASSERT_TRUE(cvtest::rewriteKeepingTime(path, outside));
        }

        ScriptedInteraction ui;
        // In the csd row the question is asked but no answer is waiting; that must count as No,
        // and the other program's version stays.
        if (r.answer)
            ui.messageAnswers.push_back(*r.answer);
        const SaveOutcome out = saveSession(s, SaveCommand::Save, "1.0");
        EXPECT_EQ(out.written, r.written);
        // The question about the changed file belongs to the direct save; it must not turn into a
        // choice of a new name.
        EXPECT_FALSE(out.viaDialog);
        if (r.how == Outside::Removed) {
            EXPECT_TRUE(ui.messages.isEmpty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_EQ(ui.messages.first().text,
                      path + " has been changed by another program.\r\nDo you want to replace it?");
            EXPECT_EQ(ui.messages.first().buttons, MsgButtons::YesNo);
        }
        if (r.written) {
            EXPECT_NE(cvtest::readFile(path), outside);
            EXPECT_TRUE(s.IsSessionSaved);
            // What was written is the version the next save compares with.
            ScriptedInteraction again;
            // A second save right after the first must ask nothing: had the session kept the
            // version from its opening, its own write would now look like another program's
            // change.
            EXPECT_TRUE(saveSession(s, SaveCommand::Save, "1.0").written);
            EXPECT_TRUE(again.messages.isEmpty());
        } else {
            EXPECT_EQ(cvtest::readFile(path), outside);
            EXPECT_FALSE(s.IsSessionSaved);
        }
    }
}

// What the open names as left out is all it leaves out: a line no
// statement begins, after a statement of any kind and wherever a block puts
// it, is named at the open, and Save writes the file without that line and
// with every other line as it was (none joined onto the line before it, no
// condition line read out of its words).
TEST(SaveCommands, SaveAfterAnOpenLeavesOutWhatTheOpenNamedAndNothingElse)
{
    const QString dir = cvtest::testDir() + "/refused/";
    QDir().mkpath(dir);
    // The lines that the cases share. The first is the platform marker, which is why opening must
    // not ask for the platform; language, package header and options follow, so the case's own
    // text starts after a complete head.
    const QString head = ";Symbian OS 9.x\r\n&EN\r\n#{\"Pkg\"},(0xE0000001),1,0,0\r\n!({\"o1\"},{\"o2\"})\r\n";
    int n = 0;
    for (const cvtest::RefusedLineCase &c : cvtest::refusedLineCases()) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir + QStringLiteral("s%1.pkg").arg(++n);
        ASSERT_TRUE(cvtest::writeFile(path, (head + c.text).toLatin1()));
        ScriptedInteraction ui;
        Host host;
        SessionState s = reopen(path, host);
        EXPECT_EQ(host.platformQuestions, 0);
        // One message for the whole open, however many lines were refused.
        ASSERT_EQ(ui.messages.size(), 1);
        // Comparing the end of the text, from the colon and blank line on, shows that the refused
        // lines are listed exactly and that nothing else is named after them.
        EXPECT_TRUE(ui.messages[0].text.endsWith(":\r\n\r\n" + c.refused)) << ui.messages[0].text.toStdString();
        ASSERT_TRUE(saveSession(s, SaveCommand::Save, "1.0").written);
        // The whole file is compared, not just searched: a kept line that was joined to its
        // neighbour, reordered or dropped would show. The last line end is the one that saving PKG
        // text adds.
        EXPECT_EQ(QString::fromLatin1(cvtest::readFile(path)), head + c.kept + "\r\n");
    }
}
