// The session made from an opened SIS file: the information block of an
// old-format package, and the candidate the read fills (platform, stub
// flag, counts, resets, the path read, the package tabs).
#include "explorer/SessionFromSis.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "platform/UserInteraction.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "SisxBundle.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace w = sis::legacy::writer;
namespace sw = sisx::writer;
using explorer::ExportInfoBlock;
using sis::legacy::LegacyHeader;

namespace {

// A release 6 header with every line of the block present.
LegacyHeader fullHeader()
{
    // The block tests share this header as a starting point and change single fields, so its
    // values are picked to make each optional line appear. A field cleared here would remove lines
    // that several cases below expect.
    LegacyHeader h;
    h.release6 = true;
    h.SisAppUidText = "0x10001234";
    h.SisUid2Text = "0x10003A12";
    h.SisUid3Text = "0x10000419";
    h.SisUidChecksumText = "0x8F1A2B3C";
    h.SisCrcText = "0xBEEF";
    // One of three files counts as installed, which lies between none and all. The block then
    // carries no status line: neither the contents title nor the truncated or stub text.
    h.PackageFileCount = 3;
    h.SisInstallFileCountText = "1";
    h.SisRequisiteCount = 2;
    h.SisLanguageCount = 1;
    h.SisCapabilityCount = 4;
    h.SisCertificateCount = 1;
    // The offset, the certificate count and the time stamp fields go together. The "no
    // certificate" case resets the offset, the count and the year before it expects the time stamp
    // line to be gone.
    h.CertificatesOffset = 200;
    h.SisCertYearText = "2004";
    // Month, day and minute are single digits on purpose for the check: the block prints them
    // without padding, as 2004-7-9 and 13:5:59.
    h.SisCertMonthText = "7";
    h.SisCertDayText = "9";
    h.SisCertHourText = "13";
    h.SisCertMinuteText = "5";
    h.SisCertSecondText = "59";
    h.SisInstallDriveText = "C";
    h.SisVersionText = "EPOC relese 6";
    h.SisInstallerVersionText = "EPOC relese 6";
    // The two sizes lie on either side of the 1024 limit: 1536 / 1024 is printed as 1.5 Kbytes,
    // while 1023 stays in bytes.
    h.SisMaxInstallSpaceText = "1536";
    h.SisInstalledSpaceText = "1023";
    h.SisMajorVersionText = "1";
    h.SisMinorVersionText = "2";
    h.SisVariantText = "3";
    return h;
}

QStringList linesOf(const QString &block)
{
    // A block that ends in CR LF yields an empty last element, so the expected lists must count
    // it. Splitting also lets the tests compare whole lines instead of parts of them.
    return block.split("\r\n");
}

cv::compiler::ScriptCompiler &compiler()
{
    // Built on the first call and kept for the whole test program, so the compile hook can use it
    // after environment() has returned without capturing anything.
    static cv::compiler::ScriptCompiler c;
    return c;
}

// The baseline each compile was handed (0: the compile takes the new text's length).
std::vector<int> &baselinesSeen()
{
    // The list grows across all tests in the program and is not cleared between them. Tests
    // therefore look at back() straight after the import they check, not at the size or at a fixed
    // index.
    static std::vector<int> seen;
    return seen;
}

session::SessionEnvironment environment()
{
    session::SessionEnvironment env;
    // The hook notes the baseline before it hands the input to the real compiler, so the tests see
    // what the import passed on and still get a genuinely compiled script and tree.
    env.compileHook = [](const cv::compiler::CompileInput &in) {
        baselinesSeen().push_back(in.ScriptLengthBaseline);
        return compiler().compile(in);
    };
    env.toolFolder = cvtest::testDir() + "/tool/";
    // This text ends up in the first line of the information block, so the expected "Corvane
    // Version 2.5.1" lines depend on it.
    env.programVersion = "2.5.1";
    QDir().mkpath(env.toolFolder);
    return env;
}

QString writeFile(const QString &name, const QByteArray &bytes)
{
    // The file's base name can matter to the caller: bundle.sis read under /x/ has its sources in
    // /x/bin/bundle/, which the last test expects literally.
    const QString path = cvtest::testDir() + "/" + name;
    cvtest::writeFile(path, bytes);
    return path;
}

// An old-format package with two files.
w::Package legacyPackage()
{
    w::Package p;
    w::FileRecord a;
    a.source = "a";
    a.target = "!:\\a.txt";
    a.blocks = {"alpha"};
    w::FileRecord b = a;
    b.source = "b";
    b.target = "!:\\b.txt";
    b.blocks = {"beta"};
    // Two records are the reason for the count of 2 in the tests below. Setting installFiles to 2
    // therefore means that every file is installed.
    p.records = {a, b};
    return p;
}

explorer::OpenSisResult readFile(const QString &path, bool explore = false)
{
    // The host lives only as long as this call, while the result is returned and used afterwards.
    // The result comes back for failed opens too, so a caller that needs a package checks
    // readable() first.
    explorer::ExtractionHost host;
    explorer::OpenSisRequest rq;
    rq.path = path;
    rq.explore = explore;
    rq.outputFolder = cvtest::testDir() + "/out/";
    return explorer::OpenSISFile(rq, host);
}

// A session that was open before: its values must not leak into the new one.
session::SessionState previousSession()
{
    // The values differ from the blank ones an old-format import must leave, so a field the import
    // forgets to reset shows up. Where a value here happens to equal the expected one, the test
    // overwrites it first, as with TargetPlatform and IsStubSis below.
    session::SessionState s;
    s.UndoIndex = 4;
    s.UndoTop = 6;
    s.LastUndoOperation = "undo";
    s.LastBuilt = "yesterday";
    s.ProjectName = "p";
    s.ProjectDescription = "d";
    s.ProjectOwner = "o";
    s.ScriptLengthBaseline = 77;
    s.TargetPlatform = 1;
    s.IsStubSis = true;
    s.OpenedSisPath = "/old/x.sis";
    return s;
}

} // namespace

