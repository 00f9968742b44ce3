// Opening files by type from every entry: the type table, the order around
// the reset, the save prompt, refusals, and the fixtures.

#include "SessionTestSupport.h"
#include "TestSupport.h"

#include "platform/UserInteraction.h"
#include "session/FileOnDisk.h"
#include "session/OpenByType.h"
#include "session/PendingInput.h"
#include "session/PackageFile.h"
#include "session/PkgTextFile.h"
#include "session/SessionFile.h"
#include "shell/Module1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace session;

namespace {

class FakeHost : public OpenHost
{
public:
    bool explorer = false;
    bool batch = false;
    bool busy = false;
    bool saveResult = true;
    int saves = 0;
    std::optional<QString> chosen;
    std::optional<int> platformAnswer = 0;
    int platformQuestions = 0;
    int resets = 0;
    int opened = 0;
    bool lastDragPause = false;
    QStringList bitmaps;
    QStringList recentShown;
    QString sisScript = ";from sis\r\n";

    bool isSisExplorerVisible() const override { return explorer; }
    bool isBatchFilesVisible() const override { return batch; }
    bool isBusy() const override { return busy; }
    bool saveSession() override
    {
        ++saves;
        return saveResult;
    }
    std::function<bool()> pending; // the windows' unplaced input
    bool placePendingInput(PendingInput::Use use) override
    {
        EXPECT_EQ(use, PendingInput::Use::Replace) << "an open lets the session give way";
        return pending ? pending() : true;
    }
    std::optional<QString> chooseFile() override { return chosen; }
    std::function<void()> whileAsked; // what happens while the platform question shows
    std::optional<int> askPlatform(int) override
    {
        ++platformQuestions;
        if (whileAsked)
            whileAsked();
        return platformAnswer;
    }
    bool openSisPackage(const QString &, bool, SessionState &candidate) override
    {
        candidate.SessionScript = sisScript;
        candidate.IsEditMode = false;
        if (sisPathRead)
            candidate.OpenedSisPath = *sisPathRead;
        return true;
    }
    std::optional<QString> sisPathRead; // the reader renamed the file
    void recentFilesChanged(const QStringList &items) override { recentShown = items; }
    void applyResetEffects(const ResetList &) override { ++resets; }
    void sessionOpened(FileType, bool dragPause) override
    {
        ++opened;
        lastDragPause = dragPause;
    }
    void openBitmap(const QString &path) override { bitmaps.append(path); }
};

struct Fixture {
    SessionEnvironment env;
    RecentFiles recent;
    FakeHost host;

    Fixture()
    {
        env = sessiontest::compilingEnvironment(cvtest::testDir() + "/tool/");
        env.programVersion = "0.1";
        recent.load(); // creates the setting keys, as the start-up does
    }
};

// An open session with values every reset would touch.
SessionState liveSession()
{
    SessionState s;
    s.SessionScript = ";live\r\n";
    s.SessionFilePath = "/work/live.cpf";
    s.IsSessionSaved = true;
    s.ProjectName = "Live project";
    s.UndoIndex = 3;
    s.UndoTop = 4;
    s.SessionTabCaption = "live.cpf";
    s.IsEditMode = false;
    s.OpenedSisPath = "/in/x.sis";
    s.IsStubSis = true;
    s.state.LogoStatement = "=\"logo.mbm\",\"image/x-mbm\",\"c:\\l.mbm\"";
    s.TargetSisFile = "/out/t.sis";
    return s;
}

void expectUntouched(const SessionState &s, const char *name)
{
    SessionState l = liveSession();
    EXPECT_EQ(s.SessionScript, l.SessionScript) << name;
    EXPECT_EQ(s.SessionFilePath, l.SessionFilePath) << name;
    EXPECT_EQ(s.ProjectName, l.ProjectName) << name;
    EXPECT_EQ(s.UndoIndex, l.UndoIndex) << name;
    EXPECT_EQ(s.SessionTabCaption, l.SessionTabCaption) << name;
    EXPECT_EQ(s.IsEditMode, l.IsEditMode) << name;
    EXPECT_EQ(s.OpenedSisPath, l.OpenedSisPath) << name;
    EXPECT_EQ(s.state.LogoStatement, l.state.LogoStatement) << name;
}

QString writeText(const QString &name, const QByteArray &bytes)
{
    const QString path = cvtest::testDir() + "/" + name;
    EXPECT_TRUE(cvtest::writeFile(path, bytes));
    return path;
}

} // namespace

