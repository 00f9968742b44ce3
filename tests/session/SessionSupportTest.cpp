// PKG text decoding and its limits, platform markers, recent files, the
// file lock test, the bitmap opener and the session resets.

#include "SessionTestSupport.h"
#include "TestSupport.h"

#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "session/FileLock.h"
#include "session/MbmOpener.h"
#include "session/PkgTextFile.h"
#include "session/RecentFiles.h"
#include "session/SessionReset.h"
#include "shell/Module1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace session;

namespace {

// The folder name ends in a slash because the tests append file names straight to toolFolder, as
// in toolFolder + "undo.tmp". All environments made this way share the one static compiler of
// compilingEnvironment, but each call returns its own SessionEnvironment.
SessionEnvironment environment()
{
    return sessiontest::compilingEnvironment(cvtest::testDir() + "/tool/");
}

// Writes no byte order mark, so callers put one in front. U+FF85 gives the bytes 85 FF in
// little-endian order and FF 85 in big-endian order.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out;
    // A QChar is one UTF-16 unit, not one character. A character outside the basic plane therefore
    // goes out as its two surrogates, in their order, each with its own byte order applied.
    for (QChar c : text) {
        char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

} // namespace

TEST(PkgText, ByteOrderMarks)
{
    // The text mixes é, which Windows-1252 has, with half-width katakana, which it lacks. Swapped
    // bytes or a fallback to the code page would therefore give a different string.
    const QString header = QString::fromUtf8("#{\"Café ﾅｿﾄ\"},(0x1),1,0,0");
    struct Case {
        const char *name;
        QByteArray bytes;
        QString text;
    };
    // The expected texts carry no U+FEFF, so a mark must be consumed and not handed on as a
    // character. QString compares null and empty as equal, so the last two cases accept either.
    const Case cases[] = {
        {"UTF-16 little-endian", QByteArray("\xFF\xFE", 2) + utf16(header, false), header},
        {"UTF-16 big-endian", QByteArray("\xFE\xFF", 2) + utf16(header, true), header},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + header.toUtf8(), header},
        // Without a mark the bytes are Windows-1252: a UTF-8 sequence shows
        // as several characters, and 0x80 is the euro sign.
        {"no mark", QByteArray("caf\xC3\xA9 \x80"), QString::fromUtf8("cafÃ© €")},
        {"empty", QByteArray(), QString()},
        {"only a mark", QByteArray("\xFF\xFE", 2), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodePkgText(c.bytes), c.text) << c.name;
}

// The encoder writes Windows-1252 without a mark when the whole text fits it, and otherwise UTF-8
// with a mark. One character outside the code page switches the whole text, not just that
// character.
TEST(PkgText, EncoderKeepsEveryCharacterAndPrefersTheCodePage)
{
    struct Case { const char *name; QString text; QByteArray bytes; };
    // é and € fit the code page and become the single bytes E9 and 80. U+1F600 is two units in the
    // QString but must come out as the one four-byte sequence F0 9F 98 80, not as two encoded
    // surrogates.
    const Case cases[] = {
        {"code page", QString::fromUtf8("\"café €\"-\"!:\\a\"\r\n"), QByteArray("\"caf\xE9 \x80\"-\"!:\\a\"\r\n")},
        {"beyond it", QString::fromUtf8("\"ﾅｿﾄ.txt\""), QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("\"ﾅｿﾄ.txt\"").toUtf8()},
        {"a surrogate pair", QString::fromUtf8("\"\U0001F600\""), QByteArray("\xEF\xBB\xBF\"\xF0\x9F\x98\x80\"")},
        {"empty", QString(), QByteArray()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(encodePkgText(c.text), c.bytes) << c.name;
        // The round trip depends on the mark: UTF-8 bytes without it would be read back as
        // Windows-1252 and show several characters for one.
        EXPECT_EQ(decodePkgText(encodePkgText(c.text)), c.text) << c.name;
    }
}

// The limit applies to the text after decoding, so file size alone does not decide. At the limit
// the UTF-16 file has 2 * limit + 2 bytes and the é file 2 * limit + 3, and both must open.
TEST(PkgText, SizeLimitCountsDecodedCharacters)
{
    SessionEnvironment env = environment();
    struct Case {
        const char *name;
        QByteArray bytes;
        bool opens;
    };
    // Sizes are built from the constant, so the cases stay on both sides of the boundary when it
    // changes.
    const int limit = kMaxPkgTextCharacters;
    // The last case is over the limit whichever encoding is assumed: UTF-16 takes two bytes for a
    // unit and UTF-8 at most three, so 4 * limit + 8 bytes cannot be a text within it.
    const Case cases[] = {
        {"ANSI at the limit", QByteArray(limit, ';'), true},
        {"ANSI one over", QByteArray(limit + 1, ';'), false},
        {"UTF-16 at the limit", QByteArray("\xFF\xFE", 2) + utf16(QString(limit, ';'), false), true},
        {"UTF-16 one over", QByteArray("\xFF\xFE", 2) + utf16(QString(limit + 1, ';'), false), false},
        {"UTF-8 at the limit in two-byte characters", QByteArray("\xEF\xBB\xBF") + QString(limit, QChar(0xE9)).toUtf8(),
         true},
        {"far too large", QByteArray(4 * limit + 8, ';'), false},
    };
    for (const Case &c : cases) {
        const QString path = cvtest::testDir() + "/size.pkg";
        ASSERT_TRUE(cvtest::writeFile(path, c.bytes));
        SessionState base;
        base.TargetPlatform = 1;
        // A text of semicolons has no platform marker. The callback returns the number it is
        // given, so the question never cancels the read and the size alone decides the status.
        PkgTextReadResult r = readPkgTextFile(path, base, env, [](int p) { return std::optional<int>(p); });
        if (c.opens) {
            EXPECT_EQ(r.status, PkgTextReadResult::Status::Ok) << c.name;
        } else {
            EXPECT_EQ(r.status, PkgTextReadResult::Status::TooLarge) << c.name;
            EXPECT_EQ(r.message, "Error opening file: " + path + "\r\nFile size is too large.") << c.name;
        }
    }
}

TEST(PkgText, PlatformMarkers)
{
    struct Case {
        const char *text;
        // nullopt means that no marker was found. It has to stay apart from 0, which is the
        // platform of the Pre-Symbian marker.
        std::optional<int> platform;
    };
    const Case cases[] = {
        {";Symbian OS 9.x\r\n&EN", 1},
        {";Pre-Symbian OS 9.x\r\n&EN", 0},
        {"&EN\r\n; PRE - Symbian\tOS 9.x", 0},
        {";Symbian OS\r\n 9.x", 1},                   // broken by a CR LF
        {";Symbian OS 9.x\r\n;Pre-Symbian OS 9.x", 0}, // both: the older one wins
        {";Symbian OS 8.x", std::nullopt},
        {"Symbian OS 9.x", std::nullopt},             // no semicolon
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platformMarker(QString::fromLatin1(c.text)), c.platform) << c.text;

    // Without a marker the question decides; a stopped question opens nothing.
    SessionEnvironment env = environment();
    const QString path = cvtest::testDir() + "/plain.txt";
    ASSERT_TRUE(cvtest::writeFile(path, "&EN\r\n"));
    // Counts the calls of the question, which must come exactly once for a file without a marker.
    int asked = 0;
    PkgTextReadResult chosen = readPkgTextFile(path, SessionState{}, env, [&](int) {
        ++asked;
        return std::optional<int>(1);
    });
    EXPECT_EQ(asked, 1);
    // Stops the test here on failure, since the candidate is only worth reading when the status is
    // Ok.
    ASSERT_EQ(chosen.status, PkgTextReadResult::Status::Ok);
    EXPECT_EQ(chosen.candidate.TargetPlatform, 1);
    // The loaded text is kept with one blank added at each end, so it is not equal to the file's
    // content.
    EXPECT_EQ(chosen.candidate.LoadedFileText, " &EN\r\n ");
    // The output name is the file name without folder and extension, and no .sis or .sisx is added
    // at this point.
    EXPECT_EQ(chosen.candidate.OutputSisPath, "plain");
    PkgTextReadResult stopped = readPkgTextFile(path, SessionState{}, env, [](int) { return std::optional<int>(); });
    EXPECT_EQ(stopped.status, PkgTextReadResult::Status::Cancelled);
    // An empty file opens an empty session.
    ASSERT_TRUE(cvtest::writeFile(path, QByteArray()));
    PkgTextReadResult empty = readPkgTextFile(path, SessionState{}, env, [](int) { return std::optional<int>(0); });
    ASSERT_EQ(empty.status, PkgTextReadResult::Status::Ok);
    EXPECT_EQ(empty.candidate.tree.count(), 0);
}

TEST(RecentFilesList, Rules)
{
    const QString dir = cvtest::testDir();
    // Makes the file as well as its path, because load() leaves out paths whose file does not
    // exist.
    auto file = [&](const QString &name) {
        const QString p = dir + "/" + name;
        cvtest::writeFile(p, "x");
        return p;
    };
    RecentFiles recent;
    recent.load(); // creates the keys: the writes below need them
    // The two names differ only in case. They must count as two entries, so the list may not fold
    // case when it looks for a duplicate.
    const QString a = file("a.pkg"), upperA = file("A.PKG");
    EXPECT_TRUE(recent.SaveMRU(a));
    EXPECT_TRUE(recent.SaveMRU(upperA)); // compared exactly
    EXPECT_FALSE(recent.SaveMRU(a));     // already listed: not moved
    EXPECT_EQ(recent.items(), QStringList({a, upperA}));
    // Setting names count from 1 while the list counts from 0, so items()[1] is stored as File2.
    EXPECT_EQ(Module1::ReadSetting("Corvane", "MRU Lists", "File2", ""), upperA);

    // Two entries plus f0 to f7 make ten, the most the list holds. File1 is then a.pkg, File2 is
    // A.PKG and File3 to File10 are f0 to f7.
    for (int i = 0; i < 8; ++i)
        recent.SaveMRU(file(QString("f%1.pkg").arg(i)));
    ASSERT_EQ(recent.items().size(), 10);
    const QString eleventh = file("eleventh.cpf");
    // The eleventh path drops a.pkg from the front and moves the others up one: File1 is A.PKG,
    // File2 to File9 are f0 to f7 and File10 is the new path. The lines below rely on this, with
    // f1 in File3 and f3 in File5.
    recent.SaveMRU(eleventh);
    ASSERT_EQ(recent.items().size(), 10);
    EXPECT_EQ(recent.items().first(), upperA); // the oldest went
    EXPECT_EQ(recent.items().last(), eleventh);
    EXPECT_EQ(Module1::ReadSetting("Corvane", "MRU Lists", "File1", ""), upperA);
    EXPECT_EQ(Module1::ReadSetting("Corvane", "MRU Lists", "File10", ""), eleventh);

    // Start-up: blanks trimmed, deleted files left out, the list closes up.
    QFile::remove(dir + "/f1.pkg");
    QFile::remove(dir + "/f4.pkg");
    Module1::WriteSetting("Corvane", "MRU Lists", "File5", "  " + dir + "/f3.pkg  ");
    RecentFiles again;
    again.load();
    // Ten stored paths less f1 and f4 leave A.PKG, f0, f2, f3, f5, f6, f7 and eleventh.cpf. That
    // puts f3 at index 3, found without the blanks written around it.
    EXPECT_EQ(again.items().size(), 8);
    EXPECT_FALSE(again.items().contains(dir + "/f1.pkg"));
    EXPECT_EQ(again.items().at(3), dir + "/f3.pkg");
    // The settings keep the deleted paths until a path is recorded.
    EXPECT_EQ(Module1::ReadSetting("Corvane", "MRU Lists", "File3", ""), dir + "/f1.pkg");

    // Recording one path writes File1 to File9; File10 keeps the newest path
    // of before, which the next start-up must not list twice.
    const QString g = file("g.pkg");
    EXPECT_TRUE(again.SaveMRU(g));
    EXPECT_EQ(Module1::ReadSetting("Corvane", "MRU Lists", "File10", ""), eleventh);
    RecentFiles third;
    third.load();
    // The settings now hold eleventh.cpf twice, in File8 and File10, with g.pkg in File9. Loading
    // keeps the first of the two, which leaves nine entries with g.pkg last.
    EXPECT_EQ(third.items().size(), 9);
    EXPECT_EQ(third.items().count(eleventh), 1);
    EXPECT_EQ(third.items().last(), g);
}

TEST(FileLockTest, Cases)
{
    const QString dir = cvtest::testDir();
    const QString existing = dir + "/exists.sis";
    ASSERT_TRUE(cvtest::writeFile(existing, "x"));
    struct Case {
        const char *name;
        QString path;
        bool locked;
    };
    // A path counts as locked when it could not be written, whatever the reason. A missing file is
    // fine as long as its folder would let it be created.
    const Case cases[] = {
        {"existing file", existing, false},
        {"missing file in a writable folder", dir + "/new.sis", false},
        {"missing folder", dir + "/no/such/new.sis", true},
        {"a folder", dir, true},
        {"empty name", QString(), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsFileLocked(c.path), c.locked) << c.name;
        // Checked after the call, because testing whether new.sis can be written must not leave a
        // new.sis behind.
        EXPECT_EQ(QFileInfo::exists(c.path), c.path == existing || c.path == dir) << c.name << ": nothing created";
    }
    // Held by another open of it, as by another program: locked, and said
    // so; any other reason is said as the system gives it.
    {
        // flock locks belong to the open file and not to the process, so this second open
        // conflicts with the one made by lockReason just as another program's would. No child
        // process is needed.
        const int fd = ::open(QFile::encodeName(existing).constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_EQ(lockReason(existing), kHeldByAnotherProgram);
        ::close(fd);
        // Closing the only descriptor releases the lock. An empty reason means that the file can
        // be written.
        EXPECT_EQ(lockReason(existing), QString());
    }
    EXPECT_EQ(lockedMessage("/a/x.pkg", kHeldByAnotherProgram),
              "File /a/x.pkg can not access, file is already lock by other application");
    EXPECT_EQ(lockedMessage("/a/x.pkg", "Permission denied"), "Cannot write /a/x.pkg: Permission denied");
    // Root is not bound by permission bits, so both cases below would find the paths writable when
    // the tests run as root.
    if (geteuid() != 0) {
        const QString readOnly = dir + "/ro.sis";
        cvtest::writeFile(readOnly, "x");
        QFile::setPermissions(readOnly, QFile::ReadOwner);
        EXPECT_TRUE(IsFileLocked(readOnly));
        const QString roDir = dir + "/ro";
        QDir().mkpath(roDir);
        // The folder can be listed and entered but not written to, so the obstacle is creating the
        // file, not reaching it.
        QFile::setPermissions(roDir, QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_TRUE(IsFileLocked(roDir + "/new.sis"));
    }
}

TEST(BitmapOpener, ConverterOrDownloadQuestion)
{
    QStringList started;
    // Stands in for starting a program: it records the call as program|argument|argument and
    // reports success. A call without arguments leaves a bar at the end.
    auto starter = [&](const QString &program, const QStringList &args) {
        started.append(program + "|" + args.join("|"));
        return true;
    };
    // The blank in the folder name matters: a path split at blanks would be recorded as two
    // arguments with a bar between them.
    const QString bitmap = cvtest::testDir() + "/my pictures/icons.mbm";
    // No converter known: the question; Cancel does nothing, OK opens the address.
    {
        ScriptedInteraction ui;
        // The answers are used in order, Cancel for the first OpenMBM and OK for the second.
        ui.messageAnswers = {MsgAnswer::Cancel, MsgAnswer::Ok};
        OpenMBM(bitmap, starter);
        EXPECT_TRUE(started.isEmpty());
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, "Pictomill was not installed on your computer.\r\nDo you want to download it?");
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
        OpenMBM(bitmap, starter);
        EXPECT_EQ(started, QStringList{"xdg-open|" + kPictomillDownloadUrl});
    }
    // A converter of another name counts as not installed.
    started.clear();
    // The file exists and differs from the accepted name only in its first letter, so it is the
    // name, compared with case, that makes it count as not installed.
    const QString other = cvtest::testDir() + "/bin/pictomill";
    cvtest::writeFile(other, "x");
    AppSettings::SaveSetting("Pictomill", "locate", "exe", other);
    {
        ScriptedInteraction ui;
        ui.messageAnswers = {MsgAnswer::Cancel};
        OpenMBM(bitmap, starter);
        EXPECT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(started.isEmpty());
    }
    // The converter is started with the whole path as one argument.
    const QString exe = cvtest::testDir() + "/bin/Pictomill";
    cvtest::writeFile(exe, "x");
    AppSettings::SaveSetting("Pictomill", "locate", "exe", exe);
    {
        // No answer is scripted, because a converter that is found must be started without a
        // question.
        ScriptedInteraction ui;
        OpenMBM(bitmap, starter);
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_EQ(started, QStringList{exe + "|" + bitmap});
        // "Edit MBM File": the same lookup, the converter without an argument.
        started.clear();
        OpenMBM(std::nullopt, starter);
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_EQ(started, QStringList{exe + "|"});
    }
    // Without a path the same download question.
    AppSettings::SaveSetting("Pictomill", "locate", "exe", other);
    {
        ScriptedInteraction ui;
        ui.messageAnswers = {MsgAnswer::Ok};
        started.clear();
        OpenMBM(std::nullopt, starter);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(started, QStringList{"xdg-open|" + kPictomillDownloadUrl});
    }
}

TEST(SessionResets, EachCallerClearsItsOwnList)
{
    SessionEnvironment env = environment();
    // Fields are filled with recognisable values so that a cleared one can be told from one left
    // alone. Each call builds a new state, so no case sees what the reset before it did.
    auto dirty = [] {
        SessionState s;
        s.SessionScript = ";old\r\n";
        s.SessionFilePath = "/old.cpf";
        s.IsSessionSaved = false;
        s.IsStubSis = true;
        s.OpenedSisPath = "/in/a.sis";
        s.ExtractableFileCount = 3;
        s.ProjectName = "P";
        s.ProjectDescription = "D";
        s.ProjectOwner = "O";
        s.LastBuilt = "L";
        s.TargetSisFile = "/t.sis";
        s.state.LogoStatement = "logo";
        s.state.LocalizedVendorStatement = "lv";
        s.state.UniqueVendorStatement = "uv";
        s.state.KeyPassword = "pw";
        s.UndoIndex = 5;
        s.UndoTop = 6;
        s.LastUndoOperation = "undo";
        // Starts as false so that a reset which switches edit mode on is visible. CloseSession is
        // the one caller in the table that leaves it false.
        s.IsEditMode = false;
        s.SessionTabCaption = "cap";
        s.OutputSisPath = "a.sis";
        s.TargetPlatform = 1;
        return s;
    };
    // Columns: file path, stub, opened SIS, extractable, project, held
    // vendor/logo, undo, edit mode, tab caption, script.
    struct Case {
        ResetCaller caller;
        const char *path;
        bool stub;
        const char *opened;
        int extractable;
        const char *project;
        const char *logo;
        int undo;
        bool editMode;
        const char *caption;
        bool emptyScript;
    };
    const Case cases[] = {
        {ResetCaller::OpenByType, "/old.cpf", false, "", 0, "", "", 0, true, "", false},
        {ResetCaller::CommandLine, "/old.cpf", true, "/in/a.sis", 3, "P", "", 5, true, "cap", false},
        // The close callers compile the empty script, which itself empties
        // the held statements.
        {ResetCaller::CloseSession, "", true, "/in/a.sis", 0, "", "", 0, false, "             ", true},
        {ResetCaller::CloseCommand, "", true, "/in/a.sis", 0, "", "", 0, true, "             ", true},
        {ResetCaller::NewSession, "Unnamed", false, "", 0, "", "", 0, true, "Unnamed", false},
    };
    for (const Case &c : cases) {
        SessionState s = dirty();
        // The environment is needed because some resets compile a script. The checks below mean
        // nothing if the reset reports failure, so the test stops there.
        ASSERT_TRUE(resetSessionState(s, resetListFor(c.caller), env)) << int(c.caller);
        EXPECT_EQ(s.SessionFilePath, c.path) << int(c.caller);
        EXPECT_EQ(s.IsStubSis, c.stub) << int(c.caller);
        EXPECT_EQ(s.OpenedSisPath, c.opened) << int(c.caller);
        EXPECT_EQ(s.ExtractableFileCount, c.extractable) << int(c.caller);
        EXPECT_EQ(s.ProjectName, c.project) << int(c.caller);
        // The project column also stands for the owner: an empty string there, seen by its first
        // character being the terminator, means that the owner must be empty too.
        EXPECT_EQ(s.ProjectOwner.isEmpty(), *c.project == '\0') << int(c.caller);
        EXPECT_EQ(s.state.LogoStatement, c.logo) << int(c.caller);
        // A new session is left out because its script for platform 1 brings its own :"Vendor"
        // line, so an empty logo column says nothing about the vendor statement.
        if (c.caller != ResetCaller::NewSession)
            EXPECT_EQ(s.state.UniqueVendorStatement.isEmpty(), *c.logo == '\0') << int(c.caller);
        EXPECT_EQ(s.UndoIndex, c.undo) << int(c.caller);
        // The name of the last undo operation is cleared together with the position. CommandLine
        // keeps both, 5 and "undo".
        EXPECT_EQ(s.LastUndoOperation.isEmpty(), c.undo == 0) << int(c.caller);
        EXPECT_EQ(s.IsEditMode, c.editMode) << int(c.caller);
        // The close callers leave a caption made of blanks, not an empty one, so the whole string
        // is compared.
        EXPECT_EQ(s.SessionTabCaption, c.caption) << int(c.caller);
        EXPECT_EQ(s.SessionScript.isEmpty(), c.emptyScript) << int(c.caller);
        // The target goes with the project properties: it was the session
        // before's.
        EXPECT_EQ(s.TargetSisFile.isEmpty(), *c.project == '\0') << int(c.caller);
        // No reset touches these.
        EXPECT_EQ(s.TargetPlatform, 1) << int(c.caller);
        EXPECT_FALSE(s.IsSessionSaved) << int(c.caller);
    }
    // What lies outside the session state, as data for the window.
    EXPECT_TRUE(resetListFor(ResetCaller::OpenByType).deleteUndoWorkFile);
    // The command line keeps the undo position, so it must keep the undo work file as well.
    EXPECT_FALSE(resetListFor(ResetCaller::CommandLine).deleteUndoWorkFile);
    EXPECT_FALSE(resetListFor(ResetCaller::CommandLine).clearTabs);
    EXPECT_TRUE(resetListFor(ResetCaller::CloseSession).captionCorvane);
    EXPECT_TRUE(resetListFor(ResetCaller::CloseSession).releaseFileBytes);
    EXPECT_FALSE(resetListFor(ResetCaller::OpenByType).releaseFileBytes);
    EXPECT_FALSE(resetListFor(ResetCaller::NewSession).clearEditedStatement);
    // The flag is off although the table expects an empty logo for this caller: there the compile
    // of the empty script clears the statements, not the reset list.
    EXPECT_FALSE(resetListFor(ResetCaller::CloseSession).clearHeldVendorAndLogo);
    EXPECT_TRUE(resetListFor(ResetCaller::NewSession).clearHeldVendorAndLogo);
    EXPECT_TRUE(resetListFor(ResetCaller::CloseCommand).clearEditedStatement);

    // A new session: the default script of its platform, compiled.
    EXPECT_EQ(newSessionScript("Unnamed", 0),
              ";Session \r\n&EN \r\n#{\"Unnamed\"}, (0x01000000),1,0,0,TYPE=SISAPP\r\n"
              " (0x101F6F88),0,0,0,{\"Series60ProductID\"}   ");
    // Platform 1 adds the %{"Vendor EN"} and :"Vendor" lines and puts the product ID in square
    // brackets, where platform 0 has round ones and no vendor lines. The blanks are part of the
    // expected text.
    EXPECT_EQ(newSessionScript("Demo", 1),
              ";Session \r\n&EN \r\n#{\"Demo\"}, (0x01000000),1,0,0,TYPE=SISAPP\r\n %{\"Vendor EN\"}\r\n"
              " :\"Vendor\"\r\n [0x101F7961],0,0,0,{\"Series60ProductID\"}   ");
    // dirty() sets platform 1 and the reset keeps it, so the platform 1 script is compiled and the
    // output name ends in .sisx.
    SessionState n = dirty();
    ASSERT_TRUE(resetSessionState(n, resetListFor(ResetCaller::NewSession), env, "Demo"));
    EXPECT_EQ(n.OutputSisPath, "Demo.sisx");
    // The password "pw" of the session before must not pass to the new one.
    EXPECT_EQ(n.state.KeyPassword, "");
    // A lower bound only, so the exact number of tree items for the default script is not fixed
    // here.
    EXPECT_GE(n.tree.count(), 4);
    EXPECT_EQ(n.state.LanguageCodes, QStringList{"EN"});
    // Deleting the undo work file.
    cvtest::writeFile(env.toolFolder + "undo.tmp", "x");
    deleteUndoWorkFile(env.toolFolder);
    EXPECT_FALSE(QFile::exists(env.toolFolder + "undo.tmp"));
}

TEST(CompileInto, TheHookTakesTheCompileAndACancelChangesNothing)
{
    session::SessionState s;
    session::SessionEnvironment env; // no compiler: the hook alone compiles
    cv::compiler::ScriptCompiler compiler;
    int calls = 0;
    bool cancel = false;
    // The hook captures cancel by reference, so setting it between the two compiles changes what
    // the same hook returns.
    env.compileHook = [&](const cv::compiler::CompileInput &in) {
        ++calls;
        if (cancel) {
            cv::compiler::CompileResult r;
            r.status = cv::compiler::CompileStatus::Cancelled;
            return r;
        }
        return compiler.compile(in);
    };
    ASSERT_TRUE(session::compileInto(s, "&EN\r\n;one\r\n", env));
    // One item for the language line and one for the comment. Had the second script been taken
    // over, there would be three.
    EXPECT_EQ(s.tree.count(), 2);
    const QString before = s.SessionScript;
    cancel = true;
    // A cancelled compile makes compileInto return false, and script and tree must both stay as
    // they were. Replacing one before the result is known would leave them describing different
    // sessions.
    EXPECT_FALSE(session::compileInto(s, "&EN\r\n;two\r\n;three\r\n", env));
    EXPECT_EQ(s.SessionScript, before);
    EXPECT_EQ(s.tree.count(), 2);
    // One call for each compileInto, the cancelled one included, so a cancel is not followed by
    // another try.
    EXPECT_EQ(calls, 2);
}
