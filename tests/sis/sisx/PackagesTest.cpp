// Embedded packages, script assembly, the package tree, data units,
// shared stored files, executable identity and the end of the read.

#include "SisxTestHelpers.h"

#include "sis/sisx/SisxMainWindowSink.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace sisxtest;

namespace {

// Encodes packages that carry others, reads them back and checks how the reader numbers, names and
// places the parts. bundle() builds the nested package that two of the tests share; contentOf
// follows a row's offset into the encoded file, so the bytes are checked and not just the texts.
// Main is package 0 and the embedded ones are numbered as they end, an inner one before its
// carrier. Names, tabs and scripts follow those numbers, while the file table and the tree have
// orders of their own. RecordingSink stands in for the main window and notes the calls it gets.
QByteArray exeImage(quint32 uid3, int size = 4000)
{
    QByteArray b(size, '\0');
    // A pattern of values from 0 to 63 that repeats every 64 bytes, so the image deflates well.
    // Byte 1 is 7, and byte 10 is 70 & 63 = 6.
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7) & 0x3F);
    const QByteArray u = w::u32(uid3);
    // Overwrites bytes 8 to 11, the place of the third UID, without changing the length. The image
    // must therefore have at least 12 bytes.
    b.replace(8, 4, u);
    return b;
}

// The file's content at a row's offset, inflated when needed.
QByteArray contentOf(const QByteArray &file, const SisxFileRow &row)
{
    bool ok = false;
    const qint64 at = row.offset.toLongLong(&ok, 16);
    // The offset is hexadecimal text. A row without data has an empty one, which fails to convert
    // and gives empty content here, not the bytes at position 0.
    if (!ok)
        return {};
    const QByteArray stored = file.mid(at, qsizetype(row.length));
    if (row.compression != QStringLiteral("1"))
        return stored;
    QByteArray out(qsizetype(row.uncompressedLength), '\0');
    // Goes in as the room in the buffer and comes back as the length written. The buffer has the
    // size the row claims, so a stream that inflates to more fails and gives empty content, and a
    // shorter one leaves zeros at the end that spoil the comparison.
    uLongf len = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(stored.constData()),
                   uLong(stored.size())) != Z_OK)
        return {};
    return out;
}

// Main carrying Alpha (which carries Inner) and then Beta; data units
// 1 (Main), 2 (Alpha), 3 (Inner), 4 (Beta).
w::Package bundle()
{
    w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
    // All four units are made first, because they are filled out of order: Inner's before Alpha's.
    pkg.data.resize(4);
    w::addFile(pkg.controller.install, pkg.data[0], QStringLiteral("!:\\main.txt"), "main file");
    Controller inner = w::basicController(0x10000004, QStringLiteral("Inner"), {2});
    // The index counts from the unit of the carrying package. Alpha has 1 and uses data[1]; Inner
    // has 1 within Alpha and so uses data[2]. Beta is carried by Main again, hence its 3 and
    // data[3].
    inner.dataIndex = 1;
    w::addFile(inner.install, pkg.data[2], QStringLiteral("!:\\inner.txt"), "inner file");
    w::addFile(inner.install, pkg.data[2], QString(), "inner text", 4, 0x400);
    Controller alpha = w::basicController(0x10000002, QStringLiteral("Alpha"));
    alpha.dataIndex = 1;
    w::addFile(alpha.install, pkg.data[1], QStringLiteral("!:\\alpha.txt"), "alpha file");
    // Inner has to be complete at this point, and Alpha before it goes into Main below, since the
    // lists hold copies.
    alpha.install.controllers.push_back(inner);
    Controller beta = w::basicController(0x10000003, QStringLiteral("Beta"));
    beta.dataIndex = 3;
    // Takes the list entry that addFile makes, so that the logo doesn't become a file to install.
    // Its content still lands in Beta's unit, as the first file there.
    InstallBlock scratch;
    FileDescription logo = w::addFile(scratch, pkg.data[3], QString(), "beta logo");
    logo.mime = QStringLiteral("image/png");
    beta.logo = Logo{0, logo};
    w::addFile(beta.install, pkg.data[3], QStringLiteral("!:\\beta.txt"), "beta file");
    pkg.controller.install.controllers = {alpha, beta};
    // The optional file uses Main's own unit, although its block is written behind the embedded
    // packages.
    IfBlock opt;
    opt.condition = w::option(1);
    w::addFile(opt.body, pkg.data[0], QStringLiteral("!:\\opt.txt"), "optional");
    pkg.controller.install.ifs.push_back(opt);
    return pkg;
}