TEST(OpenByType, TypeTable)
{
    struct Case {
        const char *path;
        FileType type;
    };
    const Case cases[] = {
        {"/a/b.cpf", FileType::PackageFile}, {"/a/B.CPF", FileType::PackageFile}, {"/a/b.csd", FileType::SessionFile},
        {"PROG.SISX", FileType::SisFile},    {"prog.Sis", FileType::SisFile},     {"x.PKG", FileType::PkgText},
        {"x.TXT", FileType::PkgText},        {"x.mbm", FileType::Bitmap},         {"x.sis.bak", FileType::Unknown},
        {"x", FileType::Unknown},            {"x.pkgx", FileType::Unknown},       {"/a.cpf/b", FileType::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fileTypeOf(c.path), c.type) << c.path;
}

TEST(OpenByType, FailuresNeverResetTheSession)
{
    Fixture f;
    // A bitmap goes to the converter; an unknown type, a text over the
    // limit and a damaged package file give their messages; a missing file
    // and a folder give nothing. None of them resets the open session.
    const QString bitmap = writeText("pic.mbm", "not really");
    const QString unknown = writeText("notes.doc", "x");
    const QString tooLarge = writeText("big.pkg", QByteArray(kMaxPkgTextCharacters + 1, ';'));
    const QString damaged = writeText("bad.cpf", "CPF0garbage-garbage");
    struct Case {
        const char *name;
        QString path;
        OpenOutcome outcome;
        QString message;
        bool recorded;
    };
    const Case cases[] = {
        {"bitmap", bitmap, OpenOutcome::Bitmap, QString(), false},
        {"unknown type", unknown, OpenOutcome::UnknownType, "Error opening file: " + unknown + "\r\nUnknown file type.",
         false},
        {"text too large", tooLarge, OpenOutcome::Failed, "Error opening file: " + tooLarge + "\r\nFile size is too large.",
         true},
        {"damaged package", damaged, OpenOutcome::Failed, corruptStreamMessage(19), true},
        {"missing file", cvtest::testDir() + "/gone.pkg", OpenOutcome::NothingToOpen, QString(), false},
        {"folder", cvtest::testDir(), OpenOutcome::NothingToOpen, QString(), false},
    };
    for (const Case &c : cases) {
        for (OpenEntry entry : {OpenEntry::DropOnTree, OpenEntry::CommandLine, OpenEntry::RecentFiles}) {
            SessionState live = liveSession();
            ScriptedInteraction ui;
            const QString undoWork = f.env.toolFolder + "undo.tmp";
            cvtest::writeFile(undoWork, "x");
            OpenOutcome got = OpenByType(OpenRequest{entry, c.path}, live, f.host, f.env, f.recent);
            EXPECT_EQ(got, c.outcome) << c.name << int(entry);
            if (c.message.isEmpty()) {
                EXPECT_TRUE(ui.messages.isEmpty()) << c.name;
            } else {
                ASSERT_EQ(ui.messages.size(), 1) << c.name;
                // A start's command line names its file: nothing on screen does yet.
                EXPECT_EQ(ui.messages[0].text,
                          entry == OpenEntry::CommandLine ? namedOpenFailure(c.path, c.message) : c.message)
                    << c.name;
            }
            expectUntouched(live, c.name);
            EXPECT_EQ(f.host.resets, 0) << c.name;
            EXPECT_TRUE(QFile::exists(undoWork)) << c.name;
            bool listed = f.recent.items().contains(c.path);
            EXPECT_EQ(listed, c.recorded && entry != OpenEntry::RecentFiles) << c.name << int(entry);
            f.recent.load();
            for (int n = 1; n <= 10; ++n)
                Module1::WriteSetting("Corvane", "MRU Lists", "File" + QString::number(n), "");
            f.recent.load();
        }
    }
    EXPECT_EQ(f.host.bitmaps.size(), 3);
    // The hand-over and Open Session have no bitmap branch.
    SessionState live = liveSession();
    ScriptedInteraction ui;
    EXPECT_EQ(OpenByType(OpenRequest{OpenEntry::HandOver, "\"" + bitmap + "\""}, live, f.host, f.env, f.recent),
              OpenOutcome::UnknownType);
    // A missing file named on the command line is not created.
    EXPECT_EQ(OpenByType(OpenRequest{OpenEntry::CommandLine, cvtest::testDir() + "/new.pkg"}, live, f.host, f.env,
                         f.recent),
              OpenOutcome::NothingToOpen);
    EXPECT_FALSE(QFile::exists(cvtest::testDir() + "/new.pkg"));
}

TEST(OpenByType, OddNamesOpenFromEveryEntry)
{
    Fixture f;
    // The command line and the hand-over dropped every double quote, so a
    // file whose name holds one opened nothing, without a word.
    const QByteArray script = ";Symbian OS 9.x\r\n;kept\r\n";
    struct Case {
        QString path;
        bool wrapped; // also handed over in quotes
    };
    const Case cases[] = {
        {writeText("with blanks  here.pkg", script), true},
        {writeText(QString::fromUtf8("ünï çødé 名前.pkg"), script), true},
        {writeText("say \"hi\".pkg", script), false},
        {writeText("\"quoted\".txt", script), false},
    };
    for (const Case &c : cases) {
        for (OpenEntry entry : {OpenEntry::OpenSession, OpenEntry::DropOnWindow, OpenEntry::CommandLine,
                                OpenEntry::HandOver, OpenEntry::RecentFiles}) {
            QStringList given = {c.path};
            if (c.wrapped && (entry == OpenEntry::CommandLine || entry == OpenEntry::HandOver))
                given << "\"" + c.path + "\"";
            for (const QString &g : given) {
                SessionState live;
                f.host.chosen = g;
                ScriptedInteraction ui;
                EXPECT_EQ(OpenByType(OpenRequest{entry, g}, live, f.host, f.env, f.recent), OpenOutcome::Opened)
                    << g.toStdString() << " " << int(entry);
                EXPECT_TRUE(ui.messages.isEmpty()) << g.toStdString();
                EXPECT_EQ(live.SessionFilePath, c.path) << g.toStdString() << " " << int(entry);
                EXPECT_TRUE(live.SessionScript.contains(";kept")) << g.toStdString();
            }
        }
    }
}

// A path relative to the working folder of the moment names the session's
// file from where it was found, for every entry and type: a save or a
// later working folder writes and finds the same file.
TEST(OpenByType, ARelativePathOpensAsTheAbsolutePathOfItsFile)
{
    Fixture f;
    const QString folder = cvtest::testDir() + "/f1";
    const QString pkg = writeText("f1/s.pkg", ";Symbian OS 9.x\r\n;kept\r\n");
    SessionState made;
    made.SessionScript = ";kept\r\n";
    ASSERT_TRUE(SaveXML(made, folder + "/s.cpf", "0.1"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cvtest::testDir()));
    for (const QString &name : {QString("f1/s.pkg"), QString("./f1/../f1/s.cpf")}) {
        for (OpenEntry entry : {OpenEntry::CommandLine, OpenEntry::HandOver, OpenEntry::RecentFiles,
                                OpenEntry::DropOnTree, OpenEntry::DropOnWindow, OpenEntry::DropOnFrame}) {
            SCOPED_TRACE(name.toStdString() + " " + std::to_string(int(entry)));
            SessionState live;
            ScriptedInteraction ui;
            ASSERT_EQ(OpenByType(OpenRequest{entry, name}, live, f.host, f.env, f.recent), OpenOutcome::Opened);
            EXPECT_EQ(live.SessionFilePath, QDir::cleanPath(cvtest::testDir() + "/" + name));
            EXPECT_TRUE(QDir::isAbsolutePath(f.recent.items().value(0))) << f.recent.items().value(0).toStdString();
            EXPECT_EQ(live.SessionFileOnDisk.path, live.SessionFilePath) << "recorded under the same name";
        }
    }
    QDir::setCurrent(before);
    EXPECT_TRUE(QFileInfo(pkg).isFile());
}

TEST(OpenByType, UnreadableFilesSaySoAndKeepTheSession)
{
    // Root reads every file, so the check needs an ordinary user.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: every file is readable";
    Fixture f;
    // A script without read permission used to open as nothing at all, with
    // no message; a session or package file said "Invalid", though it may
    // be perfectly good.
    const QString good = writeText("src.pkg", ";Symbian OS 9.x\r\n;kept\r\n");
    SessionState made;
    ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::DropOnTree, good}, made, f.host, f.env, f.recent),
              OpenOutcome::Opened);
    const QString csd = cvtest::testDir() + "/locked.csd";
    const QString cpf = cvtest::testDir() + "/locked.cpf";
    ASSERT_TRUE(SaveCSD(made, csd, made.SessionScript));
    ASSERT_TRUE(writePackageFile(made, "CPF0", "0.1", cpf));
    const QStringList paths = {writeText("locked.pkg", ";Symbian OS 9.x\r\n;x\r\n"),
                               writeText("locked name \"é\".txt", ";Symbian OS 9.x\r\n;x\r\n"), csd, cpf};
    for (const QString &path : paths)
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    for (const QString &path : paths) {
        for (OpenEntry entry : {OpenEntry::OpenSession, OpenEntry::DropOnWindow, OpenEntry::CommandLine,
                                OpenEntry::RecentFiles}) {
            SessionState live = liveSession();
            f.host.chosen = path;
            ScriptedInteraction ui;
            EXPECT_EQ(OpenByType(OpenRequest{entry, path}, live, f.host, f.env, f.recent), OpenOutcome::Failed)
                << path.toStdString() << int(entry);
            ASSERT_EQ(ui.messages.size(), 1) << path.toStdString() << int(entry);
            EXPECT_EQ(ui.messages[0].text, "Error opening file: " + path + "\r\nThe file cannot be read.");
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
            expectUntouched(live, "unreadable");
        }
    }
    for (const QString &path : paths)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A read that fails (EIO: the link leads to this process's memory, whose
// first page no read reaches) gave no bytes, and a script opened as an
// empty session without a word; a read cut short gave part of the file.
// Every reader refuses it, saying why, and the session stays.
TEST(OpenByType, AReadThatFailsOpensNothingAndSaysWhy)
{
    Fixture f;
    for (const char *name : {"broken.pkg", "broken.csd", "broken.cpf"}) {
        SCOPED_TRACE(name);
        const QString path = cvtest::testDir() + "/" + name;
        ASSERT_TRUE(QFile::link("/proc/self/mem", path));
        SessionState live = liveSession();
        ScriptedInteraction ui;
        f.host.platformAnswer = 1;
        EXPECT_EQ(OpenByType(OpenRequest{OpenEntry::RecentFiles, path}, live, f.host, f.env, f.recent),
                  OpenOutcome::Failed);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].text.startsWith("Error opening file: " + path + "\r\nThe file cannot be read: "))
            << qPrintable(ui.messages[0].text);
        expectUntouched(live, name);
    }
    // Cut short: fewer bytes than the file held when the read began.
    struct ShortRead : QFile {
        using QFile::QFile;
        bool given = false;
        qint64 readData(char *data, qint64 most) override
        {
            if (given)
                return 0;
            given = true;
            return QFile::readData(data, qMin<qint64>(most, 4));
        }
    };
    const QString path = writeText("short.pkg", ";Symbian OS 9.x\r\n;kept\r\n");
    ShortRead file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    FileOnDisk record;
    QString why;
    EXPECT_TRUE(readAndRecord(file, record, &why).isEmpty());
    EXPECT_EQ(why, "it ended after 4 of its 24 bytes");
}

