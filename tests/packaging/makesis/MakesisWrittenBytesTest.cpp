// The packages makesis and the writers write stay byte for byte the same:
// every fixture script (both formats, whole and as a stub), a script of
// every kind of line, the speed bench's generated packages and a few
// packages made by the writers directly are built, and the SHA-256 of each
// is compared with the one recorded in written-bytes.txt. A change to how
// the writers lay out, deflate or order what they write shows here as the
// name of the package whose bytes moved. Setting CV_WRITE_WRITTEN_BYTES to
// a file writes the table there instead.
#include "MakesisBenchPackage.h"
#include "SisxBenchPackage.h"

#include "packaging/makesis/PackageBuilder.h"
#include "session/PkgTextFile.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QDateTime kBuiltAt(QDate(2024, 3, 9), QTime(10, 11, 12), Qt::UTC);

// How many files the builds pack at once: one (every file packed in turn
// on the build's own thread) or three (handed to threads, taken back in
// whatever order the package needs them).
class PackThreads : public ::testing::TestWithParam<int>
{
};

QString tablePath()
{
    return qEnvironmentVariable("CV_SOURCE_DIR") + QStringLiteral("/tests/packaging/makesis/written-bytes.txt");
}

// name -> "sha256 errors"
QMap<QString, QString> recorded()
{
    QMap<QString, QString> out;
    for (const QByteArray &line : cvtest::readFile(tablePath()).split('\n')) {
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() == 2)
            out.insert(QString::fromUtf8(cols[0]), QString::fromUtf8(cols[1]));
    }
    return out;
}

QString entry(const QByteArray &sis, std::size_t errors = 0)
{
    return QString::fromLatin1(QCryptographicHash::hash(sis, QCryptographicHash::Sha256).toHex())
           + QStringLiteral(" %1 %2").arg(sis.size()).arg(errors);
}

// Compares every entry with the table (or adds it to the table being
// written).
void check(const QMap<QString, QString> &got)
{
    const QString writeTo = qEnvironmentVariable("CV_WRITE_WRITTEN_BYTES");
    if (!writeTo.isEmpty()) {
        QFile f(writeTo);
        ASSERT_TRUE(f.open(QIODevice::Append));
        for (auto it = got.cbegin(); it != got.cend(); ++it)
            f.write((it.key() + u'\t' + it.value() + u'\n').toUtf8());
        return;
    }
    const QMap<QString, QString> table = recorded();
    ASSERT_FALSE(table.isEmpty()) << tablePath().toStdString();
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        ASSERT_TRUE(table.contains(it.key())) << "not recorded: " << it.key().toStdString();
        EXPECT_EQ(it.value().toStdString(), table.value(it.key()).toStdString()) << it.key().toStdString();
    }
}

// Stand-in sources: text of a size and content of the path's own, from
// half a kilobyte to a few, so that each is deflated as a real file is; an
// embedded package a small package (built at the same fixed time) of the
// UID its statement names.
QByteArray standInContent(const QString &path)
{
    const QByteArray p = path.toUtf8();
    const quint16 crc = qChecksum(p);
    QByteArray out;
    for (quint32 i = 0; out.size() < 512 + crc % 3000; ++i)
        out += p + ' ' + QByteArray::number(i * crc) + (i % 7 ? " " : "\r\n");
    return out;
}

QByteArray smallPackage(quint32 uid, int platform)
{
    makesis::BuildInput in;
    in.text = QStringLiteral("&EN\r\n#{\"Sub\"},(0x%1),1,0,0\r\n\"f.txt\"-\"!:\\sub.txt\"\r\n").arg(uid, 8, 16, QLatin1Char('0'));
    in.targetPlatform = platform;
    in.builtAt = kBuiltAt;
    in.readFile = [](const QString &p) { return std::optional<QByteArray>(standInContent(p)); };
    return makesis::buildPackage(in).sis;
}

makesis::BuildOutput build(const QString &script, int platform, bool stub, int threads)
{
    QMap<QString, quint32> embedded;
    static const QRegularExpression re(QStringLiteral("@\"([^\"]+)\"\\s*,\\s*\\((0x[0-9A-Fa-f]+)\\)"));
    for (auto it = re.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        embedded.insert(QString(m.captured(1)).replace(u'\\', u'/'), m.captured(2).mid(2).toUInt(nullptr, 16));
    }
    makesis::BuildInput in;
    in.text = script;
    in.pkgFolder = QStringLiteral("/pkg");
    in.targetPlatform = platform;
    in.stub = stub;
    in.builtAt = kBuiltAt;
    in.packThreads = threads;
    in.readFile = [&](const QString &path) -> std::optional<QByteArray> {
        for (auto it = embedded.cbegin(); it != embedded.cend(); ++it)
            if (path.endsWith(it.key()))
                return smallPackage(it.value(), platform);
        // One large file: more than any one deflate buffer takes at once.
        if (path.endsWith(QLatin1String("large.bin"))) {
            QByteArray big;
            for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
                big += standInContent(QStringLiteral("/pkg/large/%1").arg(i));
            return big;
        }
        return standInContent(path);
    };
    return makesis::buildPackage(in);
}

