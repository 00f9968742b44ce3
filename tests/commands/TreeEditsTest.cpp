// The Edit commands of the entry tree over compiled scripts: the exact text
// each hands the compiler, the clipboard, the actions, and round trips over
// the fixture scripts.

#include "BlockScript.h"
#include "SessionHost.h"
#include "TestSupport.h"

#include "commands/TreeEdits.h"
#include "platform/UserInteraction.h"
#include "session/PkgTextFile.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace commands;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString CrLf = QStringLiteral("\r\n");

// A session host with the script compiled and the clipboard beside it.
struct Session {
    SessionHost host;
    Clipboard clipboard;
    bool dragging = false;

    explicit Session(const QString &script, int platform = 0) : host(platform) { host.load(script); }

    TreeEditInput input(int selected) const
    {
        // Built anew for each command, because a compile renumbers the nodes: rows or a selection
        // taken before a cut would name other entries after it.
        TreeEditInput in;
        in.rows = entryRowsOf(host.s.tree);
        in.SelectedNodeIndex = selected;
        in.LanguageNodeIndex = host.s.state.LanguageNodeIndex;
        in.IsDraggingEntry = dragging;
        in.IsCompiling = host.compiling;
        in.SessionScript = host.s.SessionScript;
        in.clipboard = clipboard;
        return in;
    }
    // Runs a command as the window does: the clipboard kept, the result
    // carried out through the host.
    TreeEditResult run(TreeCommand c, int selected)
    {
        host.s.SelectedNodeIndex = selected;
        // The command only works out a result; carryOut() is what changes the host. A test that
        // needs the raw text for the compiler calls runTreeEdit() itself and leaves the session as
        // it was.
        const TreeEditResult r = runTreeEdit(c, input(selected));
        clipboard = r.clipboard;
        carryOut(r, host);
        return r;
    }
    QStringList lines() const { return entryRowsOf(host.s.tree).lines; }
};

// Compiled with CR LF line ends, as a session script is.
const QStringList &kLines = cvtest::kBlockScriptLines;
// With a line end after the last line too, this is the same text as joined(kLines), from which the
// expected scripts are built.
const QString kScript = kLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");

QString joined(const QStringList &lines)
{
    QString s;
    for (const QString &l : lines)
        s += l + CrLf;
    return s;
}

} // namespace

TEST(TreeEdits, TheScriptCompilesToTheLinesTheTablesUse)
{
    Session s(kScript);
    // Node n is kLines[n - 1] in all the tables below, so their numbers mean nothing if this
    // fails.
    ASSERT_EQ(s.lines(), kLines);
    EXPECT_EQ(s.host.s.state.LanguageNodeIndex, 1);
}

TEST(TreeEdits, CopyTakesKindStatementAndTheWholeBlock)
{
    Session s(kScript);
    struct Case {
        int node;
        const char *kind;
        QStringList list2;
    };
    // mid() counts from 0 and nodes from 1: the block of node 8 is mid(7, 5), nodes 8 to 12, and
    // the nested one at 10 is mid(9, 2), nodes 10 and 11. Nodes 16 and 17 have nothing beneath
    // them and so leave List2 empty.
    const Case cases[] = {
        // A copy-file entry: no tag, no blank, List2 empty.
        {3, "Copy File:", {}},
        // An IF with two statements: its line and both, not its ENDIF.
        {4, "IF:", kLines.mid(3, 3)},
        // A path holding "exist" keeps its kind.
        {6, "Copy File:", {}},
        // A branch holding a nested block: everything beneath it (the
        // statement after the nested ENDIF is the compiler's top level).
        {8, "IF:", kLines.mid(7, 5)},
        {10, "IF:", kLines.mid(9, 2)},
        {14, "IF:", kLines.mid(13, 2)},
        {16, "IF:", {}},
        {17, "Comment:", {}},
        {1, "Languages:", {}},
        {2, "Header:", {}},
    };
    for (const Case &c : cases) {
        // Old values in all three fields make a leftover visible: a copy that failed to empty
        // List2 would still show "x" in the rows that expect none.
        s.clipboard = Clipboard{"old", "Old:", {"x"}};
        const TreeEditResult r = s.run(TreeCommand::Copy, c.node);
        EXPECT_EQ(r.clipboard.EditedStatement, kLines[c.node - 1]) << c.node;
        EXPECT_EQ(r.clipboard.EditedStatementKind, QString::fromLatin1(c.kind)) << c.node;
        EXPECT_EQ(r.clipboard.List2, c.list2) << c.node;
        EXPECT_FALSE(r.snapshot || r.markModified || r.script) << c.node;
    }
    EXPECT_EQ(s.host.snapshots, 0);
    // load() adds nothing to rendered, so an entry here could come only from a copy.
    EXPECT_TRUE(s.host.rendered.isEmpty());
    // No selection or an empty tree: the clipboard stays.
    s.clipboard = Clipboard{"old", "Old:", {}};
    EXPECT_EQ(s.run(TreeCommand::Copy, 0).clipboard, s.clipboard);
    Session empty(QString(), 0);
    empty.clipboard = Clipboard{"old", "Old:", {}};
    EXPECT_EQ(empty.run(TreeCommand::Copy, 1).clipboard, empty.clipboard);
}

