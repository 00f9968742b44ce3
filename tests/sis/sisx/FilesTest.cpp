// Logo and install-block file lines and the file table rows they make.

#include "SisxTestHelpers.h"

#include "sis/common/PathSanitizer.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace sisxtest;

namespace {

// The text is 37 bytes long, which is the 0x25 that FileTableRowColumns expects as the
// uncompressed length. A change to the text has to be carried into that literal.
const QByteArray kData("hello world, hello world, hello world");

} // namespace

// Each case builds a package with one file, reads it back and compares the whole script body, so
// an extra or missing line fails as well as a wrong one. The operation picks the kind of line, and
// the option bits pick the words after it.
TEST(SisxFiles, LinesByOperationAndRunOptions)
{
    // A line ending in \r\n stands for two body lines, the file line and an empty one after it. In
    // this table the FR, FM and FT lines carry that ending, while the FF and FN lines stand alone.
    struct Case { quint32 op; quint32 options; const char *target; const char *line; };
    // For operation 2 the bits add up: 0x02 gives RI, 0x04 gives RR, both give RB, 0x10 adds RW
    // and 0x20 adds RS. So 0x16 is 0x10+0x04+0x02 and reads "FR, RB, RW". Bit 0x08 turns the line
    // into FM with the MIME type, and then 0x02 shows no word: 0x1A reads FM, the type, RW. For
    // operation 4, 0 and 0x200 both give TC, and 0x7 gives no word after FT. The text line prints
    // an empty target even when the file has one, which then only names the source.
    const Case cases[] = {
        {1, 0, "!:\\sys\\bin\\app.exe", "\"/out/bin/Bundle/sys/bin/app.exe\"-\"!:\\sys\\bin\\app.exe\", FF"},
        {0, 0, "!:\\a.dat", "\"/out/bin/Bundle/a.dat\"-\"!:\\a.dat\", FF"},
        {3, 0, "!:\\a.dat", "\"/out/bin/Bundle/a.dat\"-\"!:\\a.dat\", FF"},
        {2, 0x02, "!:\\r.exe", "\"/out/bin/Bundle/r.exe\"-\"!:\\r.exe\", FR, RI\r\n"},
        {2, 0x12, "!:\\r.exe", "\"/out/bin/Bundle/r.exe\"-\"!:\\r.exe\", FR, RI, RW\r\n"},
        {2, 0x22, "!:\\r.exe", "\"/out/bin/Bundle/r.exe\"-\"!:\\r.exe\", FR, RI, RS\r\n"},
        {2, 0x14, "!:\\r.exe", "\"/out/bin/Bundle/r.exe\"-\"!:\\r.exe\", FR, RR, RW\r\n"},
        {2, 0x16, "!:\\r.exe", "\"/out/bin/Bundle/r.exe\"-\"!:\\r.exe\", FR, RB, RW\r\n"},
        {2, 0x1A, "!:\\d.doc", "\"/out/bin/Bundle/d.doc\"-\"!:\\d.doc\", FM, \"text/x-doc\", RW\r\n"},
        {2, 0x2A, "!:\\d.doc", "\"/out/bin/Bundle/d.doc\"-\"!:\\d.doc\", FM, \"text/x-doc\", RS\r\n"},
        // Option words outside the classic seven are composed from the bits.
        {2, 0x04, "!:\\r.exe", "\"/out/bin/Bundle/r.exe\"-\"!:\\r.exe\", FR, RR\r\n"},
        {2, 0x06, "!:\\r.exe", "\"/out/bin/Bundle/r.exe\"-\"!:\\r.exe\", FR, RB\r\n"},
        {2, 0x24, "!:\\r.exe", "\"/out/bin/Bundle/r.exe\"-\"!:\\r.exe\", FR, RR, RS\r\n"},
        {2, 0x0A, "!:\\d.doc", "\"/out/bin/Bundle/d.doc\"-\"!:\\d.doc\", FM, \"text/x-doc\"\r\n"},
        {4, 0x400, "", "\"/out/bin/Bundle/TextFileIndex10.txt\"-\"\", FT, TS\r\n"},
        {4, 0x800, "", "\"/out/bin/Bundle/TextFileIndex10.txt\"-\"\", FT, TA\r\n"},
        {4, 0, "", "\"/out/bin/Bundle/TextFileIndex10.txt\"-\"\", FT, TC\r\n"},
        {4, 0x200, "", "\"/out/bin/Bundle/TextFileIndex10.txt\"-\"\", FT, TC\r\n"},
        {4, 0x1000, "", "\"/out/bin/Bundle/TextFileIndex10.txt\"-\"\", FT, TE\r\n"},
        {4, 0x7, "", "\"/out/bin/Bundle/TextFileIndex10.txt\"-\"\", FT\r\n"},
        {4, 0x400, "!:\\readme.txt", "\"/out/bin/Bundle/readme.txt\"-\"\", FT, TS\r\n"},
        {8, 0, "!:\\old.dat", "\"\"-\"!:\\old.dat\", FN"},
    };
    for (const Case &c : cases) {
        // A fresh package for each case keeps an earlier file from changing the next one's name or
        // row count.
        w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
        FileDescription &f = w::addFile(pkg.controller.install, pkg.unit(0), QLatin1String(c.target), kData, c.op,
                                        c.options);
        // The type is set for every case, though only the FM lines may show it. The FR, FF, FT and
        // FN cases thus also check that it is left out.
        f.mime = QStringLiteral("text/x-doc");
        const SisxReadResult r = read(pkg);
        ASSERT_EQ(r.outcome, SisxOutcome::Read);
        const QString expected = QLatin1String(c.line);
        // The split turns the trailing \r\n into a last empty string: "...FR, RI\r\n" becomes two
        // entries, and a line without the ending stays one.
        QStringList want = expected.split(QStringLiteral("\r\n"));
        EXPECT_EQ(body(r), want) << c.op << "/" << c.options;
        // Operation 8 has an empty source in its line and so makes no table row. Every other
        // operation in the table makes exactly one.
        EXPECT_EQ(r.fileTable.size(), c.op == 8 ? 0u : 1u);
    }
}

