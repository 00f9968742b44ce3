// The reader against real old-format files: every value it shows must match
// the bytes, read here independently, and the Y-Browser package must rebuild
// into the script it was made from.

#include "LegacySisTestUtil.h"

#include "TestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace sis::legacy;
using namespace sislegacytest;

namespace {

// Builds the number from the highest byte down, so the bytes 12 3A 00 10 read with width 4 give
// 0x10003A12. The width must not exceed 4, and the last byte must lie inside b.
quint32 le(const QByteArray &b, qint64 pos, int width)
{
    quint32 v = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be widened as a negative
    // number and set the higher bits of v.
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b.at(pos + i));
    return v;
}

QStringList sisFixtures()
{
    QStringList out;
    const QDir dir(cvtest::fixture(QStringLiteral("sis")));
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (name.endsWith(QStringLiteral(".sis"), Qt::CaseInsensitive))
            out << dir.filePath(name);
    }
    return out;
}

// The fixtures' own names give the base name.
ReadOptions fixtureOptions(bool extractPathSources)
{
    ReadOptions o = options(extractPathSources);
    o.SisBaseName.clear();
    return o;
}

} // namespace

TEST(LegacyFixtures, EveryFileMatchesItsBytes)
{
    CV_REQUIRE_FIXTURES();
    const QStringList files = sisFixtures();
    // The exact count makes a missing fixture fail here, where an empty list would let the loop
    // pass with nothing checked. Adding a .sis fixture means raising it.
    ASSERT_EQ(files.size(), 6);
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray b = cvtest::readFile(path);
        const LegacySisRead r = openLegacySisFile(path, fixtureOptions(false));
        ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.damageReason.toStdString();
        const LegacyHeader &h = r.header;
        // The UID at byte 4 tells the two layouts apart. The walk below uses it to decide how long
        // a file record is and whether it holds uncompressed lengths.
        const bool r6 = le(b, 4, 4) == 0x10003A12;
        EXPECT_EQ(h.release6, r6);
        EXPECT_FALSE(r.unknownVersion);
        // The fourth UID is the checksum the writer computes the same way.
        EXPECT_EQ(w::uidChecksum(b.left(12)), le(b, 12, 4));

        EXPECT_EQ(h.SisAppUidText, QStringLiteral("0x") + QStringLiteral("%1").arg(le(b, 0, 4), 8, 16, QLatin1Char('0')).toUpper());
        const quint32 n = le(b, 18, 2);
        EXPECT_EQ(h.SisLanguageCount, n);
        EXPECT_EQ(h.PackageFileCount, le(b, 20, 2));
        EXPECT_EQ(h.SisRequisiteCount, le(b, 22, 2));
        EXPECT_EQ(h.SisMajorVersionText, QString::number(le(b, 40, 2)));
        EXPECT_EQ(h.SisMinorVersionText, QString::number(le(b, 42, 2)));
        EXPECT_EQ(h.SisVariantText, QString::number(le(b, 44, 4)));
        EXPECT_EQ(h.optionsWord, le(b, 36, 2));
        EXPECT_EQ(h.unicodeNames, (le(b, 36, 2) & 1) != 0);
        // Option bit 8 turns compression off, and a release 5 file counts as uncompressed whatever
        // that bit holds.
        EXPECT_EQ(r.blocksCompressed, r6 && (le(b, 36, 2) & 8) == 0);
        EXPECT_FALSE(r.IsStubSis);

        // Languages, last stored first.
        ASSERT_EQ(r.SisLanguageTable.size(), n);
        // Language numbers take 2 bytes. With five languages, row 0 is read 2 * 4 = 8 bytes into
        // the table, at the last stored entry.
        for (quint32 i = 0; i < n; ++i)
            EXPECT_EQ(r.SisLanguageTable[i].number, le(b, le(b, 48, 4) + 2 * (n - 1 - i), 2));

        // Component names, same order; 8-bit unless the Unicode option is set.
        const quint32 names = le(b, 64, 4);
        for (quint32 i = 0; i < n; ++i) {
            // The table holds n lengths and then n positions, so a name's position lies 4 * n
            // bytes after its length.
            const quint32 len = le(b, names + 4 * i, 4), pos = le(b, names + 4 * n + 4 * i, 4);
            const QByteArray raw = b.mid(pos, len);
            // The length counts bytes but fromUtf16 wants 16-bit units, hence the halving.
            const QString expected = h.unicodeNames
                ? QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2)
                : QString::fromLatin1(raw);
            EXPECT_EQ(r.SisComponentNames.value(int(n - 1 - i)), expected);
        }
        EXPECT_EQ(r.SisRequisiteLines.size(), int(h.SisRequisiteCount));

        // File records, walked here with the real layout.
        qint64 c = le(b, 52, 4);
        // Two counters are needed because a language-dependent record has one row in the file list
        // but n stored blocks.
        std::size_t fileRow = 0, block = 0;
        for (quint32 rec = 0; rec < h.PackageFileCount; ++rec) {
            const quint32 type = le(b, c, 4);
            // These two types carry nothing beyond their type word.
            if (type == 5 || type == 6) {
                c += 4;
            } else if (type == 3 || type == 4) {
                // The word after the type gives the size of what follows, so the walk can step
                // over it without decoding it.
                c += 8 + le(b, c + 4, 4);
            } else if (type == 2) {
                // An option list takes 8 bytes for each language of each option, plus 16 at the
                // end. Three options in two languages make 8 + 48 + 16 = 72 bytes.
                c += 8 + 8 * n * le(b, c + 4, 4) + 16;
            } else {
                // The walk has to stop at an unknown type, since without its length the next
                // record cannot be found.
                ASSERT_LE(type, 1u);
                const quint32 blocks = type == 0 ? 1 : n;
                ASSERT_LT(fileRow, r.fileList.size());
                const FileListRow &row = r.fileList[fileRow++];
                EXPECT_EQ(row.recordType, type);
                EXPECT_EQ(row.kind, le(b, c + 4, 4));
                EXPECT_EQ(row.details, le(b, c + 8, 4));
                // The record holds parallel arrays from byte 28: stored lengths, offsets and, in
                // release 6, uncompressed lengths. With five blocks they start at 28, 48 and 68.
                for (quint32 i = 0; i < blocks; ++i) {
                    ASSERT_LT(block, r.storedBlocks.size());
                    const StoredBlockRow &sb = r.storedBlocks[block++];
                    EXPECT_EQ(sb.compress, le(b, c + 28 + 4 * i, 4));
                    EXPECT_EQ(sb.offset, le(b, c + 28 + 4 * blocks + 4 * i, 4));
                    EXPECT_EQ(sb.uncompress, r6 ? le(b, c + 28 + 8 * blocks + 4 * i, 4) : sb.compress);
                    // fileRow was already moved on above, so the index counts from 1.
                    EXPECT_EQ(sb.index, int(fileRow));
                    EXPECT_FALSE(sb.outsideFile);
                    EXPECT_TRUE(sb.name.startsWith(QStringLiteral("/out/bin/") + r.SisBaseName + QLatin1Char('/')));
                }
                // A single block gives 28 + 12 + 8 = 48 bytes in release 6 and 28 + 8 = 36 in
                // release 5.
                c += 28 + (r6 ? 12 * blocks + 8 : 8 * blocks);
            }
        }
        // The checks inside the loop catch missing rows; these two catch surplus ones.
        EXPECT_EQ(fileRow, r.fileList.size());
        EXPECT_EQ(block, r.storedBlocks.size());
        // The record area ends where the next block begins.
        EXPECT_EQ(r.recordAreaEnd, c);
        // The requisites or the names follow the records, whichever is stored first. A wrong
        // record size in the walk would show up here.
        EXPECT_EQ(c, qint64(std::min(le(b, 56, 4), le(b, 64, 4))));
    }
}

