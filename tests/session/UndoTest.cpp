// Undo snapshots: slots, rotation at the limit, restarts, undo and redo.

#include "SessionTestSupport.h"
#include "TestSupport.h"

#include "FileSizeLimit.h"
#include "Patience.h"

#include "platform/UserInteraction.h"
#include "platform/files/FileWriterFault.h"
#include "session/PackageFile.h"
#include "session/PackageFileFormat.h"
#include "session/SessionReset.h"
#include "session/UndoSnapshots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace session;
using namespace sessiontest;

namespace {

UndoContext contextWithLimit(int limit)
{
    UndoContext ctx;
    ctx.toolFolder = cvtest::testDir() + "/tool/";
    QDir().mkpath(ctx.toolFolder);
    ctx.undoLimit = limit;
    ctx.programVersion = "0.1";
    return ctx;
}

QString slotPath(const UndoContext &ctx, const SessionState &s, int n)
{
    return undoSlotPath(ctx.toolFolder, s.UndoFiles.name, n);
}

// The tag and the script held by a slot file of s's history ("" when it is
// missing).
QString slot(const UndoContext &ctx, const SessionState &s, int n)
{
    QByteArray bytes = cvtest::readFile(slotPath(ctx, s, n));
    if (bytes.isEmpty())
        return QString();
    PackageReadResult r = readPackageBytes(bytes, QString(), PackageReadMode::Undo, SessionState{}, ctx.colours);
    if (!r.ok)
        return QStringLiteral("damaged");
    return QString::fromLatin1(bytes.left(4)) + QLatin1Char(' ') + r.candidate.SessionScript.trimmed();
}

// The session's tree and script become one comment, its history stays.
void setComment(SessionState &s, const QString &comment)
{
    SessionState next = commentSession({comment});
    s.tree = next.tree;
    s.SessionScript = next.SessionScript;
}

// A session now `now` whose history's slots 1 to 3 hold ";old", slot 2
// removed on request.
SessionState withOldHistory(const UndoContext &ctx, bool removeSlot2, const QString &now)
{
    SessionState s = commentSession({";old"});
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(writeUndoSnapshot(s, ctx, i));
    if (removeSlot2)
        QFile::remove(slotPath(ctx, s, 2));
    setComment(s, now);
    return s;
}

// Undo refuses to load slot 1, naming its file; the session stays at
// `script`.
void expectSlotOneRefused(SessionState &s, const UndoContext &ctx, const QString &script)
{
    ScriptedInteraction ui;
    undo(s, ctx);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "Undo is not possible here: " + slotPath(ctx, s, 1)
                                       + " is not the snapshot this session last wrote.");
    EXPECT_EQ(s.SessionScript, script);
}

// One change of the session: the snapshot, then the new state.
void change(SessionState &s, const UndoContext &ctx, const QString &to)
{
    SaveUndo(s, ctx);
    setComment(s, to);
    s.IsSessionSaved = false;
}

} // namespace

TEST(Undo, SlotsAndRotationAtTheLimit)
{
    UndoContext ctx = contextWithLimit(3);
    SessionState s = commentSession({";S0"});
    s.IsSessionSaved = true;
    SaveUndo(s, ctx);
    EXPECT_TRUE(s.IsSessionSaved); // a snapshot never marks the session saved
    EXPECT_EQ(slot(ctx, s, 1), "UN01 ;S0");
    EXPECT_EQ(slot(ctx, s, 2), "UN02 ;S0");
    EXPECT_EQ(s.UndoIndex, 2);
    EXPECT_EQ(s.UndoTop, 2);

    setComment(s, ";S1");
    SaveUndo(s, ctx);
    EXPECT_EQ(slot(ctx, s, 2), "UN02 ;S1");
    EXPECT_EQ(slot(ctx, s, 3), "UN03 ;S1");

    setComment(s, ";S2");
    SaveUndo(s, ctx);
    EXPECT_EQ(slot(ctx, s, 1), "UN01 ;S1");
    EXPECT_EQ(slot(ctx, s, 2), "UN02 ;S2");
    EXPECT_EQ(slot(ctx, s, 3), "UN03 ;S2");
    EXPECT_EQ(s.UndoIndex, 3);
    EXPECT_EQ(s.UndoTop, 3);

    // Limit 1: every snapshot goes to slot 1.
    UndoContext one = contextWithLimit(1);
    SessionState t = commentSession({";T"});
    SaveUndo(t, one);
    SaveUndo(t, one);
    EXPECT_EQ(t.UndoIndex, 1);
    EXPECT_EQ(t.UndoTop, 1);
    EXPECT_EQ(slot(one, t, 1), "UN01 ;T");

    // No snapshot while a preview tab is current.
    SessionState u = commentSession({";U"});
    SaveUndo(u, contextWithLimit(5), false);
    EXPECT_EQ(u.UndoIndex, 0);
}