// One file is read and its row checked column by column, then the row's offset and length are used
// to cut the stored bytes out of the encoded package. A second, raw package covers the values that
// change without compression and without a hash.
TEST(SisxFiles, FileTableRowColumns)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
    FileDescription &f = w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\app.exe"),
                                    kData);
    f.mime = QStringLiteral("x-epoc/x-app");
    f.hasCapabilities = true;
    // Three bits that have a column and one, bit 25, that has none, so the test also sees that an
    // unknown bit does not spill into a neighbouring column.
    f.capabilities = (1u << 0) | (1u << 14) | (1u << 13) | (1u << 25);
    // The encoded bytes are kept, not just the package, because the offset check below cuts the
    // file's data out of them.
    const QByteArray file = w::encodeSisx(pkg);
    const SisxReadResult r = read(file);
    ASSERT_EQ(r.fileTable.size(), 1u);
    const SisxFileRow &row = r.fileTable[0];
    EXPECT_EQ(row.column(SisxFileRow::ControllerId), QStringLiteral("1"));
    EXPECT_EQ(row.column(SisxFileRow::FileDataId), QStringLiteral("0"));
    EXPECT_EQ(row.column(SisxFileRow::Source), QStringLiteral("/out/bin/Bundle/sys/bin/app.exe"));
    EXPECT_EQ(row.column(SisxFileRow::Target), QStringLiteral("!:\\sys\\bin\\app.exe"));
    EXPECT_EQ(row.column(SisxFileRow::ExtractPath), QStringLiteral("bin/Bundle/sys/bin/app.exe"));
    EXPECT_EQ(row.column(SisxFileRow::Mime), QStringLiteral("x-epoc/x-app"));
    EXPECT_EQ(row.column(SisxFileRow::Compression), QStringLiteral("1"));
    // The expected stored length is taken from the helper's own packed form, not from a literal,
    // so it does not depend on what size the compressor reaches.
    const w::FileData stored0{kData, true, {}};
    EXPECT_EQ(row.column(SisxFileRow::CompressByte), hex16(quint64(stored0.stored().size())));
    EXPECT_EQ(row.column(SisxFileRow::UncompressByte), QStringLiteral("0000000000000025"));
    const QByteArray sha = QCryptographicHash::hash(kData, QCryptographicHash::Sha1);
    // There are 24 hash columns and a SHA-1 digest has 20 bytes, one to a column as two upper-case
    // hex digits, so hash21 to hash24 must stay empty. The loop adds to Hash1, which needs the
    // hash columns to stay next to each other and in order.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(row.column(SisxFileRow::Hash1 + i),
                  i < 20 ? QString::fromLatin1(sha.mid(i, 1).toHex().toUpper()) : QString())
            << "hash" << i + 1;
    EXPECT_EQ(row.column(SisxFileRow::HashAlgorithm), QStringLiteral("SHA-1 algorithm"));
    // Bits 0, 13 and 14: TCB, NetworkServices, LocalServices; bit 25 shows nowhere.
    for (int cap = 1; cap <= 20; ++cap)
        EXPECT_EQ(row.column(SisxFileRow::Cap1 + cap - 1),
                  (cap == 20 || cap == 3 || cap == 1) ? QStringLiteral("1") : QString()) << "cap" << cap;
    EXPECT_EQ(row.column(SisxFileRow::Language), QString());
    // The install block's position in the controller, and the data offset.
    EXPECT_FALSE(row.column(SisxFileRow::Byte).isEmpty());
    // toLongLong returns 0 when the text is no number, and 0 could pass for an offset, so the flag
    // is asserted before the value is used.
    bool ok = false;
    const qint64 offset = row.column(SisxFileRow::Offset).toLongLong(&ok, 16);
    ASSERT_TRUE(ok);
    // The offset is hexadecimal text counted from the start of the whole encoded file, and
    // row.length is the stored length, not the 37 bytes of the unpacked text.
    const QByteArray stored = file.mid(offset, int(row.length));
    const w::FileData deflated{kData, true, {}};
    EXPECT_EQ(stored, deflated.stored());
    // The captions pin the column numbers: hash24 is 33 and the 20 capability columns follow it,
    // so cap20 is 53. A column put in before them would shift these.
    EXPECT_EQ(SisxFileRow::caption(0), QStringLiteral("SIS ControllerID"));
    EXPECT_EQ(SisxFileRow::caption(33), QStringLiteral("hash24"));
    EXPECT_EQ(SisxFileRow::caption(53), QStringLiteral("cap20"));
    EXPECT_EQ(SisxFileRow::caption(57), QStringLiteral("SecureID"));

    // A raw file: compression 0 and equal lengths; an empty hash.
    w::Package raw = w::basicPackage(0x00001234, QStringLiteral("App"));
    FileDescription &g = w::addFile(raw.controller.install, raw.unit(0), QStringLiteral("!:\\a.txt"), kData, 1, 0,
                                    false);
    // The algorithm number stays set while the hash is emptied, to show that the algorithm column
    // goes by the hash: without one it is empty too.
    g.hash.clear();
    g.hashAlgorithm = 2;
    const SisxReadResult rr = read(raw);
    ASSERT_EQ(rr.fileTable.size(), 1u);
    EXPECT_EQ(rr.fileTable[0].column(SisxFileRow::Compression), QStringLiteral("0"));
    EXPECT_EQ(rr.fileTable[0].column(SisxFileRow::CompressByte), rr.fileTable[0].column(SisxFileRow::UncompressByte));
    EXPECT_EQ(rr.fileTable[0].column(SisxFileRow::Hash1), QString());
    EXPECT_EQ(rr.fileTable[0].column(SisxFileRow::HashAlgorithm), QString());
}

