// The file-information lookup over real reads: every readable fixture is
// read by our readers, its rebuilt scripts compiled, and each file node
// looked up as the panel does. A node shows the row of the file its
// statement names.
#include "mainwindow/FileInfo.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "sis/common/ByteSource.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace mainwindow;

namespace {

using cv::compiler::EntryKind;

// Decides which nodes both fixture tests look up. A kind that is not listed falls to the default
// and is passed over silently, so a new kind that names a file has to be added here to be checked.
bool isFileKind(EntryKind k)
{
    switch (k) {
    case EntryKind::ExecuteLangFile: case EntryKind::OpenLangFile: case EntryKind::CopyLangFile:
    case EntryKind::ShowLangText: case EntryKind::ShowText: case EntryKind::ExecuteFile:
    case EntryKind::CopyFile: case EntryKind::OpenFile:
        return true;
    default:
        return false;
    }
}

// Returns what stands between each pair of double quotes, in order and without the quotes. An
// empty pair keeps its place as an empty string: "t.txt"-"" gives t.txt and then an empty text, so
// the last item can still be read as the target.
QStringList quoted(const QString &statement)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("\"([^\"]*)\""));
    for (auto it = re.globalMatch(statement); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// Cuts after the last backslash or slash, whichever comes later. Without either, both searches
// give -1 and the cut starts at 0, so a bare name comes back whole.
QString nameOf(const QString &path)
{
    return path.mid(qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1);
}

// The text is what the lookup is given, as the panel would; the statement serves the test alone,
// to work out which row is the right one independently of the lookup.
struct Node {
    QString text;
    QString statement;
};

// Compiles the script for the given platform (1 for SISX, 0 for the old format) and keeps the file
// nodes in tree order. The tree counts from 1, so the loop runs up to and including count().
std::vector<Node> fileNodes(const QString &script, int platform)
{
    cv::compiler::ScriptCompiler compiler;
    cv::compiler::CompileInput in;
    in.script = script;
    in.TargetPlatform = platform;
    const cv::compiler::CompileResult r = compiler.compile(in);
    std::vector<Node> out;
    for (int i = 1; i <= r.tree.count(); ++i)
        if (isFileKind(r.tree.node(i).kind))
            out.push_back({r.tree.text(i), r.tree.node(i).statement});
    return out;
}

// What the panel must show for a SISX row.
void expectSisxRow(const FileInfoValues &v, const sisx::SisxFileRow &row, const QString &where)
{
    using sisx::SisxFileRow;
    EXPECT_EQ(v.fileName, nameOf(row.source)) << where.toStdString();
    EXPECT_EQ(v.original, QString::number(row.uncompressedLength)) << where.toStdString();
    EXPECT_EQ(v.compressed, QString::number(row.length)) << where.toStdString();
    // One cell for each hash byte, as two capital hex digits. Cells beyond the hash must be empty:
    // a 20-byte SHA-1 fills cells 0 to 19 and leaves 20 to 23 blank.
    for (int h = 0; h < 24; ++h)
        EXPECT_EQ(v.hash[h], h < row.hash.size() ? QString::fromLatin1(row.hash.mid(h, 1).toHex().toUpper()) : QString())
            << where.toStdString();
    // Built in column order, 1 to 20, and compared as a whole vector, so the lookup has to list
    // its ticks in that same order.
    std::vector<CapabilityNode> ticks;
    for (int c = 1; c <= 20; ++c)
        if ((row.capabilities >> SisxFileRow::capabilityBit(c)) & 1u)
            ticks.push_back(capabilityNodeOfColumn(c));
    EXPECT_EQ(v.checks, ticks) << where.toStdString();
}

// Looks up every file node of every package of a SISX read; returns the
// nodes where the first-row rule took another file's row.
QStringList checkSisxRead(const sisx::SisxReadResult &r, const QString &label, int *looked)
{
    QStringList others;
    const PackageTables tables{r.fileTable, {}};
    for (int k = 0; k < r.tabScripts.size(); ++k)
        for (const Node &n : fileNodes(r.tabScripts[k], 1)) {
            const QStringList q = quoted(n.statement);
            if (q.isEmpty())
                continue;
            // The expected row is the first whose entire source equals the first quoted text,
            // ignoring case. Comparing whole paths keeps "file1.txt" from being taken for
            // "sub-file1.txt".
            int named = -1;
            for (std::size_t i = 0; i < r.fileTable.size() && named < 0; ++i)
                if (r.fileTable[i].source.compare(q.first(), Qt::CaseInsensitive) == 0)
                    named = int(i);
            // A statement whose source is not in the table gives nothing to compare with. It is
            // left before the counter goes up, so looked counts only nodes that were really
            // checked.
            if (named < 0)
                continue;
            ++*looked;
            const FileInfoValues v = lookupFileInfo(n.text, 1, tables);
            const QString where = label + QStringLiteral(": ") + n.text;
            EXPECT_TRUE(v.found) << where.toStdString();
            if (!v.found)
                continue;
            // A wrong row is collected, not failed on the spot, so that the caller can report all
            // of them together. Its fields are not compared, as they belong to another file.
            if (v.row != named) {
                others << label + QStringLiteral(": ") + nameOf(q.first()) + QStringLiteral(" shows ")
                              + nameOf(r.fileTable[v.row].source);
                continue;
            }
            expectSisxRow(v, r.fileTable[named], where);
        }
    return others;
}

} // namespace