// Turns each call into one string, so a single comparison of lists checks which calls came, in
// what order and with what text. For the embedded package tree only the number of nodes is kept.
class RecordingSink : public SisxMainWindowSink
{
public:
    void clearForRead() override { calls << QStringLiteral("clear"); }
    void showPlatformCaption(const QString &caption) override { calls << QStringLiteral("caption:") + caption; }
    void showPackageInfoTree(const std::pair<QString, QString> &root,
                             const std::vector<std::pair<QString, QString>> &children) override
    {
        QString s = QStringLiteral("info:") + root.first + QLatin1Char('=') + root.second;
        for (const auto &c : children)
            s += QLatin1Char(',') + c.first + QLatin1Char('=') + c.second;
        calls << s;
    }
    void showPackageTabs(const QStringList &captions) override
    {
        calls << QStringLiteral("tabs:") + captions.join(QLatin1Char(','));
    }
    void showEmbeddedPackageTree(const std::vector<SisxPackageNode> &nodes) override
    {
        calls << QStringLiteral("tree:%1").arg(nodes.size());
    }
    QStringList calls;
};

} // namespace

TEST(SisxPackages, EmbeddedPackagesTwoLevelsDeep)
{
    const w::Package pkg = bundle();
    const QByteArray file = w::encodeSisx(pkg);
    const SisxReadResult r = read(file);
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    // Fatal, because the checks below index the scripts and names by package number up to 3.
    ASSERT_EQ(r.sisxPackageCount, 4);

    // Packages numbered as they end: Inner, Alpha, Beta.
    EXPECT_EQ(r.packageNames, (QStringList{QStringLiteral("Main"), QStringLiteral("Inner"), QStringLiteral("Alpha"),
                                           QStringLiteral("Beta")}));
    EXPECT_EQ(r.packageUids, (QStringList{QStringLiteral("10000001"), QStringLiteral("10000004"),
                                          QStringLiteral("10000002"), QStringLiteral("10000003")}));
    EXPECT_EQ(r.tabCaptions, (QStringList{QStringLiteral("Main.sis"), QStringLiteral("Inner.sis"),
                                          QStringLiteral("Alpha.sis"), QStringLiteral("Beta.sis")}));

    QStringList markers;
    for (const QString &l : r.scriptLines) {
        if (l.startsWith(QLatin1String("<<<+++")) || l.startsWith(QLatin1String("+++>>>")))
            markers << l;
    }
    // The number in a marker is the depth and not the package number: Alpha and Beta both have
    // 002, and Inner has 003 inside Alpha's pair.
    EXPECT_EQ(markers, (QStringList{QStringLiteral("<<<+++001"), QStringLiteral("<<<+++002"),
                                    QStringLiteral("<<<+++003"), QStringLiteral("+++>>>003"),
                                    QStringLiteral("+++>>>002"), QStringLiteral("<<<+++002"),
                                    QStringLiteral("+++>>>002"), QStringLiteral("+++>>>001")}));

    const QString at = QStringLiteral("@\"/out/bin/Bundle/Embedded Components/");
    // Within a block the files come first, then the embedded packages, then the condition blocks.
    EXPECT_EQ(body(r, 0), (QStringList{
                              QStringLiteral("\"/out/bin/Bundle/main.txt\"-\"!:\\main.txt\", FF"),
                              at + QStringLiteral("Alpha.sis\", (0x10000002)"),
                              at + QStringLiteral("Beta.sis\", (0x10000003)"),
                              QStringLiteral("If  Option1"),
                              QStringLiteral("\"/out/bin/Bundle/opt.txt\"-\"!:\\opt.txt\", FF"),
                              QStringLiteral("EndIf "),
                          }));
    EXPECT_EQ(body(r, 2), (QStringList{
                              QStringLiteral("\"/out/bin/Bundle/Embedded Components/Alpha/alpha.txt\"-\"!:\\alpha.txt\", FF"),
                              at + QStringLiteral("Inner.sis\", (0x10000004)"),
                          }));
    // Inner's folder lies directly under Embedded Components and not inside Alpha's. The text has
    // no target to take a name from, so it is named by its data unit and its index there: unit 3,
    // file 1 gives 31. Beta's logo, unit 4 and file 0, gives 40.
    EXPECT_EQ(body(r, 1), (QStringList{
                              QStringLiteral("\"/out/bin/Bundle/Embedded Components/Inner/inner.txt\"-\"!:\\inner.txt\", FF"),
                              QStringLiteral("\"/out/bin/Bundle/Embedded Components/Inner/TextFileIndex31.txt\"-\"\", FT, TS"),
                          }));
    EXPECT_TRUE(r.tabScripts[1].endsWith(QLatin1String("FT, TS\r\n  ")));
    EXPECT_EQ(body(r, 3)[0], QStringLiteral("=\"/out/bin/Bundle/Embedded Components/Beta/LogoFileIndex40.png\", "
                                            "\"image/png\",\"\""));
    // Exact bytes of the assembly.
    EXPECT_TRUE(r.tabScripts[0].startsWith(QLatin1String(";Date 7-1-2009\r\n")));
    EXPECT_TRUE(r.tabScripts[0].endsWith(QLatin1String("EndIf \r\n  ")));
    EXPECT_TRUE(r.tabScripts[2].startsWith(QLatin1String("\r\n;Date 7-1-2009\r\n")));
    // No line break follows the embedded-SIS line at the end of a script, only the two blanks.
    // Main ends with a condition block and does have the break.
    EXPECT_TRUE(r.tabScripts[2].endsWith(QLatin1String("Inner.sis\", (0x10000004)  ")));
    // The index in each heading is the package number, so Inner comes before Alpha, which carries
    // it.
    const QString explore = QStringLiteral(";<---Main SIS File PKG--->\r\n\r\n") + r.tabScripts[0] + QStringLiteral("\r\n")
                            + QStringLiteral("\r\n;<---Embedded SIS File Index 1 PKG--->\r\n") + r.tabScripts[1]
                            + QStringLiteral("\r\n") + QStringLiteral("\r\n;<---Embedded SIS File Index 2 PKG--->\r\n")
                            + r.tabScripts[2] + QStringLiteral("\r\n")
                            + QStringLiteral("\r\n;<---Embedded SIS File Index 3 PKG--->\r\n") + r.tabScripts[3]
                            + QStringLiteral("\r\n\r\n");
    EXPECT_EQ(r.exploreText, explore);
    // In this mode the rebuilt script is the text of all packages. The open mode test below gets
    // Main's script alone.
    EXPECT_EQ(r.rebuiltScript, explore);

    // The tree: root, then Beta, Alpha and Inner under Alpha.
    ASSERT_EQ(r.packageTree.size(), 4u);
    // Read the arrays by position: entry 3 is package 1 (Inner), its parent is entry 2 (Alpha),
    // its data is in unit 3, counted from 1, and it lies at depth 3. Packages on one level come
    // last first, so Beta stands before Alpha.
    const int packages[] = {0, 3, 2, 1}, parents[] = {-1, 0, 0, 2}, units[] = {1, 4, 2, 3}, depths[] = {1, 2, 2, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.packageTree[size_t(i)].package, packages[i]) << i;
        EXPECT_EQ(r.packageTree[size_t(i)].parent, parents[i]) << i;
        EXPECT_EQ(r.packageTree[size_t(i)].dataUnit, units[i]) << i;
        EXPECT_EQ(r.packageTree[size_t(i)].depth, depths[i]) << i;
    }
    // The root has the name found in the /out/bin/Bundle paths and not the package name, which is
    // Main.
    EXPECT_EQ(r.packageTree[0].name, QStringLiteral("Bundle"));

    // Every row finds its own bytes in its package's data unit.
    struct Row { const char *extract; const char *unit; const char *content; };
    // Rows follow the walk through the package: Main's file, then Alpha with Inner inside it, then
    // Beta with its logo first, and the file of the condition block last.
    const Row rows[] = {
        {"bin/Bundle/main.txt", "1", "main file"},
        {"bin/Bundle/Embedded Components/Alpha/alpha.txt", "2", "alpha file"},
        {"bin/Bundle/Embedded Components/Inner/inner.txt", "3", "inner file"},
        {"bin/Bundle/Embedded Components/Inner/TextFileIndex31.txt", "3", "inner text"},
        {"bin/Bundle/Embedded Components/Beta/LogoFileIndex40.png", "4", "beta logo"},
        {"bin/Bundle/Embedded Components/Beta/beta.txt", "4", "beta file"},
        {"bin/Bundle/opt.txt", "1", "optional"},
    };
    // Must be fatal: the loop indexes the file table by the length of the expected list.
    ASSERT_EQ(r.fileTable.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const SisxFileRow &row = r.fileTable[i];
        EXPECT_EQ(row.extractPath, QLatin1String(rows[i].extract));
        EXPECT_EQ(row.source, QStringLiteral("/out/") + QLatin1String(rows[i].extract));
        EXPECT_EQ(row.column(SisxFileRow::ControllerId), QLatin1String(rows[i].unit)) << i;
        // Ties the offset to the right unit. An index counted from the wrong package would give
        // another file's bytes or none.
        EXPECT_EQ(contentOf(file, row), QByteArray(rows[i].content)) << i;
    }
    // The text and the logo count as files as well, though they have no target.
    EXPECT_EQ(r.packageFileCount, 7);
    EXPECT_EQ(r.extractableFileCount, 7);
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('|')).toStdString();
}