TEST(Undo, UndoAndRedoWalkTheHistory)
{
    UndoContext ctx = contextWithLimit(50);
    SessionState s = commentSession({";A"});
    s.SessionFilePath = "/s.cpf";
    s.ProjectName = "P";
    change(s, ctx, ";B");
    change(s, ctx, ";C");
    s.IsSessionSaved = true; // saved after the last change

    undo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";B\r\n");
    EXPECT_FALSE(s.IsSessionSaved);
    EXPECT_EQ(s.LastUndoOperation, "undo");
    EXPECT_EQ(s.SessionFilePath, "/s.cpf"); // the snapshot keeps the session's name
    undo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";A\r\n");
    EXPECT_EQ(s.ProjectName, "P");
    undo(s, ctx); // nothing older: slot 1 stored, position 0, nothing loaded
    EXPECT_EQ(s.SessionScript, ";A\r\n");
    EXPECT_EQ(s.UndoIndex, 0);
    EXPECT_FALSE(QFile::exists(slotPath(ctx, s, 0)));

    redo(s, ctx); // from 0: slot 0 stored, slot 1 loaded
    EXPECT_EQ(s.SessionScript, ";A\r\n");
    EXPECT_EQ(s.UndoIndex, 1);
    EXPECT_TRUE(QFile::exists(slotPath(ctx, s, 0)));
    redo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";B\r\n");
    EXPECT_EQ(s.LastUndoOperation, "redo");
    redo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";C\r\n");
    redo(s, ctx); // nothing newer
    EXPECT_EQ(s.SessionScript, ";C\r\n");

    // A change after undoing drops the newer states from reach.
    undo(s, ctx);
    change(s, ctx, ";D");
    redo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";D\r\n");
    undo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";B\r\n");
}

// A snapshot of a few hundred bytes is read with room for its bytes only:
// undo runs where the address space has 48 MiB left (ulimit -v), in a
// child. Reading with room for the largest snapshot there could be took
// 128 MiB at every undo and ended the program as memory run out.
TEST(Undo, ASmallSnapshotLoadsWhereLittleAddressSpaceIsLeft)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves its shadow memory beyond any such limit";
    UndoContext ctx = contextWithLimit(10);
    SessionState s = commentSession({";A"});
    change(s, ctx, ";B");
    change(s, ctx, ";C");

    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The address space in use now, from /proc/self/statm (in pages).
        long pages = 0;
        if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (48u << 20);
        const struct rlimit limit{room, room};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(2);
        // Nothing may reach the test program's own handlers in the child.
        try {
            ScriptedInteraction ui;
            undo(s, ctx);
            undo(s, ctx);
            ::_exit(s.SessionScript == ";A\r\n" && ui.messages.isEmpty() ? 0 : 1);
        } catch (const std::bad_alloc &) {
            ::_exit(3);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the undo ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not undone, 2: no limit set, 3: memory ran out, 4: another exception";
}

