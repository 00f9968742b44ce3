// Real Symbian 9 packages: every readable fixture reads, the damaged one is
// refused, and every rebuilt script compiles line for line.

#include "SisxTestHelpers.h"

#include "TestSupport.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/StatementTables.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace sisxtest;
using namespace cv::compiler;
namespace parsers = cv::parsers;

namespace {

// Runs the reader over the packages in the sisx fixture folder and over one built in memory, then
// feeds the rebuilt scripts back through the script compiler. readFixture turns a file name into a
// read result; the tests compare that result with fixed expectations or hand its tabScripts, one
// per package, to checkCompiles. There expectedKind predicts a kind for each script line, and a
// compiled node of that kind with the same text must exist. Both texts pass through compact first,
// so white space and letter case don't count in that comparison.
QString compact(const QString &s)
{
    return parsers::removeWhiteSpace(s).toLower();
}

// Judges nothing itself: the malformed fixture comes through here too and has to reach its test as
// Damaged. The bytes and the path go in separately, the path through the callback that adjusts the
// reader's input.
SisxReadResult readFixture(const QString &name)
{
    const QString path = cvtest::fixture(QStringLiteral("sisx/") + name);
    return read(cvtest::readFile(path), [&](SisxReadInput &in) { in.filePath = path; });
}

// Sorted by name, so the fixtures are visited in a steady order. An empty or absent folder gives
// an empty list; a loop over it would pass without checking a thing, which is why the first test
// asks for a least number of names.
QStringList fixtureNames()
{
    return QDir(cvtest::fixture(QStringLiteral("sisx"))).entryList({QStringLiteral("*.sis"), QStringLiteral("*.SIS")},
                                                                   QDir::Files, QDir::Name);
}

// Expects a trimmed line and is exact about case and blanks. "If  Option1" with its two blanks
// matches "If ", the reader's "EndIf " arrives as "EndIf" after trimming, and "Else" must be the
// whole line.
bool isConditionLine(const QString &line)
{
    return line.startsWith(QLatin1String("If ")) || line.startsWith(QLatin1String("ElseIf "))
           || line == QLatin1String("Else") || line.startsWith(QLatin1String("EndIf"));
}

// The entry kind a rebuilt line must become: the first rule that matches.
EntryKind expectedKind(const QString &line)
{
    enum Where { Start, End, Within };
    struct Rule { Where where; const char *text; EntryKind kind; };
    // The order of the rules decides. "ElseIf " stands before "Else", or "ElseIf Option1" would be
    // taken for a plain Else. The prefixes stand before the endings, so a line that opens with "{"
    // is CopyLangFile although it also ends in ", FF". The endings stand before the searches, so a
    // path that happens to hold ", FT" is still CopyFile when the line ends in ", FF".
    static const Rule rules[] = {
        {Start, "ElseIf ", EntryKind::ElseIf},        {Start, "Else", EntryKind::Else},
        {Start, "EndIf", EntryKind::EndIf},
        {Start, "If ", EntryKind::If},                {Start, "+(", EntryKind::Properties},
        {Start, "!(", EntryKind::OptionList},         {Start, ";", EntryKind::Comment},
        {Start, "&", EntryKind::Languages},           {Start, "#", EntryKind::Header},
        {Start, ":", EntryKind::UniqueVendor},        {Start, "%", EntryKind::LocalizedVendor},
        {Start, "[", EntryKind::ProductId},           {Start, "(", EntryKind::Dependency},
        {Start, "=", EntryKind::Logo},                {Start, "@", EntryKind::EmbeddedSis},
        {Start, "{", EntryKind::CopyLangFile},
        {End, ", FF", EntryKind::CopyFile},           {End, ", FN", EntryKind::RemovedFile},
        {Within, ", FT", EntryKind::ShowText},        {Within, ", FM", EntryKind::OpenFile},
        {Within, ", FR", EntryKind::ExecuteFile},
    };
    for (const Rule &r : rules) {
        const QLatin1String text(r.text);
        const bool hit = r.where == Start ? line.startsWith(text)
                         : r.where == End ? line.endsWith(text)
                                          : line.contains(text);
        if (hit)
            return r.kind;
    }
    // A line that no rule knows isn't skipped: it gets a kind as well, and checkCompiles then
    // looks for a node of kind Other with its text.
    return EntryKind::Other;
}

// Compiles one rebuilt script at platform 1 and checks that every
// statement line survives (the compiler drops a line its parser refuses)
// and every condition line makes a condition node. No line is exempt.
void checkCompiles(const QString &script, const std::string &what)
{
    SCOPED_TRACE(what);
    ScriptCompiler compiler;
    CompileInput in;
    in.script = script;
    in.TargetPlatform = 1;
    const CompileResult r = compiler.compile(in);
    // A fatal failure leaves only this helper. The calling loop goes on with the next script, so
    // one bad package doesn't hide the others.
    ASSERT_EQ(r.status, CompileStatus::Done);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(QLatin1Char('|')).toStdString();
    // Each line must be matched by a node of its own.
    QStringList nodes;
    // Entries are numbered from 1, hence the loop up to and including count(). Kind and statement
    // are joined into one string, so a single search below compares both.
    for (int i = 1; i <= r.tree.count(); ++i)
        nodes << entryKindId(r.tree.entry(i).kind) + QLatin1Char('|') + compact(r.tree.entry(i).statement);
    int conditionLines = 0;
    for (const QString &raw : script.split(QStringLiteral("\r\n"))) {
        const QString line = raw.trimmed();
        // Blank lines are expected: a script may end in a line break and two blanks, and the
        // properties line brings an extra break of its own.
        if (line.isEmpty())
            continue;
        QString c = compact(line);
        if (isConditionLine(line)) {
            ++conditionLines;
            // Keeps what stands before the first ";" and leaves a line without one whole. Only the
            // text to compare is cut; expectedKind below still sees the full line.
            c = compact(line.section(QLatin1Char(';'), 0, 0)); // the language comment moves
        }
        c = entryKindId(expectedKind(line)) + QLatin1Char('|') + c;
        const qsizetype at = nodes.indexOf(c);
        EXPECT_GE(at, 0) << "refused, lost or of another kind: " << c.toStdString() << "\nnodes:\n"
                         << nodes.join(QLatin1Char('\n')).toStdString();
        // The matched node is used up, so equal lines need as many equal nodes: with two "EndIf"
        // lines and one such node, the second search gives -1 and fails. The guard keeps that -1
        // away from removeAt.
        if (at >= 0)
            nodes.removeAt(at);
    }
    int conditionNodes = 0;
    // Counts from the other side. The loop above shows that the condition lines have their nodes;
    // this shows that the compiler made no condition nodes beyond them. Left-over nodes of other
    // kinds are not looked at.
    for (int i = 1; i <= r.tree.count(); ++i) {
        if (isConditionKind(r.tree.entry(i).kind))
            ++conditionNodes;
    }
    EXPECT_EQ(conditionNodes, conditionLines);
}

// A package with a line of every kind the reader writes.
w::Package everyKind()
{
    // The package has two languages, so the name lists and option texts below hold two entries
    // each, in the order of the languages.
    w::Package pkg = w::basicPackage(0x20001234, QStringLiteral("Every"), {1, 2});
    Controller &c = pkg.controller;
    Dependency s60;
    s60.uid = 0x101F7961;
    s60.names = QStringList{QStringLiteral("Series60ProductID"), QStringLiteral("Series60ProductID")};
    c.targetDevices = {s60};
    Dependency lib;
    lib.uid = 0x20000ABC;
    // Only the lower end of the version is set, so the line carries one version and not a range
    // with "~".
    lib.from = Version{1, 2, 3};
    lib.names = QStringList{QStringLiteral("Lib"), QStringLiteral("Lib")};
    c.dependencies = {lib};
    c.properties = {{5, 1}, {6, 2}};
    c.options = {QStringList{QStringLiteral("One"), QStringLiteral("Un")}};
    // addFile puts the description it makes into a block, but a logo must not be among the files
    // to install. It therefore goes into a throwaway block; what stays is its content in the data
    // unit and the copied description.
    InstallBlock scratch;
    FileDescription logo = w::addFile(scratch, pkg.unit(0), QString(), "logo");
    logo.mime = QStringLiteral("image/gif");
    c.logo = Logo{0, logo};
    InstallBlock &b = c.install;
    w::addFile(b, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\every.exe"), "exe");
    w::addFile(b, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\run.exe"), "run", 2, 0x02);
    w::addFile(b, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\wait.exe"), "wait", 2, 0x14);
    w::addFile(b, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\both.exe"), "both", 2, 0x06);
    // Bound by reference, unlike the logo, so that the MIME type set next lands in the description
    // held by the block. Don't use doc after a further addFile: the list may move its elements
    // when it grows.
    FileDescription &doc = w::addFile(b, pkg.unit(0), QStringLiteral("!:\\data\\doc.txt"), "doc", 2, 0x1A);
    doc.mime = QStringLiteral("text/plain");
    // An empty target with 4 and 0x400 is what PackagesTest reads back as a line ending in ", FT,
    // TS". The next entry differs from this one only in its last number.
    w::addFile(b, pkg.unit(0), QString(), "text", 4, 0x400);
    w::addFile(b, pkg.unit(0), QString(), "text", 4, 0x1000);
    // Made by hand and not with addFile, since the entry has no content and no data unit should
    // grow for it.
    FileDescription gone;
    gone.target = QStringLiteral("!:\\data\\gone.dat");
    gone.operation = 8;
    b.files.push_back(gone);
    Controller emb = w::basicController(0x20005678, QStringLiteral("Sub"));
    // The index and the unit filled on the next line must agree, or the rows of the embedded
    // package would be looked up in another unit. The controller is filled before it is pushed,
    // because push_back stores a copy.
    emb.dataIndex = 1;
    w::addFile(emb.install, pkg.unit(1), QStringLiteral("!:\\sub.txt"), "sub");
    b.controllers.push_back(emb);
    // One target stands in the If body and in two ElseIf branches, with other content each time.
    // The lines below rely on languageBlock returning at least two branches.
    IfBlock lang = w::languageBlock({1, 2}, true);
    w::addFile(lang.body, pkg.unit(0), QStringLiteral("!:\\l.txt"), "en");
    w::addFile(lang.elseIfs[0].body, pkg.unit(0), QStringLiteral("!:\\l.txt"), "fr");
    w::addFile(lang.elseIfs[1].body, pkg.unit(0), QStringLiteral("!:\\l.txt"), "xx");
    b.ifs.push_back(lang);
    IfBlock opt;
    // Combines an option, a negation and a comparison in one condition, so the nested form has to
    // get through the script parser too.
    opt.condition = w::logical(OpAnd, w::option(1),
                               w::negate(w::compare(OpEqual, w::variable(0), w::number(2))));
    IfBlock inner;
    inner.condition = w::exists(QStringLiteral("c:\\sys\\bin\\x.exe"));
    w::addFile(inner.body, pkg.unit(0), QStringLiteral("!:\\x.txt"), "x");
    opt.body.ifs.push_back(inner);
    // This branch has a condition and no files, which puts an ElseIf with nothing inside it among
    // the cases.
    ElseIfBranch other;
    other.condition = w::compare(OpGreaterEqual, w::variable(0x1F), w::number(176));
    opt.elseIfs.push_back(other);
    b.ifs.push_back(opt);
    return pkg;
}

} // namespace

// The file name alone decides what is expected: the prefix "malformed-" means Damaged with an
// empty script, other names mean a read without warnings. Fixtures that read are read a second
// time with the file data checked.
TEST(SisxFixtures, EveryFixtureReadsAndTheMalformedOneIsRefused)
{
    CV_REQUIRE_FIXTURES();
    const QStringList names = fixtureNames();
    ASSERT_GE(names.size(), 8);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const SisxReadResult r = readFixture(name);
        if (name.startsWith(QLatin1String("malformed-"))) {
            EXPECT_EQ(r.outcome, SisxOutcome::Damaged);
            EXPECT_TRUE(r.rebuiltScript.isEmpty());
            continue;
        }
        // Fatal for the whole test, since the loop is in the test itself: the fixtures later in
        // the list are not read after a failure here.
        ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
        EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(r.fileTable.empty());
        // Every stored file inflates and matches its hash, as the tools that
        // sign or embed a package check (an executable's hash is that of its
        // image unpacked: eshell_hybrid).
        const QString path = cvtest::fixture(QStringLiteral("sisx/") + name);
        const SisxReadResult checked = read(cvtest::readFile(path), [&](SisxReadInput &in) {
            in.filePath = path;
            in.checkFileData = true;
        });
        EXPECT_FALSE(checked.dataAreaDamaged) << checked.warnings.join(QLatin1Char('|')).toStdString();
        // Holds for a package in its container. A bare controller begins with its "SIS UID: "
        // line, so a fixture of that form would need a case of its own here.
        EXPECT_EQ(r.headerLines[0], QStringLiteral("UID1: 10201A7A"));
        for (const SisxFileRow &row : r.fileTable) {
            // Rows with data find it, except the preinstalled package's.
            if (row.length > 0 && !name.startsWith(QLatin1String("type-PA"))) {
                // An empty offset is how a row says that no stored data was found for it.
                EXPECT_FALSE(row.offset.isEmpty()) << row.target.toStdString();
            }
        }
    }
}

TEST(SisxFixtures, RichFixtureHasItsEmbeddedPackageAndBlocks)
{
    CV_REQUIRE_FIXTURES();
    const SisxReadResult r = readFixture(QStringLiteral("tsishelper-test1.sis"));
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    EXPECT_EQ(r.sisxPackageCount, 2);
    EXPECT_EQ(r.packageUids, (QStringList{QStringLiteral("10000004"), QStringLiteral("10000002")}));
    // 18 descriptions, of which the two created files store nothing.
    EXPECT_EQ(r.fileTable.size(), 16u);
    const QStringList main = lines(r, 0);
    // The two option blocks; the language-dependent file is one statement.
    EXPECT_EQ(main.count(QStringLiteral("EndIf ")), 2);
    // Both variants share one statement: the sources in braces, then the single target. The first
    // source keeps its name and the next gets the language number, 260 here; a short number is
    // padded, as in lang_02.txt of the eka2l1 fixture.
    EXPECT_TRUE(main.contains(QStringLiteral("{\"/out/bin/tsishelper-test1/Documents/InstTest/lang.txt\" "
                                             "\"/out/bin/tsishelper-test1/Documents/InstTest/lang_260.txt\"}"
                                             "-\"C:\\Documents\\InstTest\\lang.txt\", FF")));
    // The list is searched for whole lines, so the two blanks after "If" and the one behind
    // "EndIf" above belong to the expected text.
    EXPECT_TRUE(main.contains(QStringLiteral("If  Option1")));
    EXPECT_TRUE(main.contains(QStringLiteral("!({\"Option1\",\"Option1\"},{\"Option2\",\"Option2\"})")));
    EXPECT_TRUE(main.contains(QStringLiteral("(0x10000003), 1, 2, 3, {\"Depend-EN\", \"Depend-FR\"}")));
    // The created-file entries store nothing: null lines without rows.
    for (const SisxFileRow &row : r.fileTable)
        EXPECT_FALSE(row.target.contains(QLatin1String("created")));
    EXPECT_TRUE(main.contains(QStringLiteral("\"\"-\"!:\\Documents\\InstTest\\createdfile.txt\", FN")));
}

// Compares by targets and by counts of blocks, not line by line: the rebuilt source paths lie
// under /out/bin and differ from those of the script the package was made from.
TEST(SisxFixtures, RebuiltScriptsHoldTheirSourceScripts)
{
    CV_REQUIRE_FIXTURES();
    struct Pair { const char *sis; const char *pkg; const char *uid; int conditions; };
    const Pair pairs[] = {
        {"eka2l1-ifblock.sis", "v9-eka2l1-ifblock.pkg", "(0xE1234567)", 1},
        {"tsignsis-simple.sis", "v9-tsignsis-simple.pkg", "(0x80000001)", 0},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.sis);
        const SisxReadResult r = readFixture(QLatin1String(p.sis));
        ASSERT_EQ(r.outcome, SisxOutcome::Read);
        const QString source = QString::fromLatin1(cvtest::readFile(cvtest::fixture(QStringLiteral("pkg/") + QLatin1String(p.pkg))));
        const QString rebuilt = r.tabScripts[0];
        EXPECT_TRUE(rebuilt.contains(QLatin1String(p.uid)));
        // Every target of the source is a target of the rebuilt script.
        const QRegularExpression target(QStringLiteral("-\\s*\"(![^\"]*)\""));
        // The pattern takes a quoted text that begins with "!" behind a "-": from
        // "a.txt"-"!:\a.txt" it keeps !:\a.txt. Targets on a fixed drive are not collected, and in
        // a set a target that several branches repeat counts once.
        QSet<QString> wanted, got;
        for (auto m = target.globalMatch(source); m.hasNext();)
            wanted << m.next().captured(1);
        for (auto m = target.globalMatch(rebuilt); m.hasNext();)
            got << m.next().captured(1);
        // Were the pattern to match nothing, both sets would be empty and the comparison below
        // would pass.
        EXPECT_FALSE(wanted.isEmpty());
        EXPECT_EQ(got, wanted);
        // Conditions: the source's blocks come back; its language-dependent
        // files come back as such, not as blocks on the language variable.
        int ifs = 0, languageFiles = 0;
        // Either line ending is accepted in the source. "IF " is tested at the start of the
        // trimmed line, so ELSEIF and ENDIF don't count, and a line holding only "{" opens a
        // language-dependent file.
        for (const QString &l : source.split(QRegularExpression(QStringLiteral("\r\n|\n")))) {
            const QString t = l.trimmed();
            ifs += t.startsWith(QLatin1String("IF ")) ? 1 : 0;
            languageFiles += t == QLatin1String("{") ? 1 : 0;
        }
        // The reader puts such a file on one line, so it is found as a line break followed by {"
        // and not by a lone brace.
        EXPECT_EQ(int(rebuilt.count(QStringLiteral("\r\n{\""))), languageFiles);
        // Checks the table against the source script itself; the next two lines hold the rebuilt
        // script to the same number.
        EXPECT_EQ(ifs, p.conditions);
        EXPECT_EQ(int(rebuilt.count(QStringLiteral("\r\nIf  "))), p.conditions);
        EXPECT_EQ(int(rebuilt.count(QStringLiteral("\r\nEndIf "))), p.conditions);
        if (QLatin1String(p.sis) == QLatin1String("eka2l1-ifblock.sis")) {
            EXPECT_TRUE(rebuilt.contains(QLatin1String("If  NOT EXISTS(\"Z:\\eka2l1_no_such_file.txt\")")));
            // IF NOT EXISTS(...) ... ELSE, stored as ElseIf NOT 0.
            EXPECT_TRUE(rebuilt.contains(QLatin1String("\r\nElse\r\n")));
            EXPECT_FALSE(rebuilt.contains(QLatin1String("NOT 0x00000000")));
            EXPECT_TRUE(rebuilt.contains(QLatin1String("{\"/out/bin/eka2l1-ifblock/eka2l1test/lang.txt\" "
                                                        "\"/out/bin/eka2l1-ifblock/eka2l1test/lang_02.txt\"}"
                                                        "-\"!:\\eka2l1test\\lang.txt\", FF")));
            EXPECT_FALSE(rebuilt.contains(QLatin1String("Language = ")));
        }
    }
}

// Embedded packages are covered too, because tabScripts holds a script for each package. The trace
// text names the fixture and the package number.
TEST(SisxFixtures, RebuiltScriptsCompileLineForLine)
{
    CV_REQUIRE_FIXTURES();
    for (const QString &name : fixtureNames()) {
        if (name.startsWith(QLatin1String("malformed-")))
            continue;
        const SisxReadResult r = readFixture(name);
        ASSERT_EQ(r.outcome, SisxOutcome::Read);
        for (int k = 0; k < r.tabScripts.size(); ++k)
            checkCompiles(r.tabScripts[k], name.toStdString() + " package " + std::to_string(k));
    }
}

// Needs no fixture folder, as its package is built in memory. It covers statement forms whether or
// not a fixture happens to contain them.
TEST(SisxFixtures, EveryLineKindCompiles)
{
    const SisxReadResult r = read(everyKind(), [](SisxReadInput &in) { in.sourceNameStyle = 1; });
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    for (int k = 0; k < r.tabScripts.size(); ++k)
        checkCompiles(r.tabScripts[k], "package " + std::to_string(k));
}

// The printer names the capabilities a file description declares by the
// format's own numbering: eshell.exe of the hybrid package declares
// 0x8A00, bits 9, 11 and 15.
TEST(SisxFixtures, PrinterNamesTheCapabilitiesOfEachFile)
{
    CV_REQUIRE_FIXTURES();
    const SisxReadResult r = readFixture(QStringLiteral("uncompressed-eshell_hybrid.sis"));
    ASSERT_EQ(r.fileTable.size(), 1u);
    // The names come lowest bit first: 0x8A00 is 0x0200 + 0x0800 + 0x8000, which gives DiskAdmin,
    // AllFiles and ReadUserData in that order.
    EXPECT_EQ(r.fileTable[0].capabilityNames(),
              (QStringList{QStringLiteral("DiskAdmin"), QStringLiteral("AllFiles"), QStringLiteral("ReadUserData")}));

    const QString printer = cvtest::binDir() + QStringLiteral("/../tests/sisx_print");
    // The reader's own names have been checked by now; only the printed form is skipped where the
    // tool is not there.
    if (!QFileInfo::exists(printer))
        GTEST_SKIP() << "no sisx_print beside the tests";
    QProcess p;
    p.start(printer, {cvtest::fixture(QStringLiteral("sisx/uncompressed-eshell_hybrid.sis"))});
    // Also false when the tool could not be started, so the start needs no check of its own.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QStringList rows;
    for (const QString &line : out.split(u'\n'))
        if (line.startsWith(QStringLiteral("SIS ControllerID=")))
            rows << line;
    ASSERT_EQ(rows.size(), 1) << qPrintable(out);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("capabilities=DiskAdmin AllFiles ReadUserData (0x00008a00)")))
        << qPrintable(rows[0]);
    EXPECT_FALSE(rows[0].contains(QStringLiteral("cap1"))) << qPrintable(rows[0]);
}