// The same three files are read under different inputs. Rows and lines come in the order the files
// are added here, which is what the indexes 0, 1 and 2 below rely on.
TEST(SisxFiles, SourcePathsFlatModeAndOutputRoot)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\private\\1234\\data\\x.dat"), kData);
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("data\\y.dat"), kData);
    // Only the local path loses the climbing parts. The target inside the script line must still
    // be printed as the package has it.
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\..\\..\\etc\\passwd"), kData);

    SisxReadResult r = read(pkg);
    EXPECT_EQ(body(r), (QStringList{
                           QStringLiteral("\"/out/bin/Bundle/private/1234/data/x.dat\"-\"!:\\private\\1234\\data\\x.dat\", FF"),
                           // Without a drive no word of the name is cut: the source is
                           // where the extraction writes the file.
                           QStringLiteral("\"/out/bin/Bundle/data/y.dat\"-\"data\\y.dat\", FF"),
                           // Climbing parts never leave the extraction folder.
                           QStringLiteral("\"/out/bin/Bundle/etc/passwd\"-\"!:\\..\\..\\etc\\passwd\", FF"),
                       }));
    // The extract path is the source without its root: "/out/bin/Bundle/data/y.dat" gives
    // "bin/Bundle/data/y.dat".
    EXPECT_EQ(r.fileTable[1].extractPath, QStringLiteral("bin/Bundle/data/y.dat"));
    EXPECT_EQ(r.fileTable[2].extractPath, QStringLiteral("bin/Bundle/etc/passwd"));

    // Flat mode keeps only the file name in the PKG source, while the
    // extract path keeps the folders.
    r = read(pkg, [](SisxReadInput &in) { in.extractAllToOne = true; });
    EXPECT_EQ(body(r)[0], QStringLiteral("\"/out/bin/Bundle/x.dat\"-\"!:\\private\\1234\\data\\x.dat\", FF"));
    EXPECT_EQ(r.fileTable[0].extractPath, QStringLiteral("bin/Bundle/private/1234/data/x.dat"));

    // An empty extraction path falls back to the output root, or to the
    // file's own folder; never to the system's /bin.
    r = read(pkg, [](SisxReadInput &in) {
        // With the extraction path emptied, "/out" is gone from the source and outputRoot takes
        // its place in front of "bin/Bundle".
        in.extPath.clear();
        in.outputRoot = QStringLiteral("/home/u/extract");
    });
    EXPECT_EQ(r.fileTable[0].source, QStringLiteral("/home/u/extract/bin/Bundle/private/1234/data/x.dat"));
    r = read(pkg, [](SisxReadInput &in) { in.extPath.clear(); });
    EXPECT_EQ(r.fileTable[0].source, QStringLiteral("/in/bin/Bundle/private/1234/data/x.dat"));
    // The folder for embedded components follows the same fallback root as the sources, and it
    // ends with a slash.
    EXPECT_EQ(r.embeddedComponentsFolder, QStringLiteral("/in/bin/Bundle/Embedded Components/"));
}