TEST(Undo, SlotTwoHundredFiftyFiveRotatesAndLoads)
{
    UndoContext ctx = contextWithLimit(255);
    // Fill every slot as a long session would.
    SessionState s;
    for (int i = 1; i <= 255; ++i) {
        setComment(s, QStringLiteral(";state %1").arg(i));
        ASSERT_TRUE(writeUndoSnapshot(s, ctx, i));
    }
    setComment(s, ";now");
    s.UndoIndex = 255;
    s.UndoTop = 255;
    SaveUndo(s, ctx);
    EXPECT_EQ(s.UndoIndex, 255);
    EXPECT_EQ(slot(ctx, s, 1), "UN01 ;state 2");
    EXPECT_EQ(slot(ctx, s, 253), "UNFD ;state 254");
    EXPECT_EQ(slot(ctx, s, 254), "UNFE ;now");
    EXPECT_EQ(slot(ctx, s, 255), "UNFF ;now");

    // Slot 255 loads like any other.
    setComment(s, ";after change");
    s.UndoIndex = 255;
    s.UndoTop = 255;
    undo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";now\r\n");
    EXPECT_EQ(s.UndoIndex, 254);
    redo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";after change\r\n");
    EXPECT_EQ(s.UndoIndex, 255);
}

// At the limit each slot moves down by a rename with its tag rewritten in
// place. A slot file that is no longer the one this session wrote is
// neither written into nor waited on: the history starts again from the
// state before the change, and whatever the name led to stays as it was.
// (The writer then refuses to write the current state over a pipe, so Redo
// has nothing to load there.) One changed in place with its time put back
// moves on unnoticed, and is refused when Undo reaches it, as any changed
// slot is.
TEST(Undo, MoveAtTheLimitTouchesOnlyItsOwnFiles)
{
    const QString outside = cvtest::testDir() + "/outside.txt";
    const struct {
        const char *name;
        std::function<void(const QString &slot2)> alter;
        const char *afterRedo;
    } cases[] = {
        {"a link to another file",
         [&](const QString &two) {
             QFile::remove(two);
             cvtest::writeFile(outside, "not a snapshot");
             QFile::link(outside, two);
         },
         ";after\r\n"},
        {"a pipe",
         [](const QString &two) {
             QFile::remove(two);
             ::mkfifo(QFile::encodeName(two).constData(), 0600);
         },
         ";before\r\n"},
        {"cut short",
         [](const QString &two) {
             QByteArray bytes = cvtest::readFile(two);
             bytes.chop(5);
             cvtest::writeFile(two, bytes);
         },
         ";after\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UndoContext ctx = contextWithLimit(3);
        SessionState s = withOldHistory(ctx, false, ";before");
        s.UndoIndex = 3;
        s.UndoTop = 3;
        c.alter(slotPath(ctx, s, 2));
        ScriptedInteraction ui;
        change(s, ctx, ";after");
        EXPECT_EQ(s.UndoIndex, 2);
        undo(s, ctx);
        EXPECT_EQ(s.SessionScript, ";before\r\n");
        redo(s, ctx);
        EXPECT_EQ(s.SessionScript, c.afterRedo);
    }
    EXPECT_EQ(cvtest::readFile(outside), "not a snapshot");

    const UndoContext ctx = contextWithLimit(3);
    SessionState s = withOldHistory(ctx, false, ";before");
    s.UndoIndex = 3;
    s.UndoTop = 3;
    QByteArray bytes = cvtest::readFile(slotPath(ctx, s, 2));
    bytes[bytes.size() - 1] = char(bytes.back() ^ 1);
    ASSERT_TRUE(cvtest::rewriteKeepingTime(slotPath(ctx, s, 2), bytes));
    change(s, ctx, ";after");
    EXPECT_EQ(s.UndoIndex, 3);
    EXPECT_EQ(slot(ctx, s, 2), "UN02 ;before");
    undo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";before\r\n");
    expectSlotOneRefused(s, ctx, ";before\r\n");
}

