// makesis under hostile input: names planted in the temp folder, conditions
// deeper than our readers take, embedded packages that state huge sizes,
// values their fields cannot hold, very long scripts, and what the older
// builder signs or embeds. The programs run with their address space
// bounded, so a blow-up shows as a failed run rather than a slow machine.
#include "MakesisSupport.h"

#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/SisxModel.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

using namespace mktest;

namespace {

const char *const kHeader = "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n";
const char *const kFile = "\"a.txt\"-\"!:\\a.txt\"\r\n";

// An address-space bound in KiB (256 MiB): about 70 MB above what a
// makesis run maps before it reads its script (its libraries, its heap).
constexpr int kTightBoundKib = 262144;

// A file statement inside `depth` IF blocks; `inner` is what stands in the
// innermost one.
QString nestedIfs(int depth, const QString &inner = QString::fromLatin1(kFile))
{
    return QStringLiteral("IF 1\r\n").repeated(depth) + inner + QStringLiteral("ENDIF\r\n").repeated(depth);
}

// One IF whose condition joins `terms` terms by AND.
QString andChain(int terms)
{
    return QStringLiteral("IF 1") + QStringLiteral(" AND 1").repeated(terms - 1) + QStringLiteral("\r\n") + kFile
           + QStringLiteral("ENDIF\r\n");
}

QString shellQuoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

QStringList tempEntries(const QString &prefix)
{
    return QDir(qEnvironmentVariable("TMPDIR"))
        .entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Anyone can put a folder, or a link to someone else's folder, under the
// name a run's process ID would give in a shared temp folder: the run uses
// a new folder of its own and leaves whatever was there as it was.
TEST(MakesisHostileInput, NamesPlantedInTheTempFolderAreNeitherUsedNorDeleted)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "victim/keep.txt", "theirs");
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + kFile);
    const QString tmp = qEnvironmentVariable("TMPDIR");
    const QString plants[] = {
        QStringLiteral("ln -s %1 \"$TMPDIR/MKS$$\"").arg(shellQuoted(dir + "victim")),
        QStringLiteral("mkdir \"$TMPDIR/MKS$$\" && echo theirs > \"$TMPDIR/MKS$$/keep.txt\""),
    };
    for (int platform : {0, 1}) {
        for (const QString &plant : plants) {
            SCOPED_TRACE(plant.toStdString());
            const ToolRun r = runBounded(platform, {"app.pkg", "out.sis"}, dir, plant);
            EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
            EXPECT_TRUE(r.out.contains("Created out.sis"));
            EXPECT_EQ(cvtest::readFile(dir + "victim/keep.txt"), "theirs");
            const QStringList left = tempEntries(QStringLiteral("MKS"));
            ASSERT_EQ(left.size(), 1) << "only the planted name stays: " << qPrintable(left.join(' '));
            const QFileInfo planted(QDir(tmp).filePath(left.front()));
            EXPECT_TRUE(planted.isSymLink() || QFileInfo::exists(planted.filePath() + "/keep.txt"));
            if (planted.isSymLink())
                QFile::remove(planted.filePath());
            else
                QDir(planted.filePath()).removeRecursively();
        }
    }
}