TEST(TreeEdits, ExactScriptsHandedToTheCompiler)
{
    const QString copyFile = kLines[2];
    const QStringList ifBlock = kLines.mid(3, 3);
    struct Case {
        const char *name;
        TreeCommand command;
        int selected;
        Clipboard clipboard;
        QString script;
        bool snapshot;
    };
    // Both ends are node numbers and both are removed: without(8, 12) erases indexes 7 to 11, and
    // without(3, 3) a single line.
    const auto without = [](int from, int to) {
        QStringList l = kLines;
        l.erase(l.begin() + from - 1, l.begin() + to);
        return l;
    };
    // The first inserted line becomes line number before, and the others follow in order. With 17
    // lines, before = 18 is index 17, the end of the list, and appends.
    const auto with = [](int before, const QStringList &inserted) {
        QStringList l = kLines;
        for (int i = 0; i < inserted.size(); ++i)
            l.insert(before - 1 + i, inserted[i]);
        return l;
    };
    const Clipboard one{copyFile, "Copy File:", {}};
    // List2 of a block starts with the condition line itself, so a paste that wrote both
    // EditedStatement and List2 would double that line.
    const Clipboard block{ifBlock[0], "IF:", ifBlock};
    const Case cases[] = {
        {"cut a copy-file entry", TreeCommand::Cut, 3, {}, joined(without(3, 3)), true},
        {"cut a branch with a nested block", TreeCommand::Cut, 8, {}, joined(without(8, 12)), true},
        {"cut the last entry", TreeCommand::Cut, 17, {}, joined(without(17, 17)), true},
        {"cut with no selection", TreeCommand::Cut, 0, {}, joined(kLines), true},
        {"paste before entry 1", TreeCommand::PasteBefore, 1, one, " " + joined(with(1, {copyFile})) + "  ", true},
        {"paste a block before", TreeCommand::PasteBefore, 9, block, " " + joined(with(9, ifBlock)) + "  ", true},
        {"paste after entry N", TreeCommand::PasteAfter, 17, one, " " + joined(with(18, {copyFile})) + "  ", true},
        {"paste a block after", TreeCommand::PasteAfter, 3, block, " " + joined(with(4, ifBlock)) + "  ", true},
        {"paste after, no selection: only the statement appended", TreeCommand::PasteAfter, 0, block,
         joined(kLines) + ifBlock[0] + CrLf + "  ", true},
        {"delete an IF branch: its ENDIF stays", TreeCommand::Delete, 4, {}, " " + joined(without(4, 6)) + " ", true},
        {"delete a nested branch", TreeCommand::Delete, 10, {}, " " + joined(without(10, 11)) + " ", true},
        {"delete with no selection", TreeCommand::Delete, 0, {}, " " + joined(kLines) + " ", true},
        {"delete all", TreeCommand::DeleteAll, 5, {}, QString(), true},
    };
    for (const Case &c : cases) {
        Session s(kScript);
        s.clipboard = c.clipboard;
        ScriptedInteraction ui;
        // Not carried out, so the text is seen before the compiler has touched it.
        const TreeEditResult r = runTreeEdit(c.command, s.input(c.selected));
        ASSERT_TRUE(r.script) << c.name;
        EXPECT_EQ(*r.script, c.script) << c.name;
        EXPECT_EQ(r.snapshot, c.snapshot) << c.name;
        EXPECT_EQ(r.markModified, c.command != TreeCommand::DeleteAll) << c.name;
        // What is left after a cut is reported only while dragging, and none of these cases drags.
        EXPECT_FALSE(r.remaining) << c.name;
    }
}