TEST(InformationBlock, WholeBlockOfAReleaseSixPackage)
{
    // The lists are compared as a whole, so this also fixes the order of the lines, the blank
    // lines between the groups and the absence of further lines.
    EXPECT_EQ(linesOf(ExportInfoBlock(fullHeader(), false, "2.5.1")),
              (QStringList{
                  ";{Corvane Version 2.5.1}",
                  ";[APP UID: 0x10001234]",
                  ";[UID2: 0x10003A12]",
                  ";[UID3: 0x10000419]",
                  ";[Calculated CheckSum: 0x8F1A2B3C]",
                  "",
                  ";[CRC CheckSum: 0xBEEF]",
                  "",
                  ";[Total PKG Line: 3]",
                  ";[Executed PKG Line: 1]",
                  ";[No. of Requisite: 2]",
                  ";[No. of Language: 1]",
                  ";[No. of Capabilities: 4]",
                  ";[No. of Certificates: 1]",
                  ";[Certificate Time Stamp: 2004-7-9  13:5:59]",
                  ";[Installation Drive: C]",
                  ";[SIS Version: EPOC relese 6]",
                  ";[Installer Version: EPOC relese 6]",
                  ";[Maximum Install Space: 1.5 Kbytes]",
                  ";[Current Installed Space: 1023 bytes]",
                  ";[Major Version: 1]",
                  ";[Minor Version: 2]",
                  ";[Built Number: 3]",
                  "",
                  "", // the block ends in CR LF
              }));
}