// What the builder accepts our reader reads back; one level more is
// refused with the line, before any walk recurses over it. Condition blocks
// stand at most 64 deep (a Symbian 9 language-dependent file makes a block
// of its own); a stored condition is at most 65 nodes deep in a Symbian 9
// file and 201 in an older one, and a chain of ANDs is as deep as it has
// terms.
TEST(MakesisHostileInput, ConditionsAsDeepAsTheReadersTakeAndNoDeeper)
{
    const QString langFile = QStringLiteral("{\"a.txt\"}-\"!:\\a.txt\"\r\n");
    struct Case { int platform; QString body; int refusedLine; };
    const Case cases[] = {
        {0, nestedIfs(64), 0},
        {1, nestedIfs(64), 0},
        {0, nestedIfs(65), 67},
        {1, nestedIfs(65), 67},
        {1, nestedIfs(63, langFile), 0},
        {1, nestedIfs(64, langFile), 67},
        {1, nestedIfs(40) + nestedIfs(65), 148},
        {1, andChain(65), 0},
        {1, andChain(66), 3},
        {0, andChain(201), 0},
        {0, andChain(202), 3},
        {1, QStringLiteral("IF 1\r\n") + kFile + QStringLiteral("ELSEIF 1") + QStringLiteral(" OR 1").repeated(65)
                + QStringLiteral("\r\nENDIF\r\n"), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("platform %1, %2 lines, refused at %3")
                         .arg(c.platform).arg(c.body.count('\n')).arg(c.refusedLine).toStdString());
        const makesis::BuildOutput out = buildWithStandIns(QString::fromLatin1(kHeader) + c.body, c.platform);
        if (c.refusedLine == 0) {
            ASSERT_TRUE(out.errors.empty()) << qPrintable(out.errors.front().message);
            EXPECT_FALSE(rebuiltScript(out.sis, c.platform).isEmpty()) << "our reader takes what was built";
        } else {
            ASSERT_FALSE(out.errors.empty());
            EXPECT_EQ(out.errors.front().line, c.refusedLine);
            EXPECT_TRUE(out.errors.front().message.contains("nested")) << qPrintable(out.errors.front().message);
            EXPECT_TRUE(out.sis.isEmpty());
        }
    }
}

// Condition blocks count across packages: an embedded package's own
// blocks stand inside those around its statement.
TEST(MakesisHostileInput, EmbeddedPackagesBlocksCountInsideTheirStatements)
{
    auto build = [](const QString &script, const QByteArray &embedded) {
        makesis::BuildInput in;
        in.text = script;
        in.pkgFolder = QStringLiteral("/pkg");
        in.targetPlatform = 1;
        in.readFile = [embedded](const QString &path) {
            return std::optional<QByteArray>(path.endsWith(".sis") ? embedded : path.toUtf8());
        };
        return makesis::buildPackage(in);
    };
    const makesis::BuildOutput inner =
        build(QStringLiteral("&EN\r\n#{\"Sub\"},(0x10208888),1,0,0\r\n") + nestedIfs(64), QByteArray());
    ASSERT_TRUE(inner.errors.empty());
    const QString embeds = QStringLiteral("@\"sub.sis\",(0x10208888)\r\n");
    const makesis::BuildOutput beside = build(QString::fromLatin1(kHeader) + embeds, inner.sis);
    ASSERT_TRUE(beside.errors.empty()) << qPrintable(beside.errors.front().message);
    EXPECT_FALSE(rebuiltScript(beside.sis, 1).isEmpty());
    const makesis::BuildOutput inside = build(QString::fromLatin1(kHeader) + nestedIfs(1, embeds), inner.sis);
    ASSERT_FALSE(inside.errors.empty());
    EXPECT_EQ(inside.errors.front().line, 4);
    EXPECT_TRUE(inside.errors.front().message.contains("more than 64 deep")) << qPrintable(inside.errors.front().message);
}

// Nesting far past the bound once overflowed the builders' stack.
TEST(MakesisHostileInput, DeepNestingAndLongAndChainsAreRefusedWithoutACrash)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::writeFile(dir + "deep.pkg", (QString::fromLatin1(kHeader) + nestedIfs(5000)).toLatin1());
    cvtest::writeFile(dir + "chain.pkg", (QString::fromLatin1(kHeader) + andChain(45000)).toLatin1());
    for (int platform : {0, 1}) {
        for (const char *pkg : {"deep.pkg", "chain.pkg"}) {
            SCOPED_TRACE(pkg);
            const ToolRun r = runBounded(platform, {pkg, "out.sis"}, dir);
            EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out + r.err);
            EXPECT_TRUE(r.out.contains(QStringLiteral(" : error: ")) && r.out.contains("nested")) << qPrintable(r.out);
            EXPECT_FALSE(r.out.contains("Created"));
            EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
        }
    }
}