// A kill at any step of the move leaves nothing but its own history's
// files, which the next history removes; no other file of the tool folder
// is touched, and the next history's undo is its own.
TEST(Undo, KillDuringTheMoveLeavesOnlyWhatTheNextHistoryRemoves)
{
    // Slot 2 to 1 (tag, rename), then slot 3 to 2 (tag, rename).
    for (int killAt = 0; killAt < 4; ++killAt) {
        SCOPED_TRACE(killAt);
        const UndoContext ctx = contextWithLimit(3);
        QDir(ctx.toolFolder).removeRecursively();
        QDir().mkpath(ctx.toolFolder);
        ASSERT_TRUE(cvtest::writeFile(ctx.toolFolder + "keep.txt", "mine"));
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            SessionState s = withOldHistory(ctx, false, ";before");
            s.UndoIndex = 3;
            s.UndoTop = 3;
            session::testing::setSlotMoveStepHook([killAt](int step) {
                if (step == killAt)
                    ::raise(SIGKILL);
            });
            SaveUndo(s, ctx);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        SessionState next = commentSession({";next"});
        change(next, ctx, ";next 2");
        QStringList expected = {"keep.txt", QFileInfo(slotPath(ctx, next, 1)).fileName(),
                                QFileInfo(slotPath(ctx, next, 2)).fileName()};
        expected.sort();
        EXPECT_EQ(QDir(ctx.toolFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
        EXPECT_EQ(cvtest::readFile(ctx.toolFolder + "keep.txt"), "mine");
        undo(next, ctx);
        EXPECT_EQ(next.SessionScript, ";next\r\n");
    }
}

TEST(Undo, HistoryRestartsWhenRotationFailsOrTheLimitDrops)
{
    struct Case {
        const char *name;
        int limit;
        int undoIndex;
        bool removeSlot2;
    };
    const Case cases[] = {
        {"rotation meets a missing slot", 3, 3, true},
        {"limit lowered below the current slot", 3, 7, false},
    };
    for (const Case &c : cases) {
        const UndoContext ctx = contextWithLimit(c.limit);
        SessionState s = withOldHistory(ctx, c.removeSlot2, ";before");
        s.UndoIndex = c.undoIndex;
        s.UndoTop = c.undoIndex;
        change(s, ctx, ";after");
        EXPECT_EQ(s.UndoIndex, 2) << c.name;
        EXPECT_EQ(s.UndoTop, 2) << c.name;
        undo(s, ctx);
        EXPECT_EQ(s.SessionScript, ";before\r\n") << c.name;
        redo(s, ctx);
        EXPECT_EQ(s.SessionScript, ";after\r\n") << c.name;
    }
}

// A slot file that is not what this session last wrote there is never
// loaded: cut, retagged, removed, replaced by another history's file, or a
// slot never written. The message names the file; session and position stay.
TEST(Undo, SnapshotChangedOutsideIsRefused)
{
    const struct {
        const char *name;
        std::function<void(const QString &slot1, const QString &slot2)> alter;
    } cases[] = {
        {"cut short",
         [](const QString &one, const QString &) {
             QByteArray bytes = cvtest::readFile(one);
             bytes.truncate(bytes.size() - 5);
             cvtest::writeFile(one, bytes);
         }},
        {"another tag", [](const QString &one, const QString &) { cvtest::writeFile(one, "CPF0" + cvtest::readFile(one).mid(4)); }},
        {"removed", [](const QString &one, const QString &) { QFile::remove(one); }},
        {"slot 2's file in its place",
         [](const QString &one, const QString &two) { cvtest::writeFile(one, "UN01" + cvtest::readFile(two).mid(4)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UndoContext ctx = contextWithLimit(10);
        SessionState s = commentSession({";A"});
        change(s, ctx, ";B");
        change(s, ctx, ";C");
        undo(s, ctx);
        ASSERT_EQ(s.SessionScript, ";B\r\n");
        c.alter(slotPath(ctx, s, 1), slotPath(ctx, s, 2));
        expectSlotOneRefused(s, ctx, ";B\r\n");
        EXPECT_EQ(s.UndoIndex, 2);
        EXPECT_EQ(s.LastUndoOperation, "undo");
    }
    // A slot this session never wrote.
    UndoContext ctx = contextWithLimit(10);
    SessionState t = commentSession({";T"});
    change(t, ctx, ";U");
    t.UndoIndex = 9;
    ScriptedInteraction ui;
    EXPECT_FALSE(OpenUndoFile(t, ctx));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.contains(slotPath(ctx, t, 9)));
    EXPECT_EQ(t.SessionScript, ";U\r\n");
}

// The reported fault: session A's snapshots are in the tool folder; a new
// session B cannot write its own (the disk is full). Undo in B must not
// bring A's entries into B, whose Save would write them over B's file.
// The writes of B run in a child whose files may not grow past 64 bytes.
TEST(Undo, NeverLoadsAnEarlierSessionsSnapshotWhenItsOwnWriteFails)
{
    UndoContext ctx = contextWithLimit(50);
    SessionState s = commentSession({";A0"});
    change(s, ctx, ";A1");
    change(s, ctx, ";A2");
    const QString aSlot1 = slotPath(ctx, s, 1);
    ASSERT_TRUE(QFile::exists(aSlot1));

    // Another session takes its place, as an open does.
    ResetList reset;
    reset.resetUndo = true;
    ASSERT_TRUE(resetSessionState(s, reset, SessionEnvironment{}));
    setComment(s, ";B0");

    enum { Refused = 10, LoadedOther = 11, Loaded = 12, Unreported = 13 };
    const int outcome = cvtest::runWithFileSizeLimit(64, [&] {
        ScriptedInteraction ui;
        change(s, ctx, ";B1");
        // Shown once, naming the snapshot and the system's reason.
        if (ui.messages.size() != 1 || !ui.messages[0].text.startsWith("Cannot write " + ctx.toolFolder + "undo1-"))
            return int(Unreported);
        undo(s, ctx);
        if (s.SessionScript.startsWith(";A"))
            return int(LoadedOther);
        if (s.SessionScript != ";B1\r\n" || s.UndoIndex != 2 || ui.messages.size() != 2
            || !ui.messages[1].text.startsWith("Undo is not possible here: the snapshot of this step was not written.\r\n"
                                               "Cannot write "))
            return int(Loaded);
        return int(Refused);
    });
    EXPECT_EQ(outcome, Refused);

    // With room, B's first snapshot removes A's files, and B's history is B's.
    change(s, ctx, ";B1");
    EXPECT_FALSE(QFile::exists(aSlot1));
    undo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";B0\r\n");
}

// A snapshot that cannot be written is shown once and the history stops at
// it: Undo refuses there (also on the next try), and Redo never loads the
// older file a failed write left in a slot.
TEST(Undo, HistoryStopsAtAFailedSnapshot)
{
    UndoContext ctx = contextWithLimit(50);
    SessionState s = commentSession({";A"});
    change(s, ctx, ";B");
    change(s, ctx, ";C");
    const QString name = s.UndoFiles.name;
    // Writes of slot 3 fail as on a full disk.
    fileid::testing::setWriteFault([&](const QString &target) {
        return target == undoSlotPath(ctx.toolFolder, name, 3) ? ENOSPC : 0;
    });
    {
        ScriptedInteraction ui;
        change(s, ctx, ";D"); // slot 3 (C) fails, slot 4 (D) is written
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text,
                  "Cannot write " + undoSlotPath(ctx.toolFolder, name, 3) + ": No space left on device");
        for (int i = 0; i < 2; ++i) {
            undo(s, ctx);
            EXPECT_EQ(s.SessionScript, ";D\r\n");
            EXPECT_EQ(s.UndoIndex, 4);
        }
        ASSERT_EQ(ui.messages.size(), 3);
        EXPECT_TRUE(ui.messages[2].text.startsWith("Undo is not possible here: the snapshot of this step was not written."));
    }
    fileid::testing::setWriteFault({});

    // Slot 3 holds a state of an abandoned branch (C) when its rewrites
    // fail; Redo refuses it rather than bring C back.
    SessionState r = commentSession({";A"});
    change(r, ctx, ";B");
    change(r, ctx, ";C");
    change(r, ctx, ";D");
    undo(r, ctx);
    undo(r, ctx); // at slot 2, ";B"; slot 3 holds ";C"
    ASSERT_EQ(r.SessionScript, ";B\r\n");
    const QString rName = r.UndoFiles.name;
    fileid::testing::setWriteFault([&](const QString &target) {
        return target == undoSlotPath(ctx.toolFolder, rName, 3) ? ENOSPC : 0;
    });
    {
        ScriptedInteraction ui;
        change(r, ctx, ";X"); // slot 2 (B) written, slot 3 not
        undo(r, ctx);         // storing X in slot 3 fails: said, and B comes back
        EXPECT_EQ(r.SessionScript, ";B\r\n");
        redo(r, ctx);
        EXPECT_EQ(r.SessionScript, ";B\r\n");
        EXPECT_EQ(r.UndoIndex, 2);
        ASSERT_EQ(ui.messages.size(), 3);
        EXPECT_TRUE(ui.messages[2].text.startsWith("Redo is not possible here: the snapshot of this step was not written."));
    }
    fileid::testing::setWriteFault({});
}

TEST(Undo, SessionFromAnOpenedSisFileIsMarkedModified)
{
    struct Case {
        const char *name;
        int platform;
        const char *out;
    };
    const Case cases[] = {
        {"app.sisx", 1, "app-modified.sisx"},
        {"APP.SISX", 0, "APP-modified.sisx"},
        // Changed from the old rule, which gave app-modified.sisx on both platforms.
        {"app.sis", 0, "app-modified.sis"},
        {"app.sis", 1, "app-modified.sisx"},
        {"app", 0, "app-modified.sis"},
        {"app", 1, "app-modified.sisx"},
        {"app-Modified.sis", 1, "app-Modified.sis"},
        // A ".sis" in a folder name is not the extension.
        {"/x/my.sis.d/app", 1, "/x/my.sis.d/app-modified.sisx"},
        {"/x/my.sis.d/app.sisx", 1, "/x/my.sis.d/app-modified.sisx"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(modifiedOutputName(c.name, c.platform), c.out) << c.name << " " << c.platform;

    UndoContext ctx = contextWithLimit(10);
    SessionState s = commentSession({";x"});
    s.OpenedSisPath = "/in/game.sisx";
    s.OutputSisPath = "game.sisx";
    s.PackageFileCount = 4;
    s.ExtractableFileCount = 4;
    s.TargetPlatform = 1;
    SaveUndo(s, ctx);
    SaveUndo(s, ctx);
    EXPECT_EQ(s.OutputSisPath, "game-modified.sisx");
    EXPECT_EQ(s.SessionTabCaption, "game-modified.sisx");
    EXPECT_EQ(s.PackageFileCount, 0);
    EXPECT_EQ(s.ExtractableFileCount, 0);
}

// A change made before its snapshot (the header window's, which knows only
// after its compile whether the script changed): the state it started from
// is what Undo brings back, in the plain case, at the limit and when the
// history restarts.
TEST(Undo, SnapshotTakenAfterTheChangeHoldsTheStateBefore)
{
    const struct {
        const char *name;
        int limit, undoIndex;
        bool removeSlot2;
    } cases[] = {
        {"plain", 50, 1, false},
        {"at the limit", 3, 3, false},
        {"rotation meets a missing slot", 3, 3, true},
        {"limit lowered below the current slot", 3, 7, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UndoContext ctx = contextWithLimit(c.limit);
        SessionState s = withOldHistory(ctx, c.removeSlot2, ";after");
        const SessionState before = commentSession({";before"});
        s.UndoIndex = s.UndoTop = c.undoIndex;
        SaveUndo(s, ctx, true, &before);
        EXPECT_EQ(s.SessionScript, ";after\r\n");
        undo(s, ctx);
        EXPECT_EQ(s.SessionScript, ";before\r\n");
        redo(s, ctx);
        EXPECT_EQ(s.SessionScript, ";after\r\n");
    }
}