TEST(OpenByType, NoToThePromptKeepsTheChangedMarkUnlessASessionIsAdopted)
{
    Fixture f;
    // After "No" the session counted as saved even when nothing replaced
    // it; a later close then lost the changes without a question.
    const QString bitmap = writeText("no-pic.mbm", "not really");
    const QString unknown = writeText("no-notes.doc", "x");
    const QString damaged = writeText("no-bad.cpf", "CPF0garbage-garbage");
    const QString good = writeText("no-good.pkg", ";Symbian OS 9.x\r\n;kept\r\n");
    struct Case {
        const char *name;
        std::optional<QString> path; // nullopt: the dialog is cancelled / the drop held no file
        bool adopted;
    };
    const Case cases[] = {
        {"nothing chosen", std::nullopt, false},
        {"folder", cvtest::testDir(), false},
        {"missing file", cvtest::testDir() + "/gone.pkg", false},
        {"unknown type", unknown, false},
        {"bitmap", bitmap, false},
        {"refused file", damaged, false},
        {"good file", good, true},
    };
    for (OpenEntry entry : {OpenEntry::OpenSession, OpenEntry::DropOnWindow, OpenEntry::DropOnFrame,
                            OpenEntry::DropOnTree, OpenEntry::HandOver, OpenEntry::RecentFiles}) {
        for (const Case &c : cases) {
            SessionState live = liveSession();
            live.IsSessionSaved = false;
            f.host.chosen = c.path;
            ScriptedInteraction ui;
            ui.messageAnswers = {MsgAnswer::No};
            const OpenOutcome got = OpenByType(OpenRequest{entry, c.path}, live, f.host, f.env, f.recent);
            ASSERT_FALSE(ui.messages.isEmpty()) << c.name;
            EXPECT_TRUE(ui.messages[0].text.contains("has changed")) << c.name;
            EXPECT_EQ(got == OpenOutcome::Opened, c.adopted) << c.name << " " << int(entry);
            if (c.adopted)
                EXPECT_EQ(live.SessionFilePath, good) << int(entry);
            else
                EXPECT_FALSE(live.IsSessionSaved) << c.name << " " << int(entry);
        }
    }
}