namespace {

// Where the size words of an embedded Symbian 9 package's controller and of
// its first file's data stand.
struct SizeWords
{
    qint64 controller = -1, data = -1;
};

SizeWords sizeWords(const QByteArray &b)
{
    SizeWords w;
    sisx::FieldHeader contents;
    if (!sisx::readFieldHeader(b, 16, b.size(), contents))
        return w;
    for (qint64 pos = contents.value; pos < contents.valueEnd;) {
        sisx::FieldHeader h;
        if (!sisx::readFieldHeader(b, pos, contents.valueEnd, h))
            break;
        if (h.type == sisx::TCompressed && w.controller < 0)
            w.controller = h.value + 4;
        if (h.type == sisx::TData) {
            sisx::FieldHeader units, unit, files, file, compressed;
            if (sisx::readFieldHeader(b, h.value, h.valueEnd, units)
                && sisx::readElementHeader(b, units.value + 4, units.valueEnd, unit)
                && sisx::readFieldHeader(b, unit.value, unit.valueEnd, files)
                && sisx::readElementHeader(b, files.value + 4, files.valueEnd, file)
                && sisx::readFieldHeader(b, file.value, file.valueEnd, compressed))
                w.data = compressed.value + 4;
        }
        pos = sisx::align4(h.valueEnd);
    }
    return w;
}

} // namespace

// A few hundred bytes stating a controller or a file of nearly 2 GiB: the
// stated size is checked against what the stored bytes can inflate to (and
// a controller against the readers' cap) before anything is allocated.
TEST(MakesisHostileInput, EmbeddedPackagesStatingHugeSizesAreRefusedBeforeAllocating)
{
    const QString dir = workDir();
    const QByteArray sub = smallPackage(0x10208888, 1);
    ASSERT_LT(sub.size(), 1000);
    const SizeWords words = sizeWords(sub);
    ASSERT_GT(words.controller, 0);
    ASSERT_GT(words.data, 0);
    cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + "@\"sub.sis\",(0x10208888)\r\n");
    cvtest::writeFile(dir + "sub.sis", sub);
    const ToolRun intact = runBounded(1, {"app.pkg", "out.sis"}, dir);
    EXPECT_EQ(intact.exitCode, 0) << qPrintable(intact.out + intact.err);
    for (qint64 at : {words.controller, words.data}) {
        QByteArray hostile = sub;
        qToLittleEndian<quint64>(0x7FFF0000, hostile.data() + at);
        cvtest::writeFile(dir + "sub.sis", hostile);
        QFile::remove(dir + "out.sis");
        const ToolRun r = runBounded(1, {"app.pkg", "out.sis"}, dir);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out + r.err);
        EXPECT_TRUE(r.out.contains("app.pkg(3) : error: the embedded SIS file \"sub.sis\" is damaged: "))
            << qPrintable(r.out);
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    }
}