TEST(InformationBlock, LinesByHeaderValues)
{
    // Each case changes the full header and names the lines that must be
    // there (present) and those that must not (absent).
    struct Case {
        const char *name;
        // The stub flag is passed beside the header because ExportInfoBlock takes it as an
        // argument of its own.
        std::function<void(LegacyHeader &, bool &stub)> change;
        // Entries in present must equal a whole line. Entries in absent are searched for anywhere
        // in the block, so a label such as "Current Installed Space" rules out its line whatever
        // number follows.
        QStringList present, absent;
    };
    const QString truncated = ";{This SIS file was truncated by app installer and use only for application removal}";
    // The status line follows the installed count against the package's 3 files: 0 gives the
    // contents title, 1 gives none, and 3 gives the truncated or the stub text. A count of "x"
    // gets the contents title like 0, yet its "Executed PKG Line" is still printed, while 0 drops
    // that line.
    const Case cases[] = {
        {"sizes 1024 and 1536", [](LegacyHeader &h, bool &) {
             // 1024 is the smallest size shown in Kbytes: 1024 / 1024 gives 1.0, and 1536 / 1024
             // gives 1.5.
             h.SisMaxInstallSpaceText = "1024";
             h.SisInstalledSpaceText = "1536";
         }, {";[Maximum Install Space: 1.0 Kbytes]", ";[Current Installed Space: 1.5 Kbytes]"}, {}},
        {"size 1023 and a larger one", [](LegacyHeader &h, bool &) {
             // One byte below the limit stays in bytes. There is no unit above Kbytes, so 2097152
             // / 1024 is printed as 2048.0 Kbytes.
             h.SisMaxInstallSpaceText = "1023";
             h.SisInstalledSpaceText = "2097152";
         }, {";[Maximum Install Space: 1023 bytes]", ";[Current Installed Space: 2048.0 Kbytes]"}, {}},
        {"installed space 0", [](LegacyHeader &h, bool &) { h.SisInstalledSpaceText = "0"; },
         {";[Maximum Install Space: 1.5 Kbytes]"}, {"Current Installed Space"}},
        {"no certificate", [](LegacyHeader &h, bool &) {
             h.CertificatesOffset = 0;
             h.SisCertificateCount = 0;
             h.SisCertYearText.clear();
         }, {";[No. of Certificates: 0]"}, {"Certificate Time Stamp"}},
        {"no drive", [](LegacyHeader &h, bool &) { h.SisInstallDriveText.clear(); }, {}, {"Installation Drive"}},
        {"nothing installed", [](LegacyHeader &h, bool &) { h.SisInstallFileCountText = "0"; },
         {";{SIS File Contents}"}, {"Executed PKG Line", "truncated", "Resuidual"}},
        {"every file installed", [](LegacyHeader &h, bool &) { h.SisInstallFileCountText = "3"; },
         {truncated, ";[Executed PKG Line: 3]"}, {"SIS File Contents", "Resuidual"}},
        {"stub", [](LegacyHeader &h, bool &stub) {
             // The count is the same as in the case before, which expects the truncated text. With
             // the flag set the stub text takes its place, and the zero space drops the installed
             // space line as well.
             h.SisInstallFileCountText = "3";
             h.SisInstalledSpaceText = "0";
             stub = true;
         }, {";{Resuidual Stub SIS file}"}, {"truncated", "SIS File Contents", "Current Installed Space"}},
        {"some files installed", [](LegacyHeader &, bool &) {}, {";[Executed PKG Line: 1]"},
         {"SIS File Contents", "truncated", "Resuidual"}},
        {"count that is no number", [](LegacyHeader &h, bool &) { h.SisInstallFileCountText = "x"; },
         {";{SIS File Contents}", ";[Executed PKG Line: x]"}, {}},
        {"release 5", [](LegacyHeader &h, bool &) {
             // Without the release 6 fields both space lines have to vanish. "Install Space"
             // matches the maximum line and "Installed Space" the current one.
             h.release6 = false;
             h.SisMaxInstallSpaceText.clear();
             h.SisInstalledSpaceText.clear();
             h.SisVersionText = "EPOC relese 3,4 or 5";
         }, {";[SIS Version: EPOC relese 3,4 or 5]"}, {"Install Space", "Installed Space"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh header and flag for each case keep one case's changes out of the next.
        LegacyHeader h = fullHeader();
        bool stub = false;
        c.change(h, stub);
        const QString block = ExportInfoBlock(h, stub, "1");
        for (const QString &line : c.present)
            EXPECT_TRUE(linesOf(block).contains(line)) << line.toStdString() << "\n" << block.toStdString();
        for (const QString &part : c.absent)
            EXPECT_FALSE(block.contains(part)) << part.toStdString();
    }
}

TEST(InformationBlock, SizeTexts)
{
    // 1280 / 1024 is exactly 1.25 and must read 1.3, so a formatter that rounds ties to even,
    // giving 1.2, would fail here. Text that is no number, the empty one included, is passed
    // through with " bytes" behind it.
    const struct { const char *in, *out; } cases[] = {
        {"0", "0 bytes"}, {"1023", "1023 bytes"}, {"1024", "1.0 Kbytes"}, {"1536", "1.5 Kbytes"},
        {"1280", "1.3 Kbytes"}, {"10485760", "10240.0 Kbytes"}, {"", " bytes"}, {"abc", "abc bytes"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(explorer::exportSizeText(c.in), c.out) << c.in;
}

TEST(SessionFromSis, OldFormatPackageWithAndWithoutTheBlock)
{
    w::Package p = legacyPackage();
    // One of two files installed avoids the status line. The sizes again take both forms: 4096 /
    // 1024 gives 4.0 Kbytes, and 1000 is below 1024 and stays in bytes.
    p.installFiles = 1;
    p.installedSpace = 4096;
    p.maxInstallSpace = 1000;
    const explorer::OpenSisResult r = readFile(writeFile("game.sis", w::writeLegacySis(p)));
    ASSERT_TRUE(r.readable());
    const session::SessionEnvironment env = environment();

    session::SessionState c = previousSession();
    explorer::PackageTabs tabs;
    // A count no import here would produce, so the 0 expected at the end proves that the import
    // wrote it.
    tabs.SisxPackageCount = 9;
    ASSERT_TRUE(explorer::ExportPKG(r, {"True", true}, env, c, &tabs));
    // Built directly from the header that was read, this checks that the sizes survived the file
    // format. The session's script is then checked for the same line after the compile.
    const QString block = ExportInfoBlock(r.package.read.header, false, "2.5.1");
    EXPECT_TRUE(block.contains(";[Maximum Install Space: 1000 bytes]"));
    EXPECT_TRUE(block.contains(";[Current Installed Space: 4.0 Kbytes]"));
    // Each line of the block is a comment entry in front of the package's own.
    EXPECT_TRUE(c.SessionScript.startsWith(";{Corvane Version 2.5.1}"));
    EXPECT_TRUE(c.SessionScript.contains(";[Current Installed Space: 4.0 Kbytes]"));
    EXPECT_TRUE(c.SessionScript.contains("a.txt"));
    EXPECT_EQ(c.tree.entry(1).statement, ";{Corvane Version 2.5.1}");
    EXPECT_EQ(c.TargetPlatform, 0);
    EXPECT_FALSE(c.IsStubSis);
    EXPECT_EQ(c.PackageFileCount, 2);
    // A partly installed package still offers both files for extraction, although installFiles is
    // 1. The next test shows the count falling to 0 once every file is installed.
    EXPECT_EQ(c.ExtractableFileCount, 2);
    EXPECT_EQ(c.OpenedSisPath, r.pathRead);
    EXPECT_EQ(c.UndoIndex, 0);
    EXPECT_EQ(c.UndoTop, 0);
    EXPECT_EQ(c.LastUndoOperation, "");
    // Joined, the four texts are empty only if each of them is.
    EXPECT_EQ(c.LastBuilt + c.ProjectName + c.ProjectDescription + c.ProjectOwner, "");
    // The baseline was set to 0 before the compile.
    EXPECT_EQ(baselinesSeen().back(), 0);
    // An old-format package has a single tab holding the session's own script, and its count of
    // Symbian 9 packages is 0.
    EXPECT_EQ(tabs.TabScripts, QStringList{c.SessionScript});
    EXPECT_EQ(tabs.SisxPackageCount, 0);

    // general\exportinfo off: no block, the baseline still reset.
    session::SessionState off = previousSession();
    ASSERT_TRUE(explorer::ExportPKG(r, {"False", true}, env, off));
    // The filled lines of the block start with ";{" or ";[", so the absence of both marks shows
    // that nothing of it was added.
    EXPECT_FALSE(off.SessionScript.contains(";{"));
    EXPECT_FALSE(off.SessionScript.contains(";["));
    EXPECT_EQ(baselinesSeen().back(), 0);
    // A text that is no Boolean builds it.
    session::SessionState odd = previousSession();
    ASSERT_TRUE(explorer::ExportPKG(r, {"maybe", true}, env, odd));
    EXPECT_TRUE(odd.SessionScript.startsWith(";{Corvane Version"));
}

TEST(SessionFromSis, StubAndTruncatedPackages)
{
    const session::SessionEnvironment env = environment();
    // Release 6, every file installed and no installed space: a stub.
    w::Package stub = legacyPackage();
    stub.installFiles = 2;
    stub.installedSpace = 0;
    // The same count with installed space: truncated by the installer.
    w::Package truncated = stub;
    truncated.installedSpace = 10;
    // Release 5 has no space fields and never is a stub.
    w::Package release5 = stub;
    // Copied from the stub, so all files are installed and the installed space is 0 here too. That
    // zero must not turn it into a stub: it gets the truncated text instead.
    release5.release = 5;
    struct Case {
        const char *file;
        w::Package package;
        bool stub;
        const char *line2;
    } cases[] = {
        {"stub.sis", stub, true, ";{Resuidual Stub SIS file}"},
        {"truncated.sis", truncated, false,
         ";{This SIS file was truncated by app installer and use only for application removal}"},
        {"release5.sis", release5, false,
         ";{This SIS file was truncated by app installer and use only for application removal}"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file);
        const explorer::OpenSisResult r = readFile(writeFile(k.file, w::writeLegacySis(k.package)));
        ASSERT_TRUE(r.readable());
        session::SessionState c = previousSession();
        // Starts from the opposite of the expected flag, so an import that leaves it alone fails
        // in both directions.
        c.IsStubSis = !k.stub;
        // Default settings build the block as well, which the check of the script's second line
        // relies on.
        ASSERT_TRUE(explorer::ExportPKG(r, {}, env, c));
        EXPECT_EQ(c.IsStubSis, k.stub);
        // Every file installed: nothing left to extract.
        EXPECT_EQ(c.ExtractableFileCount, 0);
        EXPECT_EQ(c.PackageFileCount, 2);
        // The status line comes directly after the version line. value(1) returns an empty text
        // when there is no second line, so a missing block fails the comparison instead of reading
        // out of range.
        EXPECT_EQ(c.SessionScript.split("\r\n").value(1), k.line2);
        // The maximum space line is enough for a match, so the stub passes although its installed
        // space of 0 has no line.
        EXPECT_EQ(c.SessionScript.contains("Install Space"), k.package.release == 6);
    }
}

TEST(SessionFromSis, SymbianNinePackagesAndTheirTabs)
{
    const session::SessionEnvironment env = environment();
    const explorer::OpenSisResult r = readFile(writeFile("bundle.sis", sisxtest::mainWithAlpha()));
    ASSERT_TRUE(r.readable());

    session::SessionState c = previousSession();
    // previousSession() already holds platform 1, the value expected after this import, so it is
    // set to 0 to make the check mean something.
    c.TargetPlatform = 0;
    c.IsStubSis = true;
    explorer::PackageTabs tabs;
    ASSERT_TRUE(explorer::ExportPKG(r, {"True", true}, env, c, &tabs));
    // No block whatever the setting says, and the baseline is kept.
    EXPECT_EQ(c.TargetPlatform, 1);
    EXPECT_FALSE(c.SessionScript.contains("Corvane Version"));
    // 77 is the previous session's ScriptLengthBaseline, which reaches the compile unchanged.
    // Old-format imports pass 0 instead.
    EXPECT_EQ(baselinesSeen().back(), 77);
    EXPECT_FALSE(c.IsStubSis);
    EXPECT_EQ(c.PackageFileCount, 2);
    EXPECT_EQ(c.ExtractableFileCount, 2);
    EXPECT_EQ(tabs.SisxPackageCount, 2);
    ASSERT_EQ(tabs.TabScripts.size(), 2);
    // The main package comes first and its tab is the session's script itself. The embedded
    // package follows, in the same order as PackageNames, and its script names its own file alone.
    EXPECT_EQ(tabs.TabScripts[0], c.SessionScript);
    EXPECT_TRUE(tabs.TabScripts[1].contains("alpha.txt"));
    EXPECT_FALSE(tabs.TabScripts[1].contains("main.txt"));
    EXPECT_EQ(tabs.PackageNames, (QStringList{"Main", "Alpha"}));

    // Read in the explorer's mode (a hand-over with another first window):
    // the main window got no package tabs.
    const explorer::OpenSisResult e = readFile(r.pathRead, true);
    session::SessionState ce = previousSession();
    // The tabs still hold the two packages of the import above, so a count of 0 and a single
    // script show that old contents are replaced, not added to.
    ASSERT_TRUE(explorer::ExportPKG(e, {"True", false}, env, ce, &tabs));
    EXPECT_EQ(ce.TargetPlatform, 1);
    EXPECT_EQ(tabs.SisxPackageCount, 0);
    EXPECT_EQ(tabs.TabScripts.size(), 1);

    // A package of a controller alone is a stub with nothing to extract.
    ScriptedInteraction ui;
    // The controller is encoded by itself here, without the file data a full package carries.
    const sisx::Controller bare = sw::basicController(0x10000009, "Bare");
    const explorer::OpenSisResult b = readFile(writeFile("bare.sis", sw::encodeController(bare)));
    ASSERT_TRUE(b.readable());
    session::SessionState cb = previousSession();
    // previousSession() has the flag set, so it is cleared first. Otherwise the check below would
    // pass without the import doing anything.
    cb.IsStubSis = false;
    ASSERT_TRUE(explorer::ExportPKG(b, {}, env, cb));
    EXPECT_TRUE(cb.IsStubSis);
    EXPECT_EQ(cb.ExtractableFileCount, 0);
}

TEST(SessionFromSis, DamagedReadImportsOnlyWithAScript)
{
    const session::SessionEnvironment env = environment();
    // A damaged old-format read keeps the rows read so far.
    explorer::OpenSisResult r = readFile(writeFile("whole.sis", w::writeLegacySis(legacyPackage())));
    ASSERT_TRUE(r.readable());
    // The file itself is whole and just the outcome is changed by hand, so the script and the rows
    // stay in place. The import must go by the script it finds, not by the outcome.
    r.package.read.outcome = sis::legacy::ReadOutcome::Damaged;
    session::SessionState c = previousSession();
    ASSERT_TRUE(explorer::ExportPKG(r, {}, env, c));
    EXPECT_TRUE(c.SessionScript.startsWith(";{Corvane Version"));
    EXPECT_TRUE(c.SessionScript.contains("a.txt"));
    // Damaged before any script: nothing.
    r.RebuiltScript.clear();
    session::SessionState none = previousSession();
    // With no script the import answers false and has to leave the session as it was, which the
    // old path in the next line confirms.
    EXPECT_FALSE(explorer::ExportPKG(r, {}, env, none));
    EXPECT_EQ(none.OpenedSisPath, "/old/x.sis");
}

TEST(SessionFromSis, ReadsWithoutAScriptChangeNothing)
{
    ScriptedInteraction ui;
    const session::SessionEnvironment env = environment();
    // One path leads to a file with foreign content, the other to no file at all. Both must end
    // the same way for the session.
    const QString notSis = writeFile("plain.sis", QByteArray(64, 'x'));
    const QString missing = cvtest::testDir() + "/missing.sis";
    for (const QString &path : {notSis, missing}) {
        SCOPED_TRACE(path.toStdString());
        session::SessionState c = previousSession();
        explorer::PackageTabs tabs;
        tabs.SisxPackageCount = 5;
        // The failed read goes straight into the import, which must refuse it before it writes to
        // the session or the tabs. Undo position, path, project name and the tab count of 5 all
        // keep their old values.
        EXPECT_FALSE(explorer::ExportPKG(readFile(path), {}, env, c, &tabs));
        EXPECT_EQ(c.UndoIndex, 4);
        EXPECT_EQ(c.OpenedSisPath, "/old/x.sis");
        EXPECT_EQ(c.ProjectName, "p");
        EXPECT_EQ(tabs.SisxPackageCount, 5);
    }
}

// A Symbian 9 read moved to another extraction folder names its files as a
// read under that folder does (scripts, file table, embedded packages'
// folder), and so do the scripts made from it; a quoted text that only
// begins like the folder, or names another package's folder, stays.
TEST(SessionFromSis, SourcesFollowTheExtractionFolder)
{
    const QString path = writeFile("bundle.sis", sisxtest::mainWithAlpha());
    // Reads the same file under a chosen extraction root, so two results can differ just by that
    // root.
    const auto readUnder = [&path](const QString &root) {
        explorer::ExtractionHost host;
        explorer::OpenSisRequest rq;
        rq.path = path;
        rq.explore = false;
        rq.sisxInput.extPath = root;
        return explorer::OpenSISFile(rq, host);
    };
    explorer::OpenSisResult moved = readUnder("/x/");
    ASSERT_TRUE(moved.readable());
    // Taken before the move, since packageSourceFolder() answers with the new folder afterwards.
    // The old one is needed again for movedSources() below.
    const QString from = explorer::packageSourceFolder(moved);
    EXPECT_EQ(from, "/x/bin/bundle/");
    // The new root is given without a closing slash, yet the result must equal a read under
    // "/program/", so the move has to supply the separator.
    explorer::moveSisxRead(moved, "/program");
    const explorer::OpenSisResult fresh = readUnder("/program/");
    EXPECT_EQ(explorer::packageSourceFolder(moved), "/program/bin/bundle/");
    EXPECT_EQ(moved.RebuiltScript.toStdString(), fresh.RebuiltScript.toStdString());
    EXPECT_EQ(moved.sisx.tabScripts, fresh.sisx.tabScripts);
    EXPECT_EQ(moved.sisx.scriptLines, fresh.sisx.scriptLines);
    EXPECT_EQ(moved.sisx.exploreText, fresh.sisx.exploreText);
    EXPECT_EQ(moved.sisx.embeddedComponentsFolder, fresh.sisx.embeddedComponentsFolder);
    EXPECT_EQ(moved.sisx.extractionRoot, fresh.sisx.extractionRoot);
    // An assertion rather than an expectation, because the loop indexes both tables by the size of
    // the fresh one.
    ASSERT_EQ(moved.sisx.fileTable.size(), fresh.sisx.fileTable.size());
    for (std::size_t i = 0; i < fresh.sisx.fileTable.size(); ++i)
        EXPECT_EQ(moved.sisx.fileTable[i].source, fresh.sisx.fileTable[i].source) << i;

    // The first two sources lie in /x/bin/bundle/ and move, one of them behind an "@" and in a
    // subfolder. "/x/bin/bundle2/" matches up to the closing slash but not with it, and
    // "/y/x/bin/bundle/" has the folder in the middle of the quoted text, not at its start, so
    // both stay.
    const QString script = "\"/x/bin/bundle/main.txt\"-\"!:\\main.txt\"\r\n"
                           "@\"/x/bin/bundle/Embedded Components/Alpha.sis\", (0x10000002)\r\n"
                           "\"/x/bin/bundle2/other.txt\"-\"!:\\other.txt\"\r\n"
                           "\"/y/x/bin/bundle/far.txt\"-\"!:\\far.txt\"\r\n";
    // The comparison covers the whole script, so targets, the embedded package's UID and the line
    // ends must come through unchanged.
    EXPECT_EQ(explorer::movedSources(script, from, explorer::packageSourceFolder(moved)).toStdString(),
              "\"/program/bin/bundle/main.txt\"-\"!:\\main.txt\"\r\n"
              "@\"/program/bin/bundle/Embedded Components/Alpha.sis\", (0x10000002)\r\n"
              "\"/x/bin/bundle2/other.txt\"-\"!:\\other.txt\"\r\n"
              "\"/y/x/bin/bundle/far.txt\"-\"!:\\far.txt\"\r\n");
}