// Embedded packages whose names are one file name (equal, equal but for
// case, or equal once made safe, at any depth) each get a file and a folder
// of their own: the first keeps its name, each later one gets "_2", "_3"...
// unless another package holds that name of its own. The embedded-SIS
// lines, the file rows and the tab captions name them alike.
TEST(SisxPackages, EmbeddedPackagesOfOneNameGetFilesOfTheirOwn)
{
    w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
    pkg.data.resize(6);
    // dataIndex is what the package stores, counted from its carrier's unit; unit is the resulting
    // place, counted from 1. A/B has index 1 within Runtime, whose own index is 1, so it uses
    // data[2], the third unit. The lambda writes into pkg.data, which must have its full size
    // before the first call.
    const auto embedded = [&](quint32 uid, const QString &name, quint32 dataIndex, int unit) {
        Controller c = w::basicController(uid, name);
        c.dataIndex = dataIndex;
        // The target is the same in all the packages and the content is not, so two packages
        // sharing a folder or swapping their files would show.
        w::addFile(c.install, pkg.data[size_t(unit - 1)], QStringLiteral("!:\\data\\same.txt"),
                   name.toUtf8() + " file");
        return c;
    };
    // Walk order: Runtime, then A/B inside it, then in the IF block
    // runtime, A:B and Runtime_2.
    Controller first = embedded(0x10000002, QStringLiteral("Runtime"), 1, 2);
    first.install.controllers.push_back(embedded(0x10000003, QStringLiteral("A/B"), 1, 3));
    pkg.controller.install.controllers.push_back(first);
    IfBlock block;
    block.condition = w::option(1);
    block.body.controllers = {embedded(0x10000004, QStringLiteral("runtime"), 3, 4),
                              embedded(0x10000005, QStringLiteral("A:B"), 4, 5),
                              embedded(0x10000006, QStringLiteral("Runtime_2"), 5, 6)};
    pkg.controller.install.ifs.push_back(block);
    const QByteArray file = w::encodeSisx(pkg);
    const SisxReadResult r = read(file);
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    ASSERT_EQ(r.sisxPackageCount, 6);

    // Packages numbered as they end: A/B, Runtime, runtime, A:B, Runtime_2.
    EXPECT_EQ(r.packageNames, (QStringList{"Main", "A/B", "Runtime", "runtime", "A:B", "Runtime_2"}));
    // "runtime" equals "Runtime" but for case and needs a number. "_2" is taken, because a later
    // package is itself called Runtime_2, so it becomes runtime_3. A:B turns into A_B, just as A/B
    // does, and gets "_2". Which of two equal names comes first is settled by the walk order noted
    // above.
    EXPECT_EQ(r.packageFileNames, (QStringList{"Main", "A_B", "Runtime", "runtime_3", "A_B_2", "Runtime_2"}));
    EXPECT_EQ(r.tabCaptions,
              (QStringList{"Main.sis", "A_B.sis", "Runtime.sis", "runtime_3.sis", "A_B_2.sis", "Runtime_2.sis"}));
    const QString at = QStringLiteral("@\"/out/bin/Bundle/Embedded Components/");
    // The filter leaves just the embedded-SIS lines. They stand in walk order, while the names
    // above go by package number.
    EXPECT_EQ(body(r, 0).filter(QStringLiteral("@")),
              (QStringList{at + "Runtime.sis\", (0x10000002)", at + "runtime_3.sis\", (0x10000004)",
                           at + "A_B_2.sis\", (0x10000005)", at + "Runtime_2.sis\", (0x10000006)"}));
    EXPECT_EQ(body(r, 2).filter(QStringLiteral("@")), QStringList{at + "A_B.sis\", (0x10000003)"});

    // Each package's file in its own folder, with its own bytes and no mark.
    struct Row { const char *folder; const char *content; };
    const Row rows[] = {{"Runtime", "Runtime file"}, {"A_B", "A/B file"},     {"runtime_3", "runtime file"},
                        {"A_B_2", "A:B file"},      {"Runtime_2", "Runtime_2 file"}};
    ASSERT_EQ(r.fileTable.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const QString path = QStringLiteral("bin/Bundle/Embedded Components/") + QLatin1String(rows[i].folder)
                             + QStringLiteral("/data/same.txt");
        EXPECT_EQ(r.fileTable[i].extractPath.toStdString(), path.toStdString()) << i;
        EXPECT_EQ(contentOf(file, r.fileTable[i]), QByteArray(rows[i].content)) << i;
    }
}