// Every value is checked against the width of the field that stores it,
// and refused with its line rather than wrapped.
TEST(MakesisHostileInput, ValuesTheirFieldsCannotHoldAreRefusedWithTheirLine)
{
    const QString head = QString::fromLatin1(kHeader);
    const QString manyRecords = QStringLiteral("\"\"-\"!:\\n.txt\",FN\r\n").repeated(65536);
    const QString manyDependencies = QStringLiteral("(0x10203041),1,0,0,{\"Dep\"}\r\n").repeated(65536);
    const QString manyPairs = QStringLiteral("+(") + QStringLiteral("1=2,").repeated(65535) + QStringLiteral("1=2)\r\n");
    struct Case { int platform; QString script; int line; const char *subject; };
    const Case cases[] = {
        {0, QStringLiteral("&EN\r\n#{\"App\"},(0x10203040),65537,65536,0\r\n"), 2, "major version 65537"},
        {0, QStringLiteral("&EN\r\n#{\"App\"},(0x10203040),1,65536,0\r\n"), 2, "minor version 65536"},
        {0, QStringLiteral("&EN\r\n#{\"App\"},(0x10203040),1,0,4294967296\r\n"), 2, "build number"},
        {1, QStringLiteral("&EN\r\n#{\"App\"},(0x10203040),1,0,4294967297\r\n"), 2, "build number 4294967297"},
        {1, QStringLiteral("&EN\r\n#{\"App\"},(0x10203040),2147483648,0,0\r\n"), 2, "major version"},
        {0, QStringLiteral("&EN\r\n#{\"App\"},(0x10203040),99999999999999999999999,0,0\r\n"), 2, "major version"},
        {0, QStringLiteral("&65537\r\n#{\"App\"},(0x10203040),1,0,0\r\n"), 1, "language 65537"},
        {0, QStringLiteral("&EN,FR(65536)\r\n#{\"App\",\"Appli\"},(0x10203040),1,0,0\r\n"), 1, "language 65536"},
        {0, QStringLiteral("&4294967297\r\n#{\"App\"},(0x10203040),1,0,0\r\n"), 1, "language 4294967297"},
        {1, QStringLiteral("&4294967297\r\n#{\"App\"},(0x10203040),1,0,0\r\n"), 1, "language 4294967297"},
        {0, head + QStringLiteral("(0x10203041),65536,0,0,{\"Dep\"}\r\n"), 3, "dependency's version"},
        {1, head + QStringLiteral("(0x10203041),1,0,4294967297,{\"Dep\"}\r\n"), 3, "dependency's build number"},
        {1, head + QStringLiteral("+(1=4294967296)\r\n"), 3, "property value"},
        {1, head + QStringLiteral("IF Manufacturer = -4294967295\r\n") + kFile + QStringLiteral("ENDIF\r\n"), 3,
         "number -4294967295 does not fit"},
        {0, head + QStringLiteral("IF Manufacturer = 4294967296\r\n") + kFile + QStringLiteral("ENDIF\r\n"), 3,
         "number 4294967296 does not fit"},
        {0, head + manyRecords, 3 + 65535, "number of records 65536"},
        {0, head + manyDependencies, 3 + 65535, "number of dependencies 65536"},
        {0, head + manyPairs, 3, "number of capabilities 65536"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("platform %1: %2").arg(c.platform).arg(c.script.left(80)).toStdString());
        const makesis::BuildOutput out = buildWithStandIns(c.script, c.platform);
        ASSERT_FALSE(out.errors.empty());
        EXPECT_EQ(out.errors.front().line, c.line) << qPrintable(out.errors.front().message);
        EXPECT_TRUE(out.errors.front().message.contains(QLatin1String(c.subject)))
            << qPrintable(out.errors.front().message);
        EXPECT_TRUE(out.sis.isEmpty());
    }
    // The widest values that fit are stored as written.
    const makesis::BuildOutput widest = buildWithStandIns(
        QStringLiteral("&EN,FR(65535)\r\n#{\"App\",\"Appli\"},(0x10203040),65535,65535,4294967295\r\n")
            + QStringLiteral("\"\"-\"!:\\n.txt\",FN\r\n").repeated(65535),
        0);
    ASSERT_TRUE(widest.errors.empty()) << qPrintable(widest.errors.front().message);
    const QByteArray &sis = widest.sis;
    EXPECT_EQ(qFromLittleEndian<quint16>(sis.constData() + 20), 65535) << "records";
    EXPECT_EQ(qFromLittleEndian<quint16>(sis.constData() + 40), 65535);
    EXPECT_EQ(qFromLittleEndian<quint16>(sis.constData() + 42), 65535);
    EXPECT_EQ(qFromLittleEndian<quint32>(sis.constData() + 44), 4294967295u);
}

// The programs themselves, bounded: the older format refuses what its
// 16-bit fields cannot count, and the Symbian 9 builder takes as many
// dependencies in time linear in their number.
TEST(MakesisHostileInput, LargeScriptsThroughThePrograms)
{
    const QString dir = workDir();
    const QString head = QString::fromLatin1(kHeader);
    cvtest::writeFile(dir + "records.pkg",
                      (head + QStringLiteral("\"\"-\"!:\\n.txt\",FN\r\n").repeated(65537)).toLatin1());
    cvtest::writeFile(dir + "version.pkg", "&EN\r\n#{\"App\"},(0x10203040),65537,65536,0\r\n");
    cvtest::writeFile(dir + "language.pkg", "&65537\r\n#{\"App\"},(0x10203040),1,0,0\r\n");
    cvtest::writeFile(dir + "depends.pkg",
                      (head + QStringLiteral("(0x10203041),1,0,0,{\"Dep\"}\r\n").repeated(65537)).toLatin1());
    struct Case { int platform; const char *pkg; int code; const char *said; };
    const Case cases[] = {
        {0, "records.pkg", 1, "records.pkg(65538) : error: the number of records 65536 does not fit"},
        {0, "version.pkg", 1, "version.pkg(2) : error: the major version 65537 does not fit"},
        {0, "language.pkg", 1, "language.pkg(1) : error: the language 65537 does not fit"},
        {0, "depends.pkg", 1, "depends.pkg(65538) : error: the number of dependencies 65536 does not fit"},
        {1, "depends.pkg", 0, "Created out.sis"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pkg);
        QFile::remove(dir + "out.sis");
        const ToolRun r = runBounded(c.platform, {c.pkg, "out.sis"}, dir);
        EXPECT_EQ(r.exitCode, c.code) << qPrintable(r.out.left(2000) + r.err.left(2000));
        EXPECT_TRUE(r.out.contains(QLatin1String(c.said))) << qPrintable(r.out.left(2000));
        EXPECT_EQ(QFileInfo::exists(dir + "out.sis"), c.code == 0);
    }
    EXPECT_EQ(rebuiltScript(cvtest::readFile(dir + "out.sis"), 1).count("(0x10203041)"), 65537);
}