// A target's local path is the shared sanitiser's, whatever odd part or
// character the name holds and wherever it stands in it, in names short
// and long: most names are taken as they are with their separators
// turned, and that quick way must see everything the sanitiser would
// change, in a name's last few characters too.
TEST(SisxFiles, LocalPathsAreTheSanitisersWhereverTheOddPartStands)
{
    // The lengths are 24, 2, 9 and 78 characters, so the odd part falls at many distances from
    // both ends of the name.
    const QString names[] = {
        QStringLiteral("abcdefghijklmnopqrstuvwx"), QStringLiteral("ab"), QStringLiteral("abcdefghi"),
        QStringLiteral("abcdefghijklmnopqrstuvwxyz").repeated(3),
    };
    // U+805C has 0x5C, the backslash, as its low byte. A check that looked at only one byte of a
    // character would take it for a separator. 0xE9 is a plain letter outside ASCII.
    const QString odd[] = {
        QStringLiteral("\\..\\"), QStringLiteral("\\.\\"), QStringLiteral("\\\\"), QStringLiteral(":"),
        QStringLiteral("/"), QStringLiteral("\x01"), QStringLiteral("\x7F"), QStringLiteral("\\"),
        QString(QChar(0xE9)), QString(QChar(0x805C)), QStringLiteral("."),
    };
    for (const QString &name : names) {
        for (const QString &o : odd) {
            // The bound includes the name's size, so the part is also put after the last
            // character: "ab" with ":" gives ":ab", "a:b" and "ab:". Over all names and parts this
            // comes to 1287 packages, so a longer list costs time quickly.
            for (qsizetype at = 0; at <= name.size(); ++at) {
                const QString rel = name.left(at) + o + name.mid(at);
                w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
                w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\") + rel, kData);
                const SisxReadResult r = read(pkg);
                ASSERT_EQ(r.fileTable.size(), 1u);
                // The expected path comes from the sanitiser itself, given the name without its
                // drive. The test therefore proves that the two agree and says nothing about what
                // the sanitiser's rules ought to be.
                const QString expected = QStringLiteral("bin/Bundle/") + sis::sanitizeRelativePath(rel);
                EXPECT_EQ(r.fileTable[0].extractPath, expected) << rel.toStdString();
                EXPECT_EQ(r.fileTable[0].source, QStringLiteral("/out/") + expected) << rel.toStdString();
            }
        }
    }
}