TEST(TreeEdits, CutTakesTheBlockItRemovesAndPastingItBackRestoresTheScript)
{
    Session s(kScript);
    const QString before = s.host.s.SessionScript;
    s.run(TreeCommand::Cut, 8);
    EXPECT_EQ(s.clipboard.List2, kLines.mid(7, 5));
    EXPECT_FALSE(s.host.s.IsSessionSaved);
    EXPECT_EQ(s.host.snapshots, 1);
    s.run(TreeCommand::PasteAfter, 7);
    EXPECT_EQ(s.host.s.SessionScript, before);
    // The clipboard stays for the next paste.
    EXPECT_EQ(s.clipboard.List2, kLines.mid(7, 5));
}

TEST(TreeEdits, TheLanguageLineWarning)
{
    // The languages entry at 3.
    const QString script = QStringLiteral(";one\r\n;two\r\n&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n;five\r\n");
    Session probe(script);
    ASSERT_EQ(probe.host.s.state.LanguageNodeIndex, 3);
    ASSERT_EQ(probe.host.s.tree.count(), 5);
    const Clipboard clip{";pasted", "Comment:", {}};
    // A paste before node 3 puts the line above the languages entry and warns; a paste after node
    // 3 puts it below and does not. That is why one bound is node <= 3 and the other node < 3.
    // While dragging, no position warns.
    for (int node = 1; node <= 5; ++node) {
        for (TreeCommand c : {TreeCommand::PasteBefore, TreeCommand::PasteAfter}) {
            for (bool dragging : {false, true}) {
                // A paste changes the tree, so each combination needs a session of its own for
                // node to mean the same entry.
                Session s(script);
                s.clipboard = clip;
                s.dragging = dragging;
                ScriptedInteraction ui;
                const TreeEditResult r = s.run(c, node);
                const bool warns = !dragging && (c == TreeCommand::PasteBefore ? node <= 3 : node < 3);
                EXPECT_EQ(r.languageWarning, warns) << node << int(c) << dragging;
                // One message at most, and the check has to stop the test before messages[0] is
                // read from an empty list.
                ASSERT_EQ(ui.messages.size(), warns ? 1 : 0);
                if (warns) {
                    EXPECT_EQ(ui.messages[0].text, languageLineWarning());
                    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
                    EXPECT_EQ(ui.messages[0].title, "Corvane");
                }
            }
        }
    }
    // No languages entry: no warning anywhere.
    Session none(QStringLiteral(";one\r\n;two\r\n"));
    none.clipboard = clip;
    ScriptedInteraction ui;
    EXPECT_FALSE(none.run(TreeCommand::PasteBefore, 1).languageWarning);
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST(TreeEdits, EmptyTreeNoSelectionOnlyEntry)
{
    const Clipboard block{"IF exists(\"c:\\x\")", "IF:", {"IF exists(\"c:\\x\")", "\"b.txt\"-\"!:\\b.txt\""}};
    // Paste After on an empty tree: only the statement, not the block's
    // list, and no snapshot.
    {
        // Braces are needed: with parentheses, Session s(QString()) would declare a function.
        Session s{QString()};
        s.clipboard = block;
        const TreeEditResult r = runTreeEdit(TreeCommand::PasteAfter, s.input(0));
        // The second line of List2, the one with b.txt, must not appear; the statement stands
        // between two pairs of blanks.
        EXPECT_EQ(*r.script, s.host.s.SessionScript + "  IF exists(\"c:\\x\")\r\n  ");
        EXPECT_FALSE(r.snapshot);
        EXPECT_TRUE(r.markModified);
    }
    // The other commands on an empty tree: Cut and Paste Before only mark.
    for (TreeCommand c : {TreeCommand::Cut, TreeCommand::PasteBefore}) {
        Session s{QString()};
        s.clipboard = block;
        const TreeEditResult r = runTreeEdit(c, s.input(0));
        EXPECT_TRUE(r.markModified);
        EXPECT_FALSE(r.snapshot || r.script);
    }
    // Paste Before with no selection: snapshot and mark, the script stays.
    {
        Session s(kScript);
        s.clipboard = block;
        // Run through the host, so that the snapshot is seen to be taken even though there is no
        // script to compile.
        const TreeEditResult r = s.run(TreeCommand::PasteBefore, 0);
        EXPECT_TRUE(r.snapshot && r.markModified);
        EXPECT_FALSE(r.script);
        EXPECT_EQ(s.host.snapshots, 1);
    }
    // The only entry: cut gives "", delete "  ".
    {
        Session s(QStringLiteral(";only\r\n"));
        EXPECT_EQ(*runTreeEdit(TreeCommand::Cut, s.input(1)).script, QString());
        // Nothing is left between the two blanks that a delete puts around its text, whereas a cut
        // adds none. Both commands can use one session because neither result is carried out.
        EXPECT_EQ(*runTreeEdit(TreeCommand::Delete, s.input(1)).script, QStringLiteral("  "));
        s.run(TreeCommand::Cut, 1);
        EXPECT_TRUE(s.host.s.tree.isEmpty());
        EXPECT_EQ(s.host.s.SessionScript, QString());
    }
}

TEST(TreeEdits, NothingButCopyRunsDuringACompile)
{
    for (TreeCommand c : {TreeCommand::Cut, TreeCommand::PasteBefore, TreeCommand::PasteAfter, TreeCommand::Delete,
                          TreeCommand::DeleteAll}) {
        Session s(kScript);
        // Set after the constructor has compiled the script, so the commands meet a full tree and
        // a valid node and only the flag can hold them back.
        s.host.compiling = true;
        s.clipboard = Clipboard{"x", "Comment:", {}};
        const TreeEditResult r = s.run(c, 3);
        EXPECT_FALSE(r.markModified || r.snapshot || r.script || r.languageWarning) << int(c);
        EXPECT_EQ(r.clipboard, s.clipboard);
        EXPECT_TRUE(s.host.s.IsSessionSaved);
        EXPECT_EQ(s.host.snapshots, 0);
    }
    Session s(kScript);
    s.host.compiling = true;
    EXPECT_EQ(s.run(TreeCommand::Copy, 3).clipboard.EditedStatement, kLines[2]);
}

TEST(TreeEdits, DeleteAllThenUndoBringsTheSessionBack)
{
    Session s(kScript);
    const QString original = s.host.s.SessionScript;
    // An edit before Delete All.
    s.run(TreeCommand::Delete, 17);
    const QString afterDelete = s.host.s.SessionScript;
    // If the two texts were equal, the two undo steps at the end could not be told apart.
    ASSERT_NE(afterDelete, original);
    // Delete All does not mark the session as modified. Starting from saved is what makes that
    // visible, since the delete before it has already cleared the flag.
    s.host.s.IsSessionSaved = true; // as if saved right then
    const TreeEditResult r = s.run(TreeCommand::DeleteAll, 3);
    EXPECT_FALSE(r.markModified);
    EXPECT_TRUE(s.host.s.IsSessionSaved);
    EXPECT_TRUE(s.host.s.tree.isEmpty());
    // Delete All took a snapshot of its own, so the first undo brings back the script without
    // entry 17, and the second one the entry too.
    session::undo(s.host.s, s.host.undo);
    EXPECT_EQ(s.host.s.SessionScript, afterDelete);
    session::undo(s.host.s, s.host.undo);
    EXPECT_EQ(s.host.s.SessionScript, original);
}

TEST(TreeEdits, CutDuringADragCompilesNothingAndThePasteWorksOnWhatIsLeft)
{
    Session s(kScript);
    s.dragging = true;
    // Taken before the cut, because targetAfterCut() expects the numbers of the full tree and
    // turns them into those of what is left.
    const EntryRows rows = entryRowsOf(s.host.s.tree);
    const TreeEditResult cut = runTreeEdit(TreeCommand::Cut, s.input(8));
    EXPECT_FALSE(cut.script);
    EXPECT_TRUE(cut.snapshot && cut.markModified);
    ASSERT_TRUE(cut.remaining);
    EXPECT_EQ(cut.remaining->lines, kLines.mid(0, 7) + kLines.mid(12));
    // Node n of what is left is still line n, parents moved with it.
    EXPECT_EQ(cut.remaining->blockEnd(4), 6);
    EXPECT_EQ(cut.remaining->parents.at(9), 9); // the g.txt line under ELSE
    // Dropped on the ELSE line (14, now 9): the block follows it.
    const int target = targetAfterCut(rows, 8, 14);
    EXPECT_EQ(target, 9);
    EXPECT_EQ(targetAfterCut(rows, 8, 3), 3);
    EXPECT_EQ(targetAfterCut(rows, 8, 10), 0); // inside the block that moves
    // The host still holds the uncut tree and the old clipboard, because the cut was not carried
    // out. The rows and the clipboard must come from its result, or the target number would point
    // at another entry.
    TreeEditInput in = s.input(target);
    in.rows = *cut.remaining;
    in.clipboard = cut.clipboard;
    const TreeEditResult paste = runTreeEdit(TreeCommand::PasteAfter, in);
    EXPECT_FALSE(paste.languageWarning);
    // In old numbers the order is 1 to 7, then 13 and 14, then the moved 8 to 12, then 15 to 17.
    EXPECT_EQ(*paste.script, " " + joined(kLines.mid(0, 7) + kLines.mid(12, 2) + kLines.mid(7, 5) + kLines.mid(14)) + "  ");
}

namespace {

// The kinds the compiler keeps one of (held): moving them is not a round trip.
bool heldKind(const QString &kind)
{
    return kind == "Languages:" || kind == "Header:";
}

QStringList sortedLines(QString script)
{
    // Trimmed because a paste puts blanks around its text, sorted because a move changes the
    // order. Duplicates stay in the list, so a line lost or doubled still shows as a difference.
    QStringList l;
    for (const QString &line : script.split(CrLf, Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            l << line.trimmed();
    l.sort();
    return l;
}

} // namespace

TEST(TreeEdits, RoundTripsOverTheFixtureScripts)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixture("pkg"));
    const QStringList names = dir.entryList({"*.pkg"}, QDir::Files);
    // Without a lower bound, a folder with no scripts would pass with nothing checked.
    ASSERT_GE(names.size(), 10);
    for (const QString &name : names) {
        const int platform = name.startsWith("v9") ? 1 : 0;
        SessionHost loader(platform);
        const session::PkgTextReadResult read =
            session::readPkgTextFile(dir.filePath(name), loader.s, loader.env, [platform](int) { return platform; });
        ASSERT_EQ(read.status, session::PkgTextReadResult::Status::Ok) << name.toStdString();
        const QString original = read.candidate.SessionScript;
        const int count = read.candidate.tree.count();
        const EntryRows rows = entryRowsOf(read.candidate.tree);
        for (int i = 1; i <= count; ++i) {
            if (heldKind(rows.kinds.at(i - 1)))
                continue;
            const std::string where = name.toStdString() + " node " + std::to_string(i);
            // Each check starts from a copy of the session as read, with an empty clipboard, so
            // that no edit of an earlier check shifts the node numbers.
            const auto fresh = [&] {
                auto s = std::make_unique<Session>(QString(), platform);
                s->host.s = read.candidate;
                return s;
            };
            ScriptedInteraction ui;
            // Cut, then pasted back where it was.
            {
                auto s = fresh();
                s->run(TreeCommand::Cut, i);
                // Entry 1 has none before it to paste after, so it goes before the new first
                // entry. If it was the only one, the tree is now empty, where Paste Before would
                // compile nothing and Paste After has to serve.
                if (i == 1)
                    s->run(s->host.s.tree.isEmpty() ? TreeCommand::PasteAfter : TreeCommand::PasteBefore, 1);
                else
                    s->run(TreeCommand::PasteAfter, i - 1);
                EXPECT_EQ(s->host.s.SessionScript, original) << where << " (cut)";
            }
            // Copied, pasted after its block, the copy deleted. A condition
            // line's block has no ENDIF of its own, so its copy is no block.
            if (rows.kinds.at(i - 1) != "IF:") {
                auto s = fresh();
                s->run(TreeCommand::Copy, i);
                // A copy leaves the tree alone, so the end from the original rows still holds. The
                // pasted entry becomes node end + 1, which is the one deleted again.
                const int end = rows.blockEnd(i);
                s->run(TreeCommand::PasteAfter, end);
                ASSERT_EQ(s->host.s.tree.count(), count + 1) << where;
                s->run(TreeCommand::Delete, end + 1);
                EXPECT_EQ(s->host.s.SessionScript, original) << where << " (copy)";
            }
            // A drag move to the first and the last entry keeps every line.
            for (int target : {1, count}) {
                auto s = fresh();
                s->dragging = true;
                const TreeEditResult cut = runTreeEdit(TreeCommand::Cut, s->input(i));
                ASSERT_TRUE(cut.remaining) << where;
                const int t = targetAfterCut(rows, i, target);
                // 0 stands for a target within the moving block, i itself included: there is no
                // move to check.
                if (t == 0)
                    continue;
                TreeEditInput in = s->input(t);
                in.rows = *cut.remaining;
                in.clipboard = cut.clipboard;
                const TreeEditResult paste = runTreeEdit(TreeCommand::PasteAfter, in);
                ASSERT_TRUE(paste.script) << where;
                EXPECT_EQ(sortedLines(*paste.script), sortedLines(original)) << where << " (move)";
            }
        }
    }
}