// Condition blocks past the readers' bounds (Symbian 9: 200,000 condition
// nodes; the older format: 65,535 records, one a condition line) are
// counted while the script is parsed: a 4 MiB script of IF / ENDIF pairs,
// run under a tight memory bound, is refused at once at the line that
// passes the bound, named, without parsing the rest.
TEST(MakesisHostileInput, ConditionBlocksPastTheBoundsAreRefusedAtTheirLine)
{
    const QString dir = workDir();
    QByteArray pairs(kHeader);
    while (pairs.size() < 4 * 1024 * 1024)
        pairs += "IF 1\r\nENDIF\r\n";
    cvtest::writeFile(dir + "pairs.pkg", pairs);
    // The run may take about 70 MB past its start: a few times the script,
    // where the whole parse took 60 to 80 times it.
    const QString bound = addressSpaceIsBounded() ? QStringLiteral("ulimit -v %1").arg(kTightBoundKib) : QString();
    const struct
    {
        int platform;
        const char *said;
    } cases[] = {
        {0, "pairs.pkg(65538) : error: the number of records 65536 does not fit its field (0 to 65535)"},
        {1, "pairs.pkg(400003) : error: the package holds more condition nodes than the SIS readers take (200000)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.platform);
        const ToolRun r = runBounded(c.platform, {"pairs.pkg", "out.sis"}, dir, bound);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out.left(2000) + r.err.left(2000));
        EXPECT_EQ(r.lines(), (QStringList{"Processing pairs.pkg...", c.said})) << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    }
}

// One option list of 4 MiB (about 370,000 options), run under a tight
// memory bound: refused at its line, where a list of each option's names
// once cost about 35 bytes a byte of script.
TEST(MakesisHostileInput, AnOptionListPastTheBoundIsRefusedAtItsLine)
{
    const QString dir = workDir();
    QByteArray script(kHeader);
    script += "!({\"Option\"}";
    while (script.size() < 4 * 1024 * 1024)
        script += ",{\"Option\"}";
    script += ")\r\n";
    cvtest::writeFile(dir + "options.pkg", script);
    const QString bound = addressSpaceIsBounded() ? QStringLiteral("ulimit -v %1").arg(kTightBoundKib) : QString();
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        const ToolRun r = runBounded(platform, {"options.pkg", "out.sis"}, dir, bound);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out.left(2000) + r.err.left(2000));
        EXPECT_EQ(r.lines(), (QStringList{"Processing options.pkg...",
                                          "options.pkg(3) : error: the option list holds more options than a "
                                          "condition can name (4095)"}))
            << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    }
}

// A PKG file above the session readers' 64 MiB is refused before it is read.
TEST(MakesisHostileInput, APkgFileAboveTheSizeLimitIsRefused)
{
    const QString dir = workDir();
    QFile big(dir + "big.pkg");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.write(kHeader) > 0 && big.resize(64 * 1024 * 1024 + 1));
    big.close();
    for (int platform : {0, 1}) {
        const ToolRun r = runBounded(platform, {"big.pkg", "out.sis"}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.lines(), (QStringList{"Processing big.pkg...", "error: the PKG file is larger than 64 MiB"}));
        EXPECT_TRUE(r.err.contains("larger than 64 MiB")) << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    }
}

