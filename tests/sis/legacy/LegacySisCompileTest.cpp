// Rebuilt scripts must be scripts this program accepts: compiled for the
// older platform, every statement line makes a node of a statement kind and
// every condition line a condition node, and the compile keeps every line.

#include "LegacySisTestUtil.h"

#include "TestSupport.h"
#include "pkg/compiler/ScriptCompiler.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace sis::legacy;
using namespace sislegacytest;
using cv::compiler::EntryKind;
using w::Expr;

namespace {

// Compiles the script and then walks its lines and the entry tree in step, comparing text and kind
// for each pair. An ASSERT that fails leaves this function only, so a caller's loop goes on to its
// next script.
void expectCompiles(const QString &script, const QString &what)
{
    SCOPED_TRACE(what.toStdString());
    cv::compiler::ScriptCompiler compiler;
    cv::compiler::CompileInput in;
    in.script = script;
    in.TargetPlatform = 0;
    const cv::compiler::CompileResult result = compiler.compile(in);
    ASSERT_EQ(result.status, cv::compiler::CompileStatus::Done);
    // Errors are checked apart from the status, because a finished compile can still carry
    // messages.
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    const QStringList want = lines(script);
    // Equal counts are required before the loop, which looks up a node for each line and would
    // otherwise ask for nodes the tree does not have.
    ASSERT_EQ(result.tree.count(), want.size()) << result.SessionScript.toStdString();
    for (int i = 0; i < want.size(); ++i) {
        // Script lines count from 0 and nodes from 1, so the first line belongs to node 1.
        const cv::compiler::EntryNode &node = result.tree.node(i + 1);
        const QString &line = want[i];
        SCOPED_TRACE(line.toStdString());
        // The compiler writes a condition with single blanks between its
        // items (a string operand brings a blank of its own); other lines stay.
        if (cv::compiler::isConditionKind(node.kind))
            EXPECT_EQ(node.statement.simplified(), line.simplified());
        else
            EXPECT_EQ(node.statement, line);
        // The blank after the word is part of the test, so a statement that merely starts with
        // these letters is not taken for a condition. Whatever matches none of the branches must
        // be a real statement; a line that became a comment fails.
        if (line.startsWith(QStringLiteral("If ")))
            EXPECT_EQ(node.kind, EntryKind::If);
        else if (line.startsWith(QStringLiteral("ElseIf ")))
            EXPECT_EQ(node.kind, EntryKind::ElseIf);
        else if (line == QStringLiteral("Else"))
            EXPECT_EQ(node.kind, EntryKind::Else);
        else if (line == QStringLiteral("EndIf"))
            EXPECT_EQ(node.kind, EntryKind::EndIf);
        else
            EXPECT_TRUE(cv::compiler::isStatementKind(node.kind) && node.kind != EntryKind::Comment)
                << "kind " << int(node.kind);
    }
}

} // namespace

// Reads the real fixture files and compiles each rebuilt script under both settings of the option,
// as both write scripts the compiler has to accept.
TEST(LegacyCompile, FixtureScriptsCompile)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixture(QStringLiteral("sis")));
    int files = 0;
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (!name.endsWith(QStringLiteral(".sis"), Qt::CaseInsensitive))
            continue;
        ++files;
        for (bool on : {true, false}) {
            ReadOptions o = options(on);
            // Any base name preset by options() is removed, so one fixed name is not carried over
            // to every file opened here.
            o.SisBaseName.clear();
            const LegacySisRead r = openLegacySisFile(dir.filePath(name), o);
            // Ends the whole test at the first fixture that is not read, since there would be no
            // script worth compiling.
            ASSERT_EQ(r.outcome, ReadOutcome::Read);
            expectCompiles(r.RebuiltScript, name);
        }
    }
    // Without this count, an empty or wrong folder would let the test pass with nothing compiled.
    EXPECT_EQ(files, 6);
}