TEST(FileInfoOverReads, WriterFileWithCapabilitiesOnExecutables)
{
    namespace w = sisx::writer;
    w::Package pkg = w::basicPackage(0xA0001234, QStringLiteral("Caps"));
    QByteArray exe(4000, '\x11');
    // Overwrites four bytes with four, so the size stays 4000. Offset 8 is where a Symbian
    // executable keeps its third UID.
    exe.replace(8, 4, w::u32(0xA0001234));
    // Takes the description by reference and changes it in place, so it has to run before
    // encodeSisx turns the package into bytes.
    const auto withCaps = [](sisx::FileDescription &f, quint32 bits) {
        f.hasCapabilities = true;
        f.capabilities = bits;
    };
    withCaps(w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\caps.exe"), exe),
             (1u << 13) | (1u << 3) | (1u << 19));
    // The low twenty bits, 0 to 19, are all set: one for each capability column, hence the twenty
    // ticks expected below.
    withCaps(w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\helper.exe"), exe),
             0xFFFFFu);
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\data\\readme.txt"), "plain");
    sisx::SisxReadInput in;
    in.bytes = w::encodeSisx(pkg);
    in.filePath = QStringLiteral("/in/Caps.sis");
    in.extPath = QStringLiteral("/out");
    const sisx::SisxReadResult r = sisx::readSisx(in);
    ASSERT_EQ(r.outcome, sisx::SisxOutcome::Read);
    int looked = 0;
    EXPECT_TRUE(checkSisxRead(r, QStringLiteral("Caps.sis"), &looked).isEmpty());
    // All three added files must have been looked up; an empty list of wrong rows would also come
    // from a read in which every node was skipped.
    EXPECT_EQ(looked, 3);

    // The executables' rows: "0x" and the secure ID; every capability.
    const std::vector<Node> nodes = fileNodes(r.tabScripts[0], 1);
    // The nodes follow the order in which the files were added, so index 1 is helper.exe and index
    // 2 is readme.txt.
    ASSERT_EQ(nodes.size(), 3u);
    const FileInfoValues helper = lookupFileInfo(nodes[1].text, 1, {r.fileTable, {}});
    EXPECT_EQ(helper.uid, QStringLiteral("0xA0001234"));
    EXPECT_EQ(helper.checks.size(), 20u);
    EXPECT_EQ(helper.hashAlgorithm, QStringLiteral("SHA-1 algorithm"));
    EXPECT_TRUE(lookupFileInfo(nodes[2].text, 1, {r.fileTable, {}}).uid.isEmpty());
}