// An older-format stub is not signed, so its header names no signature;
// an embedded file must be an older-format SIS file, whatever its first
// four bytes say.
TEST(MakesisHostileInput, OlderFormatStubsAndEmbeddedFiles)
{
    const QString dir = workDir();
    writeKeyPair(dir + "key.pem", dir + "cert.pem", QByteArray());
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::writeFile(dir + "signed.pkg", QByteArray(kHeader) + kFile + "*\"key.pem\",\"cert.pem\"\r\n");
    const ToolRun stub = run(0, {"-s", "signed.pkg", "stub.sis"}, dir, "");
    EXPECT_EQ(stub.exitCode, 0) << qPrintable(stub.out);
    const QByteArray stubSis = cvtest::readFile(dir + "stub.sis");
    ASSERT_GE(stubSis.size(), 100);
    EXPECT_EQ(qFromLittleEndian<quint32>(stubSis.constData() + 68), 0u);
    EXPECT_FALSE(rebuiltScript(stubSis, 0).isEmpty());

    cvtest::writeFile(dir + "text.sis", "ABCD and then some text");
    cvtest::writeFile(dir + "sub.sis", smallPackage(0x10208888, 0));
    cvtest::writeFile(dir + "embeds.pkg", QByteArray(kHeader) + "@\"text.sis\",(0x44434241)\r\n");
    const ToolRun text = run(0, {"embeds.pkg", "out.sis"}, dir);
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(text.out.contains("embeds.pkg(3) : error: the embedded file \"text.sis\" is no SIS file of the older format"))
        << qPrintable(text.out);
    EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    cvtest::writeFile(dir + "embeds.pkg", QByteArray(kHeader) + "@\"sub.sis\",(0x10208888)\r\n");
    const ToolRun sis = run(0, {"embeds.pkg", "out.sis"}, dir);
    EXPECT_EQ(sis.exitCode, 0) << qPrintable(sis.out);
}

// An embedded file is taken only when our readers read every file it
// holds: an older-format block past the end of the file or that does not
// inflate, a Symbian 9 description without its data or with data that does
// not inflate or match its hash, is refused with its line.
TEST(MakesisHostileInput, EmbeddedPackagesWithDamagedFileDataAreRefused)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "embeds.pkg", QByteArray(kHeader) + "@\"sub.sis\",(0x10208888)\r\n");

    const QByteArray legacy = smallPackage(0x10208888, 0);
    sis::legacy::ReadOptions o;
    o.SisBaseName = QStringLiteral("sub");
    o.outputFolder = dir + "x/";
    const sis::legacy::LegacySisRead read = sis::legacy::readLegacySis(legacy, o);
    ASSERT_EQ(read.outcome, sis::legacy::ReadOutcome::Read);
    ASSERT_TRUE(read.blocksCompressed);
    ASSERT_FALSE(read.storedBlocks.empty());
    const sis::legacy::StoredBlockRow block = read.storedBlocks.front();
    QByteArray lengthAndOffset(8, '\0');
    qToLittleEndian<quint32>(block.length, lengthAndOffset.data());
    qToLittleEndian<quint32>(block.offset, lengthAndOffset.data() + 4);
    const qsizetype at = legacy.indexOf(lengthAndOffset);
    ASSERT_GT(at, 0);
    QByteArray pastTheEnd = legacy;
    qToLittleEndian<quint32>(0x1000, pastTheEnd.data() + at);
    QByteArray notInflating = legacy;
    for (quint32 i = 2; i < block.length; ++i)
        notInflating[block.offset + i] = char(0x5A);

    namespace w = sisx::writer;
    auto sisx = [](void (*tamper)(w::Package &)) {
        w::Package pkg = w::basicPackage(0x10208888, QStringLiteral("Sub"));
        w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\a.txt"), QByteArray(300, 'a'));
        w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\b.txt"), QByteArray(300, 'b'));
        tamper(pkg);
        return w::encodeSisx(pkg);
    };
    const struct
    {
        const char *what;
        int platform;
        QByteArray sub;
        const char *said;
    } cases[] = {
        {"older format, whole", 0, legacy, nullptr},
        {"older format, a block past the end", 0, pastTheEnd, "runs past the end of the file"},
        {"older format, a block that does not inflate", 0, notInflating, "does not inflate"},
        {"Symbian 9, whole", 1, sisx([](w::Package &) {}), nullptr},
        {"Symbian 9, no unit", 1, sisx([](w::Package &p) { p.data.clear(); }), "no data"},
        {"Symbian 9, one of two files", 1, sisx([](w::Package &p) { p.data[0].files.pop_back(); }), "no data"},
        {"Symbian 9, data of another file", 1,
         sisx([](w::Package &p) { std::swap(p.data[0].files[0], p.data[0].files[1]); }), "does not match"},
        {"Symbian 9, data that does not inflate", 1, sisx([](w::Package &p) {
             QByteArray &stored = p.data[0].files[0].storedBytes;
             for (qsizetype i = 2; i < stored.size(); ++i)
                 stored[i] = char(0x5A);
         }),
         "does not match its description"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cvtest::writeFile(dir + "sub.sis", c.sub);
        QFile::remove(dir + "out.sis");
        const ToolRun r = run(c.platform, {"embeds.pkg", "out.sis"}, dir);
        if (!c.said) {
            EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out);
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out);
        EXPECT_TRUE(r.out.contains("embeds.pkg(3) : error: the embedded SIS file \"sub.sis\" is damaged: "))
            << qPrintable(r.out);
        EXPECT_TRUE(r.out.contains(QLatin1String(c.said))) << qPrintable(r.out);
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    }
}