TEST(SisxPackages, OpenModeSetsUpTheMainWindow)
{
    RecordingSink sink;
    const SisxReadResult r = read(bundle(), [&](SisxReadInput &in) {
        in.explore = false;
        in.mainWindow = &sink;
    });
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    // With explore off the script is that of the main package alone, without headings or embedded
    // scripts.
    EXPECT_EQ(r.rebuiltScript, r.tabScripts[0]);
    EXPECT_EQ(r.targetPlatform, 1);
    // The order is part of the check: the clearing has to come first, or it would wipe what the
    // later calls set up.
    EXPECT_EQ(sink.calls, (QStringList{
                              QStringLiteral("clear"),
                              QStringLiteral("tabs:Main.sis,Inner.sis,Alpha.sis,Beta.sis"),
                              QStringLiteral("tree:4"),
                              QStringLiteral("caption:        Series60 3rd Edition"),
                              QStringLiteral("info:package=Package,info=Package Info,name=Package Name,"
                                             "prerequisites=Prerequisites,logo=Vendor / Logo"),
                          }));

    // A file that is not a SIS file sets nothing up.
    RecordingSink none;
    const SisxReadResult bad = read(QByteArray("not a sis file at all"), [&](SisxReadInput &in) {
        in.explore = false;
        in.mainWindow = &none;
    });
    EXPECT_EQ(bad.outcome, SisxOutcome::NotSis);
    // Not even the clearing may happen, so that a wrong file leaves the window as it was.
    EXPECT_TRUE(none.calls.isEmpty());
    ASSERT_EQ(bad.messages.size(), 1u);
    EXPECT_EQ(bad.messages[0].text, QLatin1String(kNotValidSisMessage));
    EXPECT_EQ(bad.messages[0].icon, SisxMessage::Icon::Critical);
    EXPECT_EQ(bad.rebuiltScript, QString());
}

