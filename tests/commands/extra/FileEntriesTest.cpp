// The statement composed for one collected file on both platforms, SIS
// files read by their first bytes, and the batch list's rows.

#include "CompileBack.h"
#include "TestSupport.h"

#include "commands/extra/FileEntries.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace commands;
using cv::compiler::EntryKind;

namespace {

// Checks how one collected file's path becomes a PKG statement, and how paths become rows of the
// batch list. The context made here carries the platform (1 for Symbian 9, 0 for the older
// format), the output name and the UID text; the folders 01000000 and demo in the expected targets
// come from the last two. Statements are compared character for character, and non-empty ones are
// then compiled alone, so the wording and the compiler's reading of it must both hold. The SIS
// tests need real files on disk, because there the content decides.
FileEntryContext context(int platform, const QString &output = "demo.sisx")
{
    return {platform, output, "0x01000000"};
}

// A non-empty statement compiles alone into one node of the kind.
void expectNode(const QString &statement, int platform, EntryKind kind)
{
    // The ASSERT leaves only this helper: a missing node is never dereferenced, and the caller's
    // loop still goes on with its next row.
    const auto node = cvtest::compileAlone(statement, platform, 1);
    ASSERT_TRUE(node) << statement.toStdString();
    EXPECT_EQ(node->kind, kind) << statement.toStdString();
}

// Brings a reader's UID text into the form the statement uses. Upper-casing comes first so that
// "0x" and "0X" are both removed, then zeros fill up to eight digits: "0xabcd" gives "0000ABCD".
QString hexUid(QString uid)
{
    uid = uid.toUpper().remove("0X");
    return uid.rightJustified(8, '0');
}

} // namespace

// None of these files is created, so the targets follow from the names alone. On platform 1 a name
// without an extension goes to \resource\apps, while an extension with no rule of its own, such as
// .bin, goes to the private folder. On platform 0 the fallback is \System\Apps\demo, which also
// takes x.sisx.
TEST(AddFileEntry, RulesOfBothPlatforms)
{
    const QString d = cvtest::testDir() + "/work/";
    struct Row {
        int platform;
        const char *name;
        const char *target; // "" for the show-text form
        EntryKind kind;
    } rows[] = {
        {1, "data.bin", "!:\\private\\01000000\\demo\\data.bin", EntryKind::CopyFile},
        {1, "icons.MBM", "!:\\resource\\apps\\icons.MBM", EntryKind::CopyFile},
        {1, "demo_reg.rsc", "!:\\resource\\apps\\demo_reg.rsc", EntryKind::CopyFile},
        {1, "a.mif", "!:\\resource\\apps\\a.mif", EntryKind::CopyFile},
        {1, "a.aif", "!:\\resource\\apps\\a.aif", EntryKind::CopyFile},
        {1, "readme", "!:\\resource\\apps\\readme", EntryKind::CopyFile},
        {1, "run.EXE", "!:\\sys\\bin\\run.EXE", EntryKind::CopyFile},
        {1, "lib.dll", "!:\\sys\\bin\\lib.dll", EntryKind::CopyFile},
        {1, "readme.txt", "", EntryKind::ShowText},
        {1, "my file (1).dat", "!:\\private\\01000000\\demo\\my file (1).dat", EntryKind::CopyFile},
        {0, "lib.dll", "!:\\System\\Libs\\lib.dll", EntryKind::CopyFile},
        {0, "run.exe", "!:\\System\\Programs\\run.exe", EntryKind::CopyFile},
        {0, "A.class", "!:\\System\\Java\\classes\\A.class", EntryKind::CopyFile},
        {0, "a.jar", "!:\\System\\Java\\ext\\a.jar", EntryKind::CopyFile},
        {0, "readme.txt", "", EntryKind::ShowText},
        {0, "demo.app", "!:\\System\\Apps\\demo\\demo.app", EntryKind::CopyFile},
        {0, "x.sisx", "!:\\System\\Apps\\demo\\x.sisx", EntryKind::CopyFile},
        {0, "demo.rsc", "!:\\System\\Apps\\demo\\demo.rsc", EntryKind::CopyFile},
    };
    for (const Row &r : rows) {
        const QString p = d + r.name;
        const QString s = AddFileEntry(p, context(r.platform));
        // An empty target selects the show-text form. The blank before FT and its absence before
        // FILE are part of the exact text compared.
        const QString expected = *r.target ? "\"" + p + "\"-\"" + r.target + "\",FILE" : "\"" + p + "\"-\"\", FT";
        EXPECT_EQ(s, expected) << r.name;
        expectNode(s, r.platform, r.kind);
    }
}