namespace {

// Where the length of a one-language name stands in an older-format file:
// its length and position are stored side by side.
qsizetype nameLengthField(const QByteArray &file, const QByteArray &name)
{
    const qsizetype at = file.indexOf(name);
    if (at < 0)
        return -1;
    QByteArray field(8, '\0');
    qToLittleEndian<quint32>(quint32(name.size()), field.data());
    qToLittleEndian<quint32>(quint32(at), field.data() + 4);
    return file.indexOf(field);
}

} // namespace

// An older-format package is embedded only when every name, list and block
// it points to lies within its file: a name pointer or length set past the
// end (readers stop at the end of the file, or read what stands there) is
// refused with its line, as are languages, certificates and a signature
// block placed outside the file. The package as built embeds.
TEST(MakesisHostileInput, EmbeddedOlderFormatPackagesWithFieldsOutsideTheFileAreRefused)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "src.txt", "the file's bytes");
    cvtest::writeFile(dir + "e.pkg", "&EN\r\n#{\"Emb\"},(0x10000005),1,0,0\r\n(0x10000006),1,0,0,{\"Dep\"}\r\n"
                                     "!({\"Opt\"})\r\nIF exists(\"C:\\cond.txt\")\r\n\"src.txt\"-\"C:\\tgt.txt\"\r\n"
                                     "ENDIF\r\n");
    const ToolRun built = run(0, {"e.pkg", "e.sis"}, dir);
    ASSERT_EQ(built.exitCode, 0) << qPrintable(built.out);
    const QByteArray e = cvtest::readFile(dir + "e.sis");
    cvtest::writeFile(dir + "embeds.pkg", QByteArray(kHeader) + "@\"e.sis\",(0x10000005)\r\n");

    // The field at `at` set to `value`.
    const auto with = [&e](qsizetype at, quint32 value) {
        QByteArray b = e;
        if (at >= 0)
            qToLittleEndian<quint32>(value, b.data() + at);
        return at >= 0 ? b : QByteArray();
    };
    const auto nameLength = [&e](const char *name) { return nameLengthField(e, name); };
    const struct
    {
        const char *what;
        QByteArray sub;
    } cases[] = {
        {"the target's pointer", with(nameLength("C:\\tgt.txt") + 4, 0x10000)},
        {"the target's length", with(nameLength("C:\\tgt.txt"), 0x1000)},
        {"the source's pointer", with(nameLength("src.txt") + 4, 0x10000)},
        {"the source's length", with(nameLength("src.txt"), 0x1000)},
        {"the package name's pointer", with(nameLength("Emb") + 4, 0x10000)},
        {"the dependency name's length", with(nameLength("Dep"), 0x1000)},
        {"the option name's pointer", with(nameLength("Opt") + 4, 0x10000)},
        {"the condition's file name's length", with(nameLength("C:\\cond.txt"), 0x1000)},
        {"the languages' pointer", with(48, 0x10000)},
        {"the certificates' pointer", with(60, 0x10000)},
        {"the signature's pointer", with(68, 0x10000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.sub.isEmpty()) << "the field is found";
        cvtest::writeFile(dir + "e.sis", c.sub);
        QFile::remove(dir + "out.sis");
        const ToolRun r = run(0, {"embeds.pkg", "out.sis"}, dir);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out);
        EXPECT_TRUE(r.out.contains("embeds.pkg(3) : error: the embedded SIS file \"e.sis\" is damaged: "))
            << qPrintable(r.out);
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    }
    cvtest::writeFile(dir + "e.sis", e);
    const ToolRun whole = run(0, {"embeds.pkg", "out.sis"}, dir);
    EXPECT_EQ(whole.exitCode, 0) << qPrintable(whole.out);
}