// Builds one package that mixes the writer's file types, single and per-language files, options,
// requisites, capabilities and nested conditions, then reads it back and compiles the result.
TEST(LegacyCompile, WriterScriptsOfEveryKindCompile)
{
    // Takes the record by value and returns the changed copy. Two blocks are given because the
    // package below has two languages, one block for each.
    auto multi = [](w::FileRecord f) {
        f.multiLanguage = true;
        f.blocks = {QByteArray("a"), QByteArray("b")};
        return f;
    };
    // Makes the opening of a block by default and an ElseIf when the second argument is true.
    auto cond = [](std::optional<Expr> e, bool elseIf = false) {
        w::Condition c;
        c.expr = std::move(e);
        c.elseIf = elseIf;
        return c;
    };
    // Kept apart because it compares with a string, the operand the compiler writes with an extra
    // blank; it is used as the right side of an And below.
    const Expr model = Expr::compare(0, Expr::attribute(4), Expr::string(QStringLiteral("N70")));
    w::Package p;
    p.release = 6;
    p.options = 0x0011;
    p.type = 5;
    // Two languages, so component names, requisite names and option names below each hold two
    // texts in this same order.
    p.languages = {2, 1};
    p.componentNames = {QStringLiteral("Jeu"), QStringLiteral("Game")};
    p.requisites = {{0x101F6F88, 0, 0, 0, {QStringLiteral("Series60ProductID"), QStringLiteral("Series60ProductID")}}};
    p.capabilities = {{1, 0xFFFFFFFF}, {2, 3}};
    w::OptionList list;
    list.options = {{QStringLiteral("A-fr"), QStringLiteral("A-en")}, {QStringLiteral("B-fr"), QStringLiteral("B-en")}};
    // Built before the list because its MIME type is set as a separate field.
    w::FileRecord mime = file(5, QStringLiteral("C:\\h.htm"), QStringLiteral("!:\\h.htm"), 0x100);
    mime.mime = QStringLiteral("text/html");
    // File order is the reverse of the script.
    p.records = {
        w::EndIf{},
        file(3, QStringLiteral("C:\\r2.exe"), QStringLiteral("!:\\r2.exe"), 0x102),
        w::Else{},
        file(3, QStringLiteral("C:\\r1.exe"), QStringLiteral("!:\\r1.exe"), 0x101),
        cond(Expr::notOf(Expr::compare(0, Expr::attribute(0x1000), Expr::number(1))), true),
        file(3, QStringLiteral("C:\\r0.exe"), QStringLiteral("!:\\r0.exe"), 0x201),
        cond(Expr::andOf(Expr::orOf(Expr::attribute(0x2001), Expr::attribute(0x2002)), model)),
        w::EndIf{},
        file(1, QStringLiteral("C:\\t.txt"), QString(), 1),
        cond(Expr::orOf(Expr::attribute(0x2001), Expr::andOf(Expr::exists(QStringLiteral("c:\\a.txt")),
                                                             Expr::compare(4, Expr::attribute(0x0B), Expr::number(0xFFFFFFFF))))),
        w::EndIf{},
        file(4, QString(), QStringLiteral("c:\\gone.dat")),
        cond(Expr::appcap(0x10001234, 5)),
        w::EndIf{},
        file(2, QStringLiteral("C:\\e.sis"), QString(), 0x10001234),
        cond(Expr::devcap(0x12)),
        mime,
        multi(file(0, QStringLiteral("C:\\g.rsc"), QStringLiteral("!:\\g.rsc"))),
        multi(file(1, QStringLiteral("C:\\m.txt"), QString(), 0)),
        multi(file(2, QStringLiteral("C:\\m.sis"), QString(), 0x10005678)),
        multi(file(3, QStringLiteral("C:\\m.exe"), QStringLiteral("!:\\m.exe"), 0x200)),
        file(0, QStringLiteral("C:\\g.app"), QStringLiteral("!:\\g.app")),
        list,
    };
    // The same package is read with extraction paths and with stored names, since the file names
    // in the script differ between the two.
    for (bool on : {true, false}) {
        const LegacySisRead r = read(p, on);
        // The damage reason is printed on failure, which tells a package the reader rejects from a
        // script the compiler rejects.
        ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.damageReason.toStdString();
        expectCompiles(r.RebuiltScript, on ? QStringLiteral("extraction paths") : QStringLiteral("stored names"));
    }

    // A language number without a code, and a package that sets no option word.
    w::Package q;
    q.release = 5;
    q.options = 0x0002;
    // The second number has no language code, so the script must give it as & and the number,
    // while 1 becomes EN.
    q.languages = {1, 120};
    q.componentNames = {QStringLiteral("A"), QStringLiteral("B")};
    q.records = {file(0, QStringLiteral("C:\\a"), QStringLiteral("!:\\a"))};
    const LegacySisRead r = read(q);
    // value(0) gives an empty text if the script has no lines, so the check fails cleanly instead
    // of reading past the list.
    EXPECT_EQ(lines(r.RebuiltScript).value(0), QStringLiteral("&120, EN"));
    // Checking the spelling alone would not show that the compiler takes &120 as a language.
    expectCompiles(r.RebuiltScript, QStringLiteral("language number"));
}