TEST(SisxPackages, SharedStoredFilesAndDescriptionsWithoutData)
{
    w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
    InstallBlock &b = pkg.controller.install;
    // An empty created-file entry whose index collides with a real file
    // (operation 5, as a real package has it).
    FileDescription created;
    created.target = QStringLiteral("!:\\created.txt");
    created.operation = 5;
    // addFile gives one.txt the same index below, so the index alone can't tell whether an entry
    // has data.
    created.fileIndex = 0;
    created.hash.clear();
    b.files.push_back(created);
    FileDescription first = w::addFile(b, pkg.unit(0), QStringLiteral("!:\\one.txt"), "shared content");
    // A second description of the same stored file, to another target.
    FileDescription second = first;
    second.target = QStringLiteral("!:\\copy\\two.txt");
    b.files.push_back(second);
    // Same index, other lengths: not the same file.
    FileDescription odd = first;
    odd.target = QStringLiteral("!:\\odd.txt");
    // One byte more than the stored file has: the entry must not be given data that merely shares
    // its index.
    odd.uncompressedLength += 1;
    b.files.push_back(odd);

    const QByteArray file = w::encodeSisx(pkg);
    const SisxReadResult r = read(file);
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    // The created file stores nothing: a null line, no row.
    ASSERT_EQ(r.fileTable.size(), 3u);
    EXPECT_EQ(contentOf(file, r.fileTable[0]), QByteArray("shared content"));
    // The second row takes over the offset, source name and extract path of the first, so two.txt
    // appears as a target and nowhere else. sharedWith holds the number of the row it shares with.
    EXPECT_EQ(r.fileTable[1].offset, r.fileTable[0].offset);
    EXPECT_EQ(r.fileTable[1].source, r.fileTable[0].source);
    EXPECT_EQ(r.fileTable[1].extractPath, r.fileTable[0].extractPath);
    EXPECT_EQ(r.fileTable[1].sharedWith, 0);
    // The odd entry keeps a row and a source name of its own; the empty offset says that there is
    // nothing to extract.
    EXPECT_EQ(r.fileTable[2].offset, QString());
    EXPECT_EQ(r.fileTable[2].source, QStringLiteral("/out/bin/Bundle/odd.txt"));
    // One stored file is extracted once; a file without data is not counted.
    EXPECT_EQ(r.extractableFileCount, 1);
    EXPECT_EQ(body(r), (QStringList{
                           QStringLiteral("\"\"-\"!:\\created.txt\", FN"),
                           QStringLiteral("\"/out/bin/Bundle/one.txt\"-\"!:\\one.txt\", FF"),
                           QStringLiteral("\"/out/bin/Bundle/one.txt\"-\"!:\\copy\\two.txt\", FF"),
                           QStringLiteral("\"/out/bin/Bundle/odd.txt\"-\"!:\\odd.txt\", FF"),
                       }));
}