TEST(OpenByType, SuccessfulOpenResetsThenTakesTheFile)
{
    Fixture f;
    const QString path = writeText("My Script.pkg", ";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0xE0000001),1,0,0\r\n");
    const QString undoWork = f.env.toolFolder + "undo.tmp";
    cvtest::writeFile(undoWork, "x");
    SessionState live = liveSession();
    ScriptedInteraction ui;
    ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::DropOnTree, path}, live, f.host, f.env, f.recent), OpenOutcome::Opened);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(f.host.resets, 1);
    EXPECT_EQ(f.host.opened, 1);
    EXPECT_FALSE(QFile::exists(undoWork));
    // The reset of an open, then the file's own values.
    EXPECT_EQ(live.ProjectName, "");
    EXPECT_EQ(live.UndoIndex, 0);
    EXPECT_TRUE(live.IsEditMode);
    EXPECT_EQ(live.OpenedSisPath, "");
    EXPECT_FALSE(live.IsStubSis);
    EXPECT_EQ(live.state.LogoStatement, "");
    EXPECT_EQ(live.TargetSisFile, "") << "the session before's target";
    EXPECT_EQ(live.TargetPlatform, 1);
    EXPECT_EQ(f.host.platformQuestions, 0);
    EXPECT_EQ(live.SessionFilePath, path);
    EXPECT_EQ(live.OutputSisPath, "My Script");
    EXPECT_EQ(live.SessionTabCaption, "My Script.pkg");
    EXPECT_TRUE(live.SessionScript.contains("#{\"App\"}"));
    EXPECT_EQ(f.recent.items(), QStringList{path});
    EXPECT_EQ(f.host.recentShown, QStringList{path});

    // The command line's partial reset keeps the project properties.
    SessionState partial = liveSession();
    ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::CommandLine, "\"" + path + "\""}, partial, f.host, f.env, f.recent),
              OpenOutcome::Opened);
    EXPECT_EQ(partial.ProjectName, "Live project");
    EXPECT_EQ(partial.state.LogoStatement, "");
    EXPECT_TRUE(partial.IsEditMode);
    EXPECT_TRUE(partial.IsSessionSaved);
    EXPECT_TRUE(f.host.lastDragPause);

    // With another first window the command line opens nothing at all.
    SessionState other = liveSession();
    other.IsSessionSaved = false;
    EXPECT_EQ(OpenByType(OpenRequest{OpenEntry::CommandLine, path, "1"}, other, f.host, f.env, f.recent),
              OpenOutcome::NothingToOpen);
    expectUntouched(other, "loadform 1");
    EXPECT_FALSE(other.IsSessionSaved);

    // A SIS file: the readers fill the session; it is named after the file.
    const QString sis = writeText("game.SISX", "sis bytes");
    SessionState fromSis = liveSession();
    ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::DropOnTree, sis}, fromSis, f.host, f.env, f.recent), OpenOutcome::Opened);
    EXPECT_EQ(fromSis.SessionFilePath, "game");
    EXPECT_EQ(fromSis.SessionTabCaption, "game");
    EXPECT_EQ(fromSis.OutputSisPath, "game.SISX");
    EXPECT_EQ(fromSis.OpenedSisPath, sis);
    EXPECT_EQ(fromSis.SessionScript, f.host.sisScript);

    // The reader renamed the file it was given: the session is named after
    // the file it read.
    f.host.sisPathRead = cvtest::testDir() + "/game1.sis";
    SessionState renamed = liveSession();
    ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::DropOnTree, sis}, renamed, f.host, f.env, f.recent), OpenOutcome::Opened);
    EXPECT_EQ(renamed.OpenedSisPath, *f.host.sisPathRead);
    EXPECT_EQ(renamed.OutputSisPath, "game1.sis");
    EXPECT_EQ(renamed.SessionFilePath, "game1");
    EXPECT_EQ(renamed.SessionTabCaption, "game1");
}