TEST(LegacyFixtures, KnownValuesOfTheReleaseFivePackages)
{
    CV_REQUIRE_FIXTURES();
    LegacySisRead r = openLegacySisFile(cvtest::fixture(QStringLiteral("sis/er5-IMAP4.SIS")), fixtureOptions(false));
    ASSERT_EQ(r.outcome, ReadOutcome::Read);
    QStringList l = lines(r.RebuiltScript);
    EXPECT_EQ(l.value(0), QStringLiteral("&EN, FR, GE, SP, AM"));
    EXPECT_EQ(l.value(1), QStringLiteral("#{\"IMAP4 Support\", \"IMAP4 Support\", \"IMAP4 Support\", \"IMAP4 Support\", "
                                         "\"IMAP4 Support\"}, (0x10001025), 2, 0, 0, TYPE=SISAPP"));
    EXPECT_EQ(l.value(2), QStringLiteral("(0x10000523), 2, 0, 0, {\"EPOC Messaging\", \"EPOC Email\", \"EPOC Messaging\", "
                                         "\"EPOC Email\", \"EPOC Messaging\"}"));
    EXPECT_EQ(r.fileList.size(), 13u);
    // Five languages with one block each make this four language-dependent records.
    EXPECT_EQ(r.LanguageBlockCount, 20);
    // The script lists the records last first, so its last line comes from the first stored
    // record.
    EXPECT_EQ(l.last(), QStringLiteral("\"\\epoc32\\release\\marm\\rel\\InstIMAP.exe\"-\"!:\\System\\Programs\\InstIMAP.exe\", FILERUN, RUNINSTALL"));

    r = openLegacySisFile(cvtest::fixture(QStringLiteral("sis/er5-netbook-WEB.SIS")), fixtureOptions(true));
    ASSERT_EQ(r.outcome, ReadOutcome::Read);
    EXPECT_EQ(r.SisRemoveFileCount, 3);
    EXPECT_EQ(r.ExtractableFileCount, 12);
    // The removal records' empty blocks sit exactly at the end of the file.
    EXPECT_EQ(r.storedBlocks.back().offset, quint32(r.FileLength));
    EXPECT_EQ(r.storedBlocks.back().length, 0u);
    EXPECT_FALSE(r.storedBlocks.back().outsideFile);

    r = openLegacySisFile(cvtest::fixture(QStringLiteral("sis/er5-PsiROMx.SIS")), fixtureOptions(true));
    // The body rows keep the stored order, so this is the last record in the file.
    EXPECT_EQ(r.scriptBodyRows.last(), QStringLiteral("\"/out/bin/er5-PsiROMx/PsiROMx/distrib/license.txt\"-\"\",FILETEXT, TEXTABORT"));
    EXPECT_EQ(r.SisTextFileCount, 1);
    // Its text source has no drive part, so no word of it is cut.
    bool found = false;
    for (const StoredBlockRow &b : r.storedBlocks)
        found = found || b.name == QStringLiteral("/out/bin/er5-PsiROMx/PsiROMx/distrib/license.txt");
    EXPECT_TRUE(found);
}