// The package name runs from the last slash or backslash to the first dot after it:
// "/out/demo.v2.sisx" gives "demo", and the dot in the folder of "/a.b/pkg" does not count.
TEST(AddFileEntry, PackageNameAndUnquotableNames)
{
    struct Row {
        const char *output, *name;
    } rows[] = {
        {"demo.sisx", "demo"},       {"/out/demo.v2.sisx", "demo"}, {"C:\\out\\demo.sisx", "demo"},
        {"nodot", "nodot"},          {"/a.b/pkg", "pkg"},          {"", ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(packageNameOf(r.output), r.name) << r.output;
    // A name that a quoted PKG text cannot hold gives no statement.
    for (const char *bad : {"/w/a\"b.txt", "/w/a\rb.bin", "/w/a\nb.sis"})
        for (int platform : {0, 1})
            EXPECT_EQ(AddFileEntry(bad, context(platform)), "");
}

TEST(AddFileEntry, SisFilesByTheirFirstBytes)
{
    const QString d = cvtest::testDir() + "/sis/";
    QDir().mkpath(d);
    // An encoded controller standing alone, without the header bytes that the next sample starts
    // with; its package UID must still be found.
    const QByteArray stub = sisx::writer::encodeController(sisx::writer::basicPackage(0xA0001234, "App").controller);
    QByteArray nine = QByteArray::fromHex("7A1A2010000000000000000000000000");
    // The UID lies at offset 8, lowest byte first: CD AB 00 20 reads as 2000ABCD. In the same way
    // old.sis, at offset 0, turns 78 56 34 12 into 12345678.
    nine.replace(8, 4, QByteArray::fromHex("CDAB0020"));
    struct Row {
        const char *name;
        QByteArray bytes;
        const char *onOld, *onNine; // UIDs; "" = no statement
    } rows[] = {
        {"old.sis", QByteArray::fromHex("78563412"), "12345678", ""},
        {"nine.sisx", nine, "", "2000ABCD"},
        {"stub.sis", stub, "", "A0001234"},
        {"empty.sis", {}, "", ""},
        {"three.sis", "abc", "", ""},
        {"cut9.sis", QByteArray::fromHex("7A1A20100000"), "", ""},
        {"cutstub.sis", QByteArray::fromHex("0D000000000000000000"), "", ""},
    };
    for (const Row &r : rows) {
        const QString p = d + r.name;
        ASSERT_TRUE(cvtest::writeFile(p, r.bytes));
        for (int platform : {0, 1}) {
            const QString uid = QLatin1String(platform ? r.onNine : r.onOld);
            const QString s = AddFileEntry(p, context(platform));
            // On an older session ".sisx" is an ordinary file.
            if (platform == 0 && p.endsWith(".sisx"))
                continue;
            // The closing blank after the UID belongs to the statement. A null and an empty
            // QString compare equal, so QString() stands for "no statement".
            EXPECT_EQ(s, uid.isEmpty() ? QString() : "@\"" + p + "\",(0x" + uid + ") ") << r.name << platform;
            if (!s.isEmpty())
                expectNode(s, platform, EntryKind::EmbeddedSis);
        }
    }
}

// Takes the expected UID from the project's own readers instead of a table, so a fixture added to
// either folder is covered without a change here.
TEST(AddFileEntry, FixturesGiveTheUidOurReadersRead)
{
    CV_REQUIRE_FIXTURES();
    for (const char *folder : {"sis", "sisx"}) {
        const int platform = QLatin1String(folder) == QLatin1String("sisx") ? 1 : 0;
        const QDir dir(cvtest::fixture(folder));
        for (const QString &n : dir.entryList(QDir::Files, QDir::Name)) {
            if (!n.endsWith(".sis", Qt::CaseInsensitive) || n.startsWith("malformed-"))
                continue;
            const QString p = dir.filePath(n);
            const QString read = platform ? sisx::openSisxFile(p, {}).packageUids.value(0)
                                          : sis::legacy::openLegacySisFile(p, {}).header.SisAppUidText;
            const QString s = AddFileEntry(p, context(platform));
            EXPECT_EQ(s, "@\"" + p + "\",(0x" + hexUid(read) + ") ") << n.toStdString();
            expectNode(s, platform, EntryKind::EmbeddedSis);
            // The same file in a session of the other platform must give no statement.
            EXPECT_EQ(AddFileEntry(p, context(1 - platform)), "") << n.toStdString();
        }
    }
}

// A single path is appended even when it is listed already; with several, those already in the
// list or repeated in the call are skipped, comparing case. The result is false only for the call
// without paths.
TEST(OpenMultiFiles, RowsFromArgumentsAndDialogs)
{
    struct Row {
        const char *label;
        QStringList before, paths, after;
        bool enable;
    } rows[] = {
        {"one path", {}, {"/a/x.sis"}, {"/a/x.sis"}, true},
        {"one path already listed", {"/a/x.sis"}, {"/a/x.sis"}, {"/a/x.sis", "/a/x.sis"}, true},
        {"several, one listed", {"/a/x.sis"}, {"/a/x.sis", "/a/y.sis"}, {"/a/x.sis", "/a/y.sis"}, true},
        {"case counts", {"/a/X.sis"}, {"/a/x.sis", "/a/y.sis"}, {"/a/X.sis", "/a/x.sis", "/a/y.sis"}, true},
        {"twice in one call", {}, {"/a/x.sis", "/a/y.sis", "/a/x.sis"}, {"/a/x.sis", "/a/y.sis"}, true},
        {"nothing", {"/a/x.sis"}, {}, {"/a/x.sis"}, false},
    };
    for (const Row &r : rows) {
        QList<BatchRow> list;
        for (const QString &p : r.before)
            list.append({p, "done"});
        EXPECT_EQ(OpenMultiFiles(list, r.paths), r.enable) << r.label;
        QStringList got;
        for (const BatchRow &b : list)
            got << b.path;
        EXPECT_EQ(got, r.after) << r.label;
        // Rows from before keep their place at the front, so those after them are the new ones; a
        // status other than empty would mean "done" was copied or set too early.
        for (qsizetype i = r.before.size(); i < list.size(); ++i)
            EXPECT_TRUE(list[i].status.isEmpty()) << r.label;
    }
}