TEST(SisxPackages, ExecutableIdentityFromTheFirstBytesOnly)
{
    w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
    InstallBlock &b = pkg.controller.install;
    // Kept as a copy, because the calls below may move the descriptions in the block. It is used
    // again for the second target.
    FileDescription deflated = w::addFile(b, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\a.exe"), exeImage(0xE0001234));
    // Differs in three ways at once: upper case, a blank behind the name and content stored
    // without compression. It must still be known as an executable.
    w::addFile(b, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\B.EXE "), exeImage(0x20001111), 1, 0, false);
    w::addFile(b, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\c.dll"), exeImage(0x20002222));
    // The same stored image under another .exe target. The row shares its data with the first and
    // must show the identity nonetheless.
    FileDescription again = deflated;
    again.target = QStringLiteral("!:\\sys\\bin\\again.exe");
    b.files.push_back(again);
    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.fileTable.size(), 4u);
    EXPECT_EQ(r.fileTable[0].secureId, QStringLiteral("E0001234"));
    EXPECT_EQ(r.fileTable[1].secureId, QStringLiteral("20001111"));
    // The image has a third UID like the others, but the target is a .dll, so the identity stays
    // empty.
    EXPECT_EQ(r.fileTable[2].secureId, QString());
    EXPECT_EQ(r.fileTable[3].secureId, QStringLiteral("E0001234"));
}