TEST(LegacyFixtures, YBrowserRebuildsItsSourceScript)
{
    CV_REQUIRE_FIXTURES();
    const LegacySisRead r =
        openLegacySisFile(cvtest::fixture(QStringLiteral("sis/er6-Y_Browser_077_0_AddOns_2NdEd.SIS")), fixtureOptions(false));
    ASSERT_EQ(r.outcome, ReadOutcome::Read);
    const QStringList rebuilt = lines(r.RebuiltScript);

    // The source script's statements, comments and blank lines left out.
    QStringList source;
    const QString text = QString::fromLatin1(cvtest::readFile(cvtest::fixture(QStringLiteral("pkg/old-Y_Browser_AddOns_2NdEd.pkg"))));
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        // The cut falls at the first semicolon even inside quotes, so the source script must not
        // have one in a name.
        const int comment = line.indexOf(QLatin1Char(';'));
        if (comment >= 0)
            line = line.left(comment);
        line = line.trimmed();
        if (!line.isEmpty())
            source << line;
    }
    ASSERT_EQ(source.size(), 9);
    ASSERT_EQ(rebuilt.size(), 10); // the languages line has no counterpart in the source

    EXPECT_EQ(rebuilt[0], QStringLiteral("&EN"));
    // Header: names, UID and version agree; the rebuilt one adds the options and type.
    EXPECT_EQ(source[0], QStringLiteral("#{\"Y-Browser: Add Ons\"},(0x2000713E),0,77,0"));
    EXPECT_EQ(rebuilt[1], QStringLiteral("#{\"Y-Browser: Add Ons\"}, (0x2000713E), 0, 77, 0, IUNICODE, TYPE=SISAPP"));
    // Closing up the spaces after the commas gives the source's spacing, and the prefix test then
    // leaves out the added options and type.
    EXPECT_TRUE(QString(rebuilt[1]).replace(QStringLiteral(", "), QStringLiteral(",")).startsWith(source[0]));
    EXPECT_EQ(rebuilt[2], source[1]); // the product dependency, exactly

    // Body: options, conditions, embedded files and UIDs in the source's order.
    for (int i = 2; i < source.size(); ++i) {
        const QString want = source[i];
        // The languages line shifts the rebuilt script by one, so source[2] is compared with
        // rebuilt[3].
        const QString got = rebuilt[i + 1];
        SCOPED_TRACE(want.toStdString());
        if (want.startsWith(QLatin1Char('@'))) {
            // The optional group swallows the folder, leaving the file name and the UID to
            // compare. The folders themselves may differ.
            const QRegularExpression embedded(QStringLiteral("^@\"(?:.*\\\\)?([^\\\\\"]+)\",\\((0x[0-9A-Fa-f]{8})\\)$"));
            const auto a = embedded.match(want), b = embedded.match(got);
            ASSERT_TRUE(a.hasMatch() && b.hasMatch()) << got.toStdString();
            EXPECT_EQ(a.captured(1), b.captured(1));
            EXPECT_EQ(a.captured(2), b.captured(2));
        } else {
            EXPECT_EQ(got.compare(want, Qt::CaseInsensitive), 0) << got.toStdString();
        }
    }
}
