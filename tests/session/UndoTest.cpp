// Undo snapshots: slots, rotation at the limit, restarts, undo and redo.

#include "SessionTestSupport.h"
#include "TestSupport.h"

#include "platform/UserInteraction.h"
#include "session/PackageFile.h"
#include "session/PackageFileFormat.h"
#include "session/UndoSnapshots.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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

// The tag and the script held by a slot file ("" when it is missing).
QString slot(const UndoContext &ctx, int n)
{
    QByteArray bytes = cvtest::readFile(undoSlotPath(ctx.toolFolder, n));
    if (bytes.isEmpty())
        return QString();
    PackageReadResult r = readPackageBytes(bytes, QString(), PackageReadMode::Undo, SessionState{}, ctx.colours);
    if (!r.ok)
        return QStringLiteral("damaged");
    return QString::fromLatin1(bytes.left(4)) + QLatin1Char(' ') + r.candidate.SessionScript.trimmed();
}

// A history whose slots 1 to 3 hold ";old", slot 2 removed on request.
UndoContext oldHistory(int limit, bool removeSlot2)
{
    UndoContext ctx = contextWithLimit(limit);
    for (int i = 1; i <= 3; ++i) {
        SessionState old = commentSession({";old"});
        writeUndoSnapshot(old, ctx, i);
    }
    if (removeSlot2)
        QFile::remove(undoSlotPath(ctx.toolFolder, 2));
    return ctx;
}

// One change of the session: the snapshot, then the new state.
void change(SessionState &s, const UndoContext &ctx, const QString &to)
{
    SaveUndo(s, ctx);
    SessionState next = commentSession({to});
    s.tree = next.tree;
    s.SessionScript = next.SessionScript;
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
    EXPECT_EQ(slot(ctx, 1), "UN01 ;S0");
    EXPECT_EQ(slot(ctx, 2), "UN02 ;S0");
    EXPECT_EQ(s.UndoIndex, 2);
    EXPECT_EQ(s.UndoTop, 2);

    s = commentSession({";S1"});
    s.UndoIndex = 2;
    s.UndoTop = 2;
    SaveUndo(s, ctx);
    EXPECT_EQ(slot(ctx, 2), "UN02 ;S1");
    EXPECT_EQ(slot(ctx, 3), "UN03 ;S1");

    SessionState s2 = commentSession({";S2"});
    s2.UndoIndex = s.UndoIndex;
    s2.UndoTop = s.UndoTop;
    SaveUndo(s2, ctx);
    EXPECT_EQ(slot(ctx, 1), "UN01 ;S1");
    EXPECT_EQ(slot(ctx, 2), "UN02 ;S2");
    EXPECT_EQ(slot(ctx, 3), "UN03 ;S2");
    EXPECT_EQ(s2.UndoIndex, 3);
    EXPECT_EQ(s2.UndoTop, 3);

    // Limit 1: every snapshot goes to slot 1.
    UndoContext one = contextWithLimit(1);
    SessionState t = commentSession({";T"});
    SaveUndo(t, one);
    SaveUndo(t, one);
    EXPECT_EQ(t.UndoIndex, 1);
    EXPECT_EQ(t.UndoTop, 1);
    EXPECT_EQ(slot(one, 1), "UN01 ;T");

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
    EXPECT_FALSE(QFile::exists(undoSlotPath(ctx.toolFolder, 0)));

    redo(s, ctx); // from 0: slot 0 stored, slot 1 loaded
    EXPECT_EQ(s.SessionScript, ";A\r\n");
    EXPECT_EQ(s.UndoIndex, 1);
    EXPECT_TRUE(QFile::exists(undoSlotPath(ctx.toolFolder, 0)));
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

TEST(Undo, SlotTwoHundredFiftyFiveRotatesAndLoads)
{
    UndoContext ctx = contextWithLimit(255);
    // Fill every slot as a long session would.
    for (int i = 1; i <= 255; ++i) {
        SessionState step = commentSession({QStringLiteral(";state %1").arg(i)});
        ASSERT_TRUE(writeUndoSnapshot(step, ctx, i));
    }
    SessionState s = commentSession({";now"});
    s.UndoIndex = 255;
    s.UndoTop = 255;
    SaveUndo(s, ctx);
    EXPECT_EQ(s.UndoIndex, 255);
    EXPECT_EQ(slot(ctx, 1), "UN01 ;state 2");
    EXPECT_EQ(slot(ctx, 253), "UNFD ;state 254");
    EXPECT_EQ(slot(ctx, 254), "UNFE ;now");
    EXPECT_EQ(slot(ctx, 255), "UNFF ;now");

    // Slot 255 loads like any other.
    s = commentSession({";after change"});
    s.UndoIndex = 255;
    s.UndoTop = 255;
    undo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";now\r\n");
    EXPECT_EQ(s.UndoIndex, 254);
    redo(s, ctx);
    EXPECT_EQ(s.SessionScript, ";after change\r\n");
    EXPECT_EQ(s.UndoIndex, 255);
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
        const UndoContext ctx = oldHistory(c.limit, c.removeSlot2);
        SessionState s = commentSession({";before"});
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

TEST(Undo, DamagedOrMissingSnapshot)
{
    UndoContext ctx = contextWithLimit(10);
    SessionState s = commentSession({";A"});
    change(s, ctx, ";B");
    // Slot 1 damaged: the message, and the session stays as it is.
    QByteArray bytes = cvtest::readFile(undoSlotPath(ctx.toolFolder, 1));
    bytes.truncate(bytes.size() - 5);
    cvtest::writeFile(undoSlotPath(ctx.toolFolder, 1), bytes);
    {
        ScriptedInteraction ui;
        undo(s, ctx);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, "Error: Undo crashed,  undo operation may not complete.");
        EXPECT_EQ(s.SessionScript, ";B\r\n");
    }
    // A snapshot with another tag is damaged too; a missing one is silent.
    SessionState t = commentSession({";T"});
    t.UndoIndex = 3;
    cvtest::writeFile(undoSlotPath(ctx.toolFolder, 3), "CPF0" + cvtest::readFile(undoSlotPath(ctx.toolFolder, 2)).mid(4));
    {
        ScriptedInteraction ui;
        EXPECT_FALSE(OpenUndoFile(t, ctx));
        EXPECT_EQ(ui.messages.size(), 1);
        t.UndoIndex = 9;
        EXPECT_FALSE(OpenUndoFile(t, ctx));
        EXPECT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(t.SessionScript, ";T\r\n");
    }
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
        const UndoContext ctx = oldHistory(c.limit, c.removeSlot2);
        const SessionState before = commentSession({";before"});
        SessionState s = commentSession({";after"});
        s.UndoIndex = s.UndoTop = c.undoIndex;
        SaveUndo(s, ctx, true, &before);
        EXPECT_EQ(s.SessionScript, ";after\r\n");
        undo(s, ctx);
        EXPECT_EQ(s.SessionScript, ";before\r\n");
        redo(s, ctx);
        EXPECT_EQ(s.SessionScript, ";after\r\n");
    }
}