// Both formats, whole and as a stub.
void addBuilds(QMap<QString, QString> &got, const QString &name, const std::function<QString(int)> &script,
               int threads)
{
    for (int platform : {0, 1}) {
        for (bool stub : {false, true}) {
            const makesis::BuildOutput out = build(script(platform), platform, stub, threads);
            got.insert(QStringLiteral("%1 %2%3").arg(name, platform ? QStringLiteral("sisx") : QStringLiteral("legacy"),
                                                      stub ? QStringLiteral(" stub") : QString()),
                       entry(out.sis, out.errorCount));
        }
    }
}

// A line of every kind each format writes, files of one language and of
// each, an embedded package, blocks in blocks, and one large file.
QString everyKind(const QString &headerOptions, int platform)
{
    return QStringLiteral(
               "&EN,FR\r\n"
               "#{\"All-EN\",\"All-FR\"},(0x10203040),2,3,4%1\r\n"
               "%2"
               "(0x10207777),1,0%3,{\"Dep-EN\",\"Dep-FR\"}\r\n"
               "+(0=1,1=2)\r\n"
               "!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\n"
               "*\"key.pem\",\"cert.pem\",KEY=\"secret\"\r\n"
               "\"files\\plain.txt\"-\"!:\\data\\plain.txt\"\r\n"
               "\"files\\empty.txt\"-\"!:\\data\\copy.txt\", FF\r\n"
               "\"files\\readme.txt\"-\"\", FT, TS\r\n"
               "\"files\\run.exe\"-\"!:\\sys\\bin\\run.exe\", FR, RI\r\n"
               "\"files\\doc.html\"-\"!:\\data\\doc.html\", FM, \"text/html\"\r\n"
               "\"\"-\"!:\\data\\created.log\", FN\r\n"
               "{\"lang\\en.txt\" \"lang\\fr.txt\"}-\"!:\\data\\lang.txt\"\r\n"
               "@\"sub.sis\",(0x10205555)\r\n"
               "\"files\\large.bin\"-\"!:\\data\\large.bin\"\r\n"
               "IF option1\r\n"
               "\"files\\opt1.txt\"-\"!:\\data\\opt1.txt\"\r\n"
               "ELSEIF option2 AND NOT (Manufacturer = 0x2 OR Model <> 3)\r\n"
               "\"files\\opt2.txt\"-\"!:\\data\\opt2.txt\"\r\n"
               "ELSE\r\n"
               "IF exists(\"c:\\data\\x.txt\") OR MachineUid >= 0x101F4FC3\r\n"
               "{\"lang\\n-en.txt\" \"lang\\n-fr.txt\"}-\"!:\\data\\nested.txt\"\r\n"
               "ENDIF\r\n"
               "ENDIF\r\n")
        .arg(headerOptions,
             platform ? QStringLiteral("%{\"Vendor\",\"Vendeur\"}\r\n:\"Unique Vendor\"\r\n"
                                       "[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}\r\n"
                                       "=\"logo.png\",\"image/png\",\"!:\\resource\\logo.png\"\r\n")
                      : QString(),
             platform ? QStringLiteral(",0~2,5,0") : QStringLiteral(",0"));
}

} // namespace

TEST_P(PackThreads, FixtureScripts)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixturesDir() + QStringLiteral("/pkg"));
    QMap<QString, QString> got;
    for (const QString &name : dir.entryList({QStringLiteral("*.pkg")}, QDir::Files))
        addBuilds(
            got, name, [&](int) { return session::decodePkgText(cvtest::readFile(dir.filePath(name))); }, GetParam());
    EXPECT_GE(got.size(), 12 * 4);
    check(got);
}

TEST_P(PackThreads, ScriptsOfEveryKindAndTheBenchPackages)
{
    QMap<QString, QString> got;
    addBuilds(
        got, QStringLiteral("every kind"),
        [](int platform) {
            return everyKind(platform ? QStringLiteral(",TYPE=SA,SH") : QStringLiteral(",IU,SH"), platform);
        },
        GetParam());
    addBuilds(
        got, QStringLiteral("every kind, not compressed"),
        [](int platform) { return everyKind(QStringLiteral(",NC"), platform); }, GetParam());

    const bench::MakesisBenchPackage p = bench::makesisBenchPackage();
    for (int platform : {0, 1}) {
        makesis::BuildInput in;
        in.text = p.script;
        in.pkgFolder = p.pkgFolder;
        in.targetPlatform = platform;
        in.builtAt = bench::makesisBenchBuiltAt();
        in.packThreads = GetParam();
        in.readFile = p.reader();
        const makesis::BuildOutput out = makesis::buildPackage(in);
        EXPECT_EQ(out.fileCount, bench::kMakesisBenchFiles);
        got.insert(QStringLiteral("makesis bench %1").arg(platform), entry(out.sis, out.errorCount));
    }
    got.insert(QStringLiteral("sisx reader bench"), entry(bench::sisxBenchPackage()));
    check(got);
}