// Another program replaces the file (by a rename, as git does) while its
// open is still under way: while the platform question shows, or while the
// compile runs (the window is served meanwhile). The open records what it
// read, so the next save asks before it writes over the outside version;
// a file left alone opens as unchanged and the save asks nothing.
TEST(OpenByType, AFileReplacedWhileItOpensIsTheChangedFileASaveAsksAbout)
{
    Fixture f;
    SessionState made;
    ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::DropOnTree, writeText("src.pkg", ";Symbian OS 9.x\r\n;kept\r\n")},
                         made, f.host, f.env, f.recent),
              OpenOutcome::Opened);
    const QString csdPath = cvtest::testDir() + "/made.csd";
    ASSERT_TRUE(SaveCSD(made, csdPath, made.SessionScript));
    const QByteArray csd = cvtest::readFile(csdPath);
    enum class While { Question, Compile };
    const struct {
        const char *name;
        QByteArray bytes;
        While when;
    } cases[] = {
        {"plain.pkg", "&EN\r\n;no platform marker\r\n", While::Question},
        {"marked.pkg", ";Symbian OS 9.x\r\n&EN\r\n", While::Compile},
        {"made.csd", csd, While::Compile},
    };
    cv::compiler::ScriptCompiler *compiler = f.env.compiler;
    for (const auto &c : cases) {
        for (bool replaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (replaced ? " replaced" : " left alone"));
            const QString path = writeText(c.name, c.bytes);
            int replacements = 0;
            const auto replace = [&] {
                if (!replaced || replacements++ > 0)
                    return;
                const QString outside = path + ".new";
                ASSERT_TRUE(cvtest::writeFile(outside, c.bytes + ";the outside version\r\n"));
                ASSERT_EQ(::rename(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0);
            };
            f.host.whileAsked = c.when == While::Question ? std::function<void()>(replace) : nullptr;
            f.env.compileHook = nullptr;
            if (c.when == While::Compile)
                f.env.compileHook = [&](const cv::compiler::CompileInput &in) {
                    replace();
                    return compiler->compile(in);
                };
            SessionState live;
            f.host.chosen = path;
            ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::OpenSession, std::nullopt}, live, f.host, f.env, f.recent),
                      OpenOutcome::Opened);
            EXPECT_EQ(replacements, replaced ? 1 : 0);
            EXPECT_EQ(diskStateOf(live), replaced ? DiskState::Changed : DiskState::Unchanged);
            ScriptedInteraction ui;
            ui.messageAnswers.push_back(MsgAnswer::No);
            EXPECT_EQ(mayWriteSessionFile(live), !replaced);
            EXPECT_EQ(ui.messages.size(), replaced ? 1 : 0);
            if (replaced && !ui.messages.isEmpty())
                EXPECT_EQ(ui.messages[0].text, changedOutsideQuestion(path));
        }
    }
    f.env.compileHook = nullptr;
    f.host.whileAsked = nullptr;
}