// The logo's extension comes from its MIME type, and its name is made up when it has no target.
// The loop covers the types, and the last part covers a logo with a target but no data.
TEST(SisxFiles, LogoLineAndRow)
{
    struct Case { const char *mime; const char *ext; };
    // The type is matched without regard to case, so "IMAGE/GIF" gives .gif, though the script
    // line prints it as it was written. A type outside the known ones gives .bmp, and that
    // includes "image/jpe", which is close to a known one but not equal.
    const Case cases[] = {
        {"image/gif", ".gif"}, {"image/png", ".png"}, {"image/jpeg", ".jpeg"}, {"image/jpg", ".jpg"},
        {"image/vnd.wap.wbmp", ".wbmp"}, {"image/bmp", ".bmp"}, {"image/x-mbm", ".mbm"},
        {"IMAGE/GIF", ".gif"}, {"image/tiff", ".bmp"}, {"image/jpe", ".bmp"},
    };
    for (const Case &c : cases) {
        w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
        // addFile needs an install block to write to. The scratch block takes that entry and is
        // then dropped, so the package gets the data and the description but no install line
        // besides the logo's.
        InstallBlock scratch;
        FileDescription f = w::addFile(scratch, pkg.unit(0), QString(), kData);
        f.mime = QLatin1String(c.mime);
        pkg.controller.logo = Logo{0, f};
        // The property is there to fix the order: the property line, an empty line, then the logo
        // line.
        pkg.controller.properties = {{1, 2}};
        const SisxReadResult r = read(pkg);
        ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
        const QString name = QStringLiteral("LogoFileIndex10") + QLatin1String(c.ext);
        EXPECT_EQ(body(r), (QStringList{QStringLiteral("+(1=2)"), QString(),
                                        QStringLiteral("=\"/out/bin/Bundle/") + name + QStringLiteral("\", \"")
                                            + QLatin1String(c.mime) + QStringLiteral("\",\"\"")}))
            << c.mime;
        ASSERT_EQ(r.fileTable.size(), 1u);
        // The row's target is a backslash and the made-up name, while the script line shows an
        // empty target for the same logo.
        EXPECT_EQ(r.fileTable[0].target, QStringLiteral("\\") + name);
        EXPECT_EQ(r.fileTable[0].source, QStringLiteral("/out/bin/Bundle/") + name);
        EXPECT_EQ(r.fileTable[0].extractPath, QStringLiteral("bin/Bundle/") + name);
        EXPECT_FALSE(r.fileTable[0].offset.isEmpty());
    }

    // A logo without data (operation 8) gets its line but no row; the logo
    // of a package with a target keeps the target in the name.
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
    InstallBlock scratch;
    FileDescription f = w::addFile(scratch, pkg.unit(0), QStringLiteral("!:\\res\\logo.gif"), kData);
    f.mime = QStringLiteral("image/gif");
    // The operation is changed after the data was added, so it is the operation and not a lack of
    // bytes in the package that keeps the row away.
    f.operation = 8;
    pkg.controller.logo = Logo{0, f};
    SisxReadResult r = read(pkg);
    // The whole target becomes folders, its file name included, and the made-up name goes below
    // it: res/logo.gif/LogoFileIndex10.gif.
    EXPECT_EQ(body(r), QStringList{QStringLiteral(
                           "=\"/out/bin/Bundle/res/logo.gif/LogoFileIndex10.gif\", \"image/gif\",\"!:\\res\\logo.gif\"")});
    EXPECT_TRUE(r.fileTable.empty());
}