INSTANTIATE_TEST_SUITE_P(MakesisWrittenBytes, PackThreads, ::testing::Values(1, 3));

// What the writers write when asked for what makesis never asks: the long
// length form, a controller stored raw, no checksums, data units of their
// own and files stored raw; an older-format file of release 5 with
// certificates and a requisite.
TEST(MakesisWrittenBytes, WritersAlone)
{
    namespace w = sisx::writer;
    QMap<QString, QString> got;
    {
        w::Package pkg = w::basicPackage(0x20001234, QStringLiteral("App"), {1, 2});
        w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\a.txt"), standInContent(QStringLiteral("a")));
        w::addFile(pkg.controller.install, pkg.unit(1), QStringLiteral("!:\\raw.txt"), standInContent(QStringLiteral("raw")), 1, 0,
                   false);
        w::addFile(pkg.controller.install, pkg.unit(1), QStringLiteral("!:\\empty.txt"), QByteArray());
        pkg.controller.install.ifs.push_back(w::languageBlock({1, 2}, true));
        w::addFile(pkg.controller.install.ifs[0].body, pkg.unit(0), QStringLiteral("!:\\en.txt"), QByteArray("en"));
        got.insert(QStringLiteral("writer sisx"), entry(w::encodeSisx(pkg)));
        pkg.compressController = false;
        pkg.controllerChecksum = false;
        got.insert(QStringLiteral("writer sisx raw controller"), entry(w::encodeSisx(pkg)));
        pkg.dataChecksum = false;
        pkg.withData = false;
        got.insert(QStringLiteral("writer sisx no data"), entry(w::encodeSisx(pkg)));
        pkg.withData = true;
        const w::LongLengths longLengths;
        got.insert(QStringLiteral("writer sisx long lengths"), entry(w::encodeSisx(pkg)));
    }
    {
        namespace lw = sis::legacy::writer;
        lw::Package p;
        p.release = 5;
        p.options = 0;
        p.languages = {1, 2};
        p.componentNames = {QStringLiteral("Game"), QStringLiteral("Jeu")};
        p.requisites.push_back({0x10001111, 1, 2, 3, {QStringLiteral("Req"), QStringLiteral("Req-FR")}});
        p.certificates = std::vector<quint16>{2003, 4, 5, 6, 7, 8, 1};
        lw::FileRecord f;
        f.multiLanguage = true;
        f.source = QStringLiteral("c:\\src\\a.txt");
        f.target = QStringLiteral("!:\\a.txt");
        f.blocks = {standInContent(QStringLiteral("fr")), standInContent(QStringLiteral("en"))};
        p.records = {lw::Condition{false, lw::Expr::compare(0, lw::Expr::attribute(1), lw::Expr::number(2))}, f,
                     lw::Else{}, lw::RawRecord{QByteArray("\x06\0\0\0", 4)}};
        got.insert(QStringLiteral("writer legacy release 5"), entry(lw::writeLegacySis(p)));
        p.release = 6;
        p.compressBlocks = true;
        p.capabilities = {{1, 2}};
        got.insert(QStringLiteral("writer legacy release 6 compressed"), entry(lw::writeLegacySis(p)));
    }
    check(got);
}

// A build that fails while its files are still being packed on other
// threads ends with its error and no package, in both formats: the files
// handed over are dropped, not written, and nothing waits for ever.
TEST(MakesisWrittenBytes, AFailedBuildDropsTheFilesBeingPacked)
{
    QString script = QStringLiteral("&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n");
    for (int i = 0; i < 40; ++i)
        script += QStringLiteral("\"f%1.txt\"-\"!:\\data\\f%1.txt\"\r\n").arg(i);
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        makesis::BuildInput in;
        in.text = script;
        in.pkgFolder = QStringLiteral("/pkg");
        in.targetPlatform = platform;
        in.packThreads = 3;
        in.readFile = [](const QString &path) -> std::optional<QByteArray> {
            if (path.endsWith(QLatin1String("/f20.txt")))
                return std::nullopt;
            return standInContent(path).repeated(40);
        };
        const makesis::BuildOutput out = makesis::buildPackage(in);
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_EQ(out.errors.front().line, 23);
        EXPECT_TRUE(out.sis.isEmpty());
    }
}