TEST(OpenByType, SavePromptAndRefusalsByEntry)
{
    Fixture f;
    const QString path = writeText("a.pkg", ";Pre-Symbian OS 9.x\r\n");
    struct Case {
        OpenEntry entry;
        const char *prompt; // "" when the entry asks nothing
    };
    const Case prompts[] = {
        {OpenEntry::DropOnTree, " has changed,  do you want to save the session?"},
        {OpenEntry::DropOnFrame, " has changed,  do you want to save the session?"},
        {OpenEntry::OpenSession, " has changed,  do you want to save the session?"},
        {OpenEntry::HandOver, " has changed,  do you want to save the session?"},
        {OpenEntry::DropOnWindow, " has changed, do you want to save the session?"},
        {OpenEntry::RecentFiles, " has changed, do you want to save the session?"},
        {OpenEntry::CommandLine, ""},
    };
    for (const Case &c : prompts) {
        f.host.chosen = path;
        // Cancel: nothing changes.
        {
            SessionState live = liveSession();
            live.IsSessionSaved = false;
            ScriptedInteraction ui;
            ui.messageAnswers = {MsgAnswer::Cancel};
            OpenOutcome got = OpenByType(OpenRequest{c.entry, path}, live, f.host, f.env, f.recent);
            if (*c.prompt == '\0') {
                EXPECT_EQ(got, OpenOutcome::Opened) << int(c.entry);
                EXPECT_TRUE(ui.messages.isEmpty());
                continue;
            }
            EXPECT_EQ(got, OpenOutcome::Cancelled) << int(c.entry);
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_EQ(ui.messages[0].text, "/work/live.cpf" + QString::fromLatin1(c.prompt));
            EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNoCancel);
            expectUntouched(live, "cancel");
            EXPECT_FALSE(live.IsSessionSaved);
        }
        // Yes, but the save fails or is refused: the changes are not lost.
        {
            SessionState live = liveSession();
            live.IsSessionSaved = false;
            f.host.saveResult = false;
            ScriptedInteraction ui;
            ui.messageAnswers = {MsgAnswer::Yes};
            EXPECT_EQ(OpenByType(OpenRequest{c.entry, path}, live, f.host, f.env, f.recent), OpenOutcome::SaveFailed);
            expectUntouched(live, "save failed");
            EXPECT_FALSE(live.IsSessionSaved);
            f.host.saveResult = true;
        }
        // Yes and saved, or No: the file opens.
        for (MsgAnswer a : {MsgAnswer::Yes, MsgAnswer::No}) {
            SessionState live = liveSession();
            live.IsSessionSaved = false;
            ScriptedInteraction ui;
            ui.messageAnswers = {a};
            EXPECT_EQ(OpenByType(OpenRequest{c.entry, path}, live, f.host, f.env, f.recent), OpenOutcome::Opened);
            EXPECT_EQ(live.SessionFilePath, path);
        }
    }

    // Refusals and the busy test.
    struct Refusal {
        OpenEntry entry;
        OpenOutcome withExplorer;
        OpenOutcome whileBusy;
    };
    const Refusal refusals[] = {
        {OpenEntry::DropOnTree, OpenOutcome::Refused, OpenOutcome::Busy},
        {OpenEntry::DropOnWindow, OpenOutcome::Refused, OpenOutcome::Busy},
        {OpenEntry::RecentFiles, OpenOutcome::Refused, OpenOutcome::Busy},
        {OpenEntry::HandOver, OpenOutcome::Refused, OpenOutcome::Deferred},
        {OpenEntry::CommandLine, OpenOutcome::Refused, OpenOutcome::Opened},
        {OpenEntry::OpenSession, OpenOutcome::Refused, OpenOutcome::Opened},
    };
    for (const Refusal &r : refusals) {
        for (int batch = 0; batch < 2; ++batch) {
            SessionState live = liveSession();
            f.host.explorer = batch == 0;
            f.host.batch = batch == 1;
            ScriptedInteraction ui;
            EXPECT_EQ(OpenByType(OpenRequest{r.entry, path}, live, f.host, f.env, f.recent), r.withExplorer);
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_EQ(ui.messages[0].text, batch == 0 ? "Please close SIS Explorer window before proceed"
                                                      : "Please close Batch Files window before proceed");
            expectUntouched(live, "refused");
        }
        f.host.explorer = f.host.batch = false;
        SessionState live = liveSession();
        f.host.busy = true;
        ScriptedInteraction ui;
        EXPECT_EQ(OpenByType(OpenRequest{r.entry, path}, live, f.host, f.env, f.recent), r.whileBusy) << int(r.entry);
        f.host.busy = false;
    }
    // An empty command line opens nothing and still marks the session saved.
    SessionState live = liveSession();
    live.IsSessionSaved = false;
    EXPECT_EQ(OpenByType(OpenRequest{OpenEntry::CommandLine, QString()}, live, f.host, f.env, f.recent),
              OpenOutcome::NothingToOpen);
    EXPECT_TRUE(live.IsSessionSaved);
}