// Files of one target, by every naming style, with the folders kept and
// flat: language variants, the builds of a condition block and an embedded
// package's file never share a source or an extraction path. The first
// keeps its name; names that meet nothing stay as they are; every line
// names its own row's source.
TEST(SisxFiles, VariantsOfOneTargetGetNamesOfTheirOwn)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2});
    // The main package's files use data unit 0 and the embedded package's file uses unit 1, which
    // is why sub.dataIndex is set to 1 below.
    pkg.data.resize(2);
    InstallBlock &b = pkg.controller.install;
    w::addFile(b, pkg.data[0], QStringLiteral("!:\\data\\readme.txt"), "main readme");
    // The block's own body holds the file for language 1 and its first else-if the file for
    // language 2. Both are filled before the block is pushed into the package.
    IfBlock lang = w::languageBlock({1, 2});
    w::addFile(lang.body, pkg.data[0], QStringLiteral("!:\\data\\lang.txt"), "english");
    w::addFile(lang.elseIfs[0].body, pkg.data[0], QStringLiteral("!:\\data\\lang.txt"), "french!");
    b.ifs.push_back(lang);
    IfBlock builds;
    builds.condition = w::option(1);
    w::addFile(builds.body, pkg.data[0], QStringLiteral("!:\\sys\\bin\\app.dll"), "build one");
    ElseIfBranch other;
    other.condition = w::option(2);
    // The second build's target differs from the first only in case and must still count as the
    // same name. It becomes APP_2.DLL, with its own case kept and the number put before the
    // extension.
    w::addFile(other.body, pkg.data[0], QStringLiteral("!:\\sys\\bin\\APP.DLL"), "build two");
    builds.elseIfs.push_back(other);
    b.ifs.push_back(builds);
    Controller sub = w::basicController(0x00005678, QStringLiteral("Sub"));
    sub.dataIndex = 1;
    w::addFile(sub.install, pkg.data[1], QStringLiteral("!:\\data\\readme.txt"), "sub readme");
    b.controllers.push_back(sub);

    // The names are listed in table order. The styles change only the language suffix: style 1
    // gives _01 and _02, style 2 _EN and _FR, style 3 the language's name, and style 0 leaves the
    // first variant bare. Clashes that are not between languages get _2 in every style. The
    // embedded readme.txt clashes only in flat mode, since otherwise its folder differs.
    struct Case { int style; bool flat; QStringList names; };
    const Case cases[] = {
        {0, false, {"readme.txt", "readme.txt", "lang.txt", "lang_02.txt", "app.dll", "APP_2.DLL"}},
        {0, true, {"readme.txt", "readme_2.txt", "lang.txt", "lang_02.txt", "app.dll", "APP_2.DLL"}},
        {1, false, {"readme.txt", "readme.txt", "lang_01.txt", "lang_02.txt", "app.dll", "APP_2.DLL"}},
        {2, true, {"readme.txt", "readme_2.txt", "lang_EN.txt", "lang_FR.txt", "app.dll", "APP_2.DLL"}},
        {3, false, {"readme.txt", "readme.txt", "lang_British English.txt", "lang_French.txt", "app.dll", "APP_2.DLL"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << (c.flat ? " flat" : ""));
        const SisxReadResult r = read(pkg, [&](SisxReadInput &in) {
            in.sourceNameStyle = c.style;
            in.extractAllToOne = c.flat;
        });
        ASSERT_EQ(r.outcome, SisxOutcome::Read);
        ASSERT_EQ(r.fileTable.size(), 6u);
        QStringList names, sources, extracts;
        for (const SisxFileRow &row : r.fileTable) {
            names << row.extractPath.section(QLatin1Char('/'), -1);
            EXPECT_EQ(row.source.section(QLatin1Char('/'), -1), names.last());
            // Lower case is used for the comparison because two paths that differ only in case
            // count as one here.
            sources << row.source.toLower();
            // In flat mode the row's extract path still has its folders, so the file name alone
            // has to be unique there.
            extracts << (c.flat ? names.last() : row.extractPath).toLower();
        }
        // Table order: the main package's plain file, its embedded package's
        // file, then the blocks.
        EXPECT_EQ(names, (QStringList{c.names[0], c.names[1], c.names[2], c.names[3], c.names[4], c.names[5]}));
        // removeDuplicates returns how many entries it took out, so 0 means that all six were
        // different.
        EXPECT_EQ(sources.removeDuplicates(), 0) << sources.join(' ').toStdString();
        EXPECT_EQ(extracts.removeDuplicates(), 0) << extracts.join(' ').toStdString();
        // The scripts' sources (the file names alone in flat mode) differ
        // too, and each row's name is the source of one line of its package.
        QStringList lineSources[2];
        for (int package = 0; package < 2; ++package) {
            for (const QString &l : lines(r, package)) {
                // File lines start with a quote. Those starting with two quotes have an empty
                // source and are passed over. Section 1 between quotes is the source, as section 0
                // is the empty text before the first quote.
                if (l.startsWith(QLatin1Char('"')) && !l.startsWith(QLatin1String("\"\"")))
                    lineSources[package] << l.section(QLatin1Char('"'), 1, 1);
            }
        }
        EXPECT_EQ((lineSources[0] + lineSources[1]).size(), 6);
        // The list is joined, lowered and split again to change the case of every entry at once.
        // This works as long as no source holds the joining bar.
        EXPECT_EQ(QStringList((lineSources[0] + lineSources[1]).join('|').toLower().split('|')).removeDuplicates(), 0);
        for (int i = 0; i < 6; ++i) {
            // Entry 1 is the embedded package's file, so it is looked up in package 1 and the
            // others in package 0. The leading slash and the end anchor make the whole file name
            // match, and the escape keeps its dot from matching any character.
            const QStringList named = lineSources[i == 1 ? 1 : 0].filter(QRegularExpression(
                QStringLiteral("/") + QRegularExpression::escape(names[i]) + QStringLiteral("$")));
            EXPECT_EQ(named.size(), 1) << names[i].toStdString();
        }
        // The closing quote ties the match to the end of a quoted path. The target keeps APP.DLL,
        // so the new name shows once, in the source, both in the script and in the explore text.
        EXPECT_EQ(r.scriptLines.join('\n').count(QStringLiteral("_2.DLL\"")), 1);
        EXPECT_EQ(r.exploreText.count(QStringLiteral("_2.DLL\"")), 1);
    }
}