TEST(FileInfoOverReads, EveryReadableSisxFixture)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixture(QStringLiteral("sisx")));
    QStringList others;
    int looked = 0, read = 0;
    for (const QString &name : dir.entryList({QStringLiteral("*.sis"), QStringLiteral("*.SIS")}, QDir::Files, QDir::Name)) {
        sisx::SisxReadInput in;
        in.extPath = QStringLiteral("/out");
        const sisx::SisxReadResult r = sisx::openSisxFile(dir.filePath(name), in);
        // A fixture that does not end in Read is left out, not failed. The minimum counts after
        // the loop keep the test from passing when nearly everything is skipped.
        if (r.outcome != sisx::SisxOutcome::Read)
            continue;
        ++read;
        others << checkSisxRead(r, name, &looked);
    }
    EXPECT_GE(read, 5);
    EXPECT_GT(looked, 10);
    // Every entry shows its own file: not one whose name ends its own
    // ("file1.txt" for "sub-file1.txt"), nor a language block's first
    // variant for another variant.
    EXPECT_EQ(others, QStringList()) << others.join(QLatin1Char('\n')).toStdString();
}

TEST(FileInfoOverReads, EveryReadableOldFormatFixture)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixture(QStringLiteral("sis")));
    QStringList others;
    int looked = 0, read = 0;
    for (const QString &name : dir.entryList({QStringLiteral("*.sis"), QStringLiteral("*.SIS")}, QDir::Files, QDir::Name)) {
        auto source = sis::FileByteSource::open(dir.filePath(name));
        ASSERT_TRUE(source) << name.toStdString();
        sis::legacy::ReadOptions options;
        options.SisBaseName = QFileInfo(name).completeBaseName();
        options.outputFolder = QStringLiteral("/out/");
        const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(*source, options);
        if (r.outcome != sis::legacy::ReadOutcome::Read)
            continue;
        ++read;
        const PackageTables tables{{}, r.fileList};
        for (const Node &n : fileNodes(r.RebuiltScript, 0)) {
            const QStringList q = quoted(n.statement);
            // The comparison below needs a source and a target, so a statement with a single
            // quoted text is passed over.
            if (q.size() < 2)
                continue;
            // The row of the file the statement installs: by its target, or
            // for a file without a target by the source's name.
            const QString target = q.last();
            int named = -1;
            for (std::size_t i = 0; i < r.fileList.size() && named < 0; ++i) {
                const sis::legacy::FileListRow &row = r.fileList[i];
                // A row without a source, such as one that only removes a file, is no candidate
                // here, even if its target equals the statement's.
                if (row.original.isEmpty())
                    continue;
                // With a target in the row the whole target decides, and without one only the
                // source's file name does: a row for c:\build\readme.txt with no target fits a
                // statement whose source is any readme.txt.
                if (row.target.isEmpty() ? nameOf(q.first()).compare(nameOf(row.original), Qt::CaseInsensitive) == 0
                                         : row.target.compare(target, Qt::CaseInsensitive) == 0)
                    named = int(i);
            }
            if (named < 0)
                continue;
            ++looked;
            const FileInfoValues v = lookupFileInfo(n.text, 0, tables);
            ASSERT_TRUE(v.found) << name.toStdString() << ": " << n.text.toStdString();
            if (v.row != named) {
                others << name + QStringLiteral(": ") + nameOf(target) + QStringLiteral(" shows row ")
                              + QString::number(v.row + 1);
                continue;
            }
            const sis::legacy::FileListRow &row = r.fileList[named];
            EXPECT_EQ(v.type, row.type);
            EXPECT_EQ(v.fileName, nameOf(row.target.isEmpty() ? row.original : row.target));
            // A row without a ratio shows ".." as its original size. Otherwise the two shown
            // sizes, joined again, must give back the ratio text: 1200 and 800 for "1200 / 800".
            if (row.ratio.isEmpty())
                EXPECT_EQ(v.original, QStringLiteral(".."));
            else
                EXPECT_EQ(v.original + QStringLiteral(" / ") + v.compressed, row.ratio);
        }
    }
    EXPECT_GE(read, 4);
    EXPECT_GT(looked, 10);
    EXPECT_EQ(others, QStringList()) << others.join(QLatin1Char('\n')).toStdString();
}