// Every real older-format package our reader reads whole is embedded as it
// is: the check of its blocks refuses none of them.
TEST(MakesisHostileInput, RealOlderFormatPackagesAreEmbedded)
{
    CV_REQUIRE_FIXTURES();
    const QString dir = workDir();
    const QStringList names = QDir(cvtest::fixture(QStringLiteral("sis")))
                                  .entryList({QStringLiteral("*.sis"), QStringLiteral("*.SIS")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    int embedded = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = cvtest::readFile(cvtest::fixture(QStringLiteral("sis/") + name));
        sis::legacy::ReadOptions o;
        o.SisBaseName = QStringLiteral("sub");
        o.outputFolder = dir + "x/";
        if (sis::legacy::readLegacySis(bytes, o).outcome != sis::legacy::ReadOutcome::Read)
            continue;
        cvtest::writeFile(dir + "sub.sis", bytes);
        cvtest::writeFile(dir + "embeds.pkg",
                          QByteArray(kHeader) + "@\"sub.sis\",(0x"
                              + QByteArray::number(qFromLittleEndian<quint32>(bytes.constData()), 16) + ")\r\n");
        QFile::remove(dir + "out.sis");
        const ToolRun r = run(0, {"embeds.pkg", "out.sis"}, dir);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out);
        ++embedded;
    }
    EXPECT_GT(embedded, 0);
}

// A run of brackets is offered as a statement at each of them: each offer
// is refused without copying the rest of the run, so 400,000 of them take
// no more than a moment (they once took time growing with the square of
// the run, minutes for this one).
TEST(MakesisHostileInput, RunsOfBracketsAreRefusedAtTheirLine)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "run.pkg", QByteArray(kHeader) + QByteArray(400000, '(') + "0x1),1,0,0,{\"Dep\"}\r\n");
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        const ToolRun r = runBounded(platform, {"run.pkg", "out.sis"}, dir);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err.left(2000));
        EXPECT_TRUE(r.out.contains("run.pkg(3) : error: ")) << qPrintable(r.out.left(2000));
    }
}

// A file of many faulty lines is answered with its first errors and a
// count, each said once: the output holds the first hundred, standard
// error the first and the count.
TEST(MakesisHostileInput, ErrorsPastTheFirstHundredAreCounted)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "bad.pkg", QByteArray(kHeader) + QByteArray("x\r\n").repeated(100000));
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        const ToolRun r = runBounded(platform, {"bad.pkg", "out.sis"}, dir);
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = r.lines();
        ASSERT_EQ(lines.size(), 1 + 100 + 1) << qPrintable(r.out.left(2000));
        for (int i = 1; i <= 100; ++i)
            EXPECT_TRUE(lines[i].startsWith("bad.pkg(") && lines[i].contains(") : error: ")) << qPrintable(lines[i]);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^error: 999\\d\\d more errors not shown$")).match(lines.back()).hasMatch())
            << qPrintable(lines.back());
        EXPECT_EQ(r.err.count('\n'), 2) << qPrintable(r.err.left(2000));
        EXPECT_TRUE(r.err.contains(lines[1])) << qPrintable(r.err.left(2000));
        EXPECT_TRUE(r.err.contains(lines.back())) << qPrintable(r.err.left(2000));
    }
}