// Names that differ only in case meet, ASCII or not, including a letter
// whose folding is ASCII (the Kelvin sign folds to "k"); names that merely
// look alike do not.
TEST(SisxFiles, NamesThatDifferOnlyInCaseMeetWhateverTheirLetters)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
    InstallBlock &b = pkg.controller.install;
    // The targets come in pairs: two that must meet, two that must meet, and two that must not.
    // "@" is 0x40 and "`" is 0x60, the same 0x20 apart as "A" and "a", so a folding that just sets
    // that bit would wrongly join them.
    const QStringList targets{QStringLiteral("!:\\data\\\u00dcber.txt"), QStringLiteral("!:\\data\\\u00fcber.txt"),
                              QStringLiteral("!:\\data\\k.txt"), QStringLiteral("!:\\data\\\u212a.txt"),
                              QStringLiteral("!:\\data\\a@.txt"), QStringLiteral("!:\\data\\a`.txt")};
    // The content grows by one character for each file, from "0" to "000000", so no two files have
    // the same bytes.
    QByteArray content("0");
    for (const QString &t : targets) {
        w::addFile(b, pkg.unit(0), t, content);
        content += '0';
    }
    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    ASSERT_EQ(r.fileTable.size(), 6u);
    QStringList names;
    for (const SisxFileRow &row : r.fileTable)
        names << row.extractPath.section(QLatin1Char('/'), -1);
    // In each pair that meets, the later file gets _2 and keeps its own letter: the Kelvin sign is
    // not replaced by the "k" it folds to.
    EXPECT_EQ(names, (QStringList{QStringLiteral("\u00dcber.txt"), QStringLiteral("\u00fcber_2.txt"),
                                  QStringLiteral("k.txt"), QStringLiteral("\u212a_2.txt"), QStringLiteral("a@.txt"),
                                  QStringLiteral("a`.txt")}));
}

// A real empty file (the SHA-1 of empty data) has its data slot and its
// row, and is counted for extraction.
TEST(SisxFiles, EmptyFileHasItsDataSlot)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
    // The last argument stores the file raw, so its stored data is empty as well.
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\data\\settings.dic"), QByteArray(), 1, 0, false);
    // A file with content follows the empty one, to show that the empty slot does not cost the
    // next file its place.
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\data\\full.txt"), kData);
    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    EXPECT_EQ(body(r)[0], QStringLiteral("\"/out/bin/Bundle/data/settings.dic\"-\"!:\\data\\settings.dic\", FF"));
    ASSERT_EQ(r.fileTable.size(), 2u);
    // The digest of no data is still a full 20 bytes, which sets an empty file apart from one
    // whose hash field is empty.
    EXPECT_EQ(r.fileTable[0].hash, QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1));
    EXPECT_FALSE(r.fileTable[0].offset.isEmpty()) << "an empty file has its place in the data";
    EXPECT_EQ(r.fileTable[0].uncompressedLength, 0u);
    EXPECT_FALSE(r.fileTable[1].offset.isEmpty());
    EXPECT_EQ(r.extractableFileCount, 2);
}