// Typed text or an open editor's fields are placed before the question, so
// it asks about them; a window that keeps its input stops the open.
TEST(OpenByType, WindowsInputIsPlacedBeforeTheSaveQuestion)
{
    Fixture f;
    const QString path = writeText("a.pkg", ";Pre-Symbian OS 9.x\r\n");
    for (OpenEntry entry : {OpenEntry::OpenSession, OpenEntry::HandOver, OpenEntry::RecentFiles, OpenEntry::DropOnTree}) {
        f.host.chosen = path;
        SessionState live = liveSession(); // saved, until the window places its text
        f.host.pending = [&live] {
            live.SessionScript = ";typed\r\n";
            live.IsSessionSaved = false;
            return true;
        };
        {
            ScriptedInteraction ui;
            ui.messageAnswers = {MsgAnswer::Cancel};
            EXPECT_EQ(OpenByType(OpenRequest{entry, path}, live, f.host, f.env, f.recent), OpenOutcome::Cancelled);
            ASSERT_EQ(ui.messages.size(), 1) << int(entry);
            EXPECT_TRUE(ui.messages[0].text.endsWith("do you want to save the session?"));
            EXPECT_EQ(live.SessionScript, ";typed\r\n");
            EXPECT_FALSE(live.IsSessionSaved);
        }
        // The window's own cancel: no question, nothing opened or changed.
        live = liveSession();
        f.host.pending = [] { return false; };
        ScriptedInteraction ui;
        const int opened = f.host.opened;
        EXPECT_EQ(OpenByType(OpenRequest{entry, path}, live, f.host, f.env, f.recent), OpenOutcome::Cancelled);
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_EQ(f.host.opened, opened);
        expectUntouched(live, "window cancelled");
    }
    f.host.pending = nullptr;
}

TEST(PendingInput, HoldersPlaceInOrderUntilACancel)
{
    using Use = PendingInput::Use;
    PendingInput p;
    QStringList calls;
    const auto tag = [](const char *name, Use use) {
        return QString::fromLatin1(name) + (use == Use::Write ? QStringLiteral(":w") : QStringLiteral(":r"));
    };
    p.add(PendingInput::HeaderWindow, [&](Use use) { calls << tag("header", use); return true; });
    p.add(PendingInput::TextView, [&](Use use) { calls << tag("text", use); return true; });
    // A holder that only lets go when the session stays.
    p.add(PendingInput::PackageTab, [&](Use use) { calls << tag("tab", use); return use == Use::Write; });
    // Replace: every holder places first (the header window's edits too),
    // and only then is any holder asked what the session cannot take along.
    EXPECT_FALSE(p.placeAll(Use::Replace));
    EXPECT_EQ(calls, QStringList({"text:w", "tab:w", "header:w", "text:r", "tab:r"}));
    calls.clear();
    EXPECT_TRUE(p.placeAll(Use::Write));
    EXPECT_EQ(calls, QStringList({"text:w", "tab:w", "header:w"}));
    p.add(PendingInput::PackageTab, [&](Use use) { calls << tag("tab2", use); return true; }); // replaces
    p.remove(PendingInput::TextView);
    calls.clear();
    EXPECT_TRUE(p.placeAll(Use::Replace));
    EXPECT_EQ(calls, QStringList({"tab2:w", "header:w", "tab2:r", "header:r"}));
    // A holder that cancels while placing stops the rest before any question.
    p.add(PendingInput::TextView, [&](Use use) { calls << tag("text", use); return false; });
    calls.clear();
    EXPECT_FALSE(p.placeAll(Use::Replace));
    EXPECT_EQ(calls, QStringList({"text:w"}));
}

TEST(OpenByType, EveryFixtureScriptOpensAndCompiles)
{
    CV_REQUIRE_FIXTURES();
    Fixture f;
    QDir dir(cvtest::fixture("pkg"));
    const QStringList names = dir.entryList({"*.pkg"}, QDir::Files);
    ASSERT_GE(names.size(), 10);
    for (const QString &name : names) {
        SessionState live;
        ScriptedInteraction ui;
        f.host.platformAnswer = name.startsWith("v9") ? 1 : 0;
        const QString path = dir.filePath(name);
        ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::DropOnTree, path}, live, f.host, f.env, f.recent),
                  OpenOutcome::Opened)
            << name.toStdString();
        EXPECT_TRUE(ui.messages.isEmpty()) << name.toStdString();
        EXPECT_GT(live.tree.count(), 0) << name.toStdString();
        EXPECT_EQ(live.SessionScript.count("\r\n"), live.tree.count()) << name.toStdString();
        EXPECT_EQ(live.SessionFilePath, path);
    }

    // The UTF-16 script's Japanese source path comes through unchanged...
    SessionState jp;
    ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::DropOnTree, dir.filePath("v9-ucs2jpn-utf16.pkg")}, jp, f.host, f.env,
                         f.recent),
              OpenOutcome::Opened);
    EXPECT_TRUE(jp.SessionScript.contains(QString::fromUtf8("\\tswi\\ﾅｿﾄ.txt\""))) << jp.SessionScript.toStdString();
    // ...and a session file cannot hold it: the save is refused naming the script.
    ScriptedInteraction ui;
    const QString csd = cvtest::testDir() + "/jp.csd";
    EXPECT_FALSE(SaveCSD(jp, csd, jp.SessionScript));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.contains("script"));
    EXPECT_FALSE(QFile::exists(csd));
}

// Every line the session cannot hold is named at the open, wherever it
// stands: at the root, in an IF, ELSEIF or ELSE body (first, alone, last),
// in a nested block, after an ENDIF, on the ELSE's or the ENDIF's own line
// (the line is named and left out whole, its keyword with it), at the end
// of a file without a last line break; and "No" to the save question
// leaves the file as it was, byte for byte.
TEST(OpenByType, EveryLineTheSessionCannotHoldIsNamedWhereverItStands)
{
    Fixture f;
    const QString head = ";Symbian OS 9.x\r\n&EN,FR\r\n#{\"Two\",\"Deux\"},(0xE0000001),1,0,0\r\n"
                         "!({\"o1\",\"o1\"},{\"o2\",\"o2\"})\r\n";
    const struct {
        const char *name;
        QString line;
    } kinds[] = {
        {"one dependency name for two languages", "[0x10001235],1,0,0,{\"Dep2\"}"},
        {"a second header", "#{\"Second\",\"Zweite\"},(0xE0000002),1,0,0"},
        {"one option text for two languages", "!({\"one text\"})"},
        {"a quote that never closes", "\"broken-line"},
        {"a line of words", "hello world"},
    };
    // X stands for the line; the condition or file line before it never
    // takes it in.
    const struct {
        const char *name;
        const char *body;
    } positions[] = {
        {"root", ";c\r\nX\r\n\"a\"-\"!:\\a\"\r\n"},
        {"first in IF", "IF option1\r\nX\r\n\"a\"-\"!:\\a\"\r\nENDIF\r\n"},
        {"last in IF", "IF option1\r\n\"a\"-\"!:\\a\"\r\nX\r\nENDIF\r\n"},
        {"ELSEIF", "IF option1\r\n\"a\"-\"!:\\a\"\r\nELSEIF option2\r\nX\r\n\"b\"-\"!:\\b\"\r\nENDIF\r\n"},
        {"alone in ELSE", "IF option1\r\n\"a\"-\"!:\\a\"\r\nELSE\r\nX\r\nENDIF\r\n"},
        {"first in ELSE", "IF option1\r\n\"a\"-\"!:\\a\"\r\nELSE\r\nX\r\n\"b\"-\"!:\\b\"\r\nENDIF\r\n"},
        {"last in ELSE", "IF option1\r\n\"a\"-\"!:\\a\"\r\nELSE\r\n\"b\"-\"!:\\b\"\r\nX\r\nENDIF\r\n"},
        {"on the ELSE's line", "IF option1\r\n\"a\"-\"!:\\a\"\r\nELSE X\r\n\"b\"-\"!:\\b\"\r\nENDIF\r\n"},
        {"nested IF", "IF option1\r\nIF option2\r\nX\r\nENDIF\r\nENDIF\r\n"},
        {"nested ELSE",
         "IF option1\r\n\"a\"-\"!:\\a\"\r\nELSE\r\nIF option2\r\n\"c\"-\"!:\\c\"\r\nELSE\r\nX\r\nENDIF\r\nENDIF\r\n"},
        {"after ENDIF", "IF option1\r\n\"a\"-\"!:\\a\"\r\nENDIF\r\nX\r\n\"d\"-\"!:\\d\"\r\n"},
        {"after an inner ENDIF", "IF option1\r\nIF option2\r\n\"c\"-\"!:\\c\"\r\nENDIF\r\nX\r\nENDIF\r\n"},
        {"on the ENDIF's line", "IF option1\r\n\"a\"-\"!:\\a\"\r\nENDIF X\r\n"},
        {"last line, no line break", "IF option1\r\n\"a\"-\"!:\\a\"\r\nELSE\r\nX"},
    };
    const QString other = writeText("other.pkg", ";Symbian OS 9.x\r\n;other\r\n");
    int n = 0;
    for (const auto &k : kinds)
        for (const auto &p : positions) {
            SCOPED_TRACE(std::string(k.name) + ", " + p.name);
            const QByteArray bytes = (head + QString::fromLatin1(p.body).replace("X", k.line)).toLatin1();
            const QString path = writeText(QStringLiteral("refused%1.pkg").arg(++n), bytes);
            SessionState live;
            ScriptedInteraction ui;
            ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::DropOnTree, path}, live, f.host, f.env, f.recent),
                      OpenOutcome::Opened);
            ASSERT_EQ(ui.messages.size(), 1);
            const QString body = QString::fromLatin1(p.body);
            const QString named = body.contains("ELSE X")  ? "ELSE " + k.line
                : body.contains("ENDIF X")                 ? "ENDIF " + k.line
                                                           : k.line;
            EXPECT_TRUE(ui.messages[0].text.endsWith(":\r\n\r\n" + named)) << ui.messages[0].text.toStdString();
            EXPECT_FALSE(live.SessionScript.contains(k.line)) << live.SessionScript.toStdString();
            EXPECT_FALSE(live.IsSessionSaved);

            ui.messages.clear();
            ui.messageAnswers = {MsgAnswer::No};
            ASSERT_EQ(OpenByType(OpenRequest{OpenEntry::DropOnTree, other}, live, f.host, f.env, f.recent),
                      OpenOutcome::Opened);
            ASSERT_FALSE(ui.messages.isEmpty());
            EXPECT_TRUE(ui.messages[0].text.contains("has changed"));
            EXPECT_EQ(cvtest::readFile(path), bytes);
        }
}
