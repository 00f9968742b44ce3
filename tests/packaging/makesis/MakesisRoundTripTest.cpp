// Scripts built by the makesis core and read back by our own readers: the
// files (targets, kinds, options), conditions, option names, languages and
// UIDs the script asks for come back, in both formats.
#include "MakesisSupport.h"

#include "packaging/makesis/MakesisCondition.h"
#include "session/PkgTextFile.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "SisxControllers.h"
#include "TestSupport.h"

#include <QDir>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QRegularExpression>

using namespace mktest;

namespace {

QString errorsOf(const makesis::BuildOutput &out)
{
    QStringList lines;
    for (const auto &e : out.errors)
        lines << QStringLiteral("%1: %2").arg(e.line).arg(e.message);
    return lines.join(u'\n');
}

QStringList expectRoundTrip(const QString &script, int platform, const QString &name)
{
    SCOPED_TRACE(name.toStdString());
    const makesis::BuildOutput out = buildWithStandIns(script, platform);
    EXPECT_TRUE(out.errors.empty()) << qPrintable(errorsOf(out));
    EXPECT_FALSE(out.sis.isEmpty());
    const QString rebuilt = rebuiltScript(out.sis, platform);
    EXPECT_FALSE(rebuilt.isEmpty()) << "our reader cannot read what was built";
    const QStringList expected = makesis::packageItems(script, platform);
    const QStringList got = makesis::packageItems(rebuilt, platform);
    EXPECT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << "rebuilt script:\n" << qPrintable(rebuilt);
    return expected;
}

// A script with a statement of every kind the format has.
QString everyKind(int platform)
{
    QString s = QStringLiteral(
        "&EN,FR\r\n"
        "#{\"All-EN\",\"All-FR\"},(0x10203040),2,3,4%1\r\n"
        "%2"
        "(0x10207777),1,0,0~2,5,0,{\"Dep-EN\",\"Dep-FR\"}\r\n"
        "!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\n"
        "\"files\\plain.txt\"-\"!:\\data\\plain.txt\"\r\n"
        "\"files/copy.txt\"-\"!:\\data\\copy.txt\", FF\r\n"
        "\"files\\readme.txt\"-\"\", FT, TS\r\n"
        "\"files\\abort.txt\"-\"\", FT, TA\r\n"
        "\"files\\exit.txt\"-\"\", FT, TE\r\n"
        "\"files\\run.exe\"-\"!:\\sys\\bin\\run.exe\", FR, RI\r\n"
        "\"files\\both.exe\"-\"!:\\sys\\bin\\both.exe\", FR, RB, RW\r\n"
        "\"files\\remove.exe\"-\"!:\\sys\\bin\\remove.exe\", FR, RR, RS\r\n"
        "\"files\\doc.html\"-\"!:\\data\\doc.html\", FM, \"text/html\"\r\n"
        "\"\"-\"!:\\data\\created.log\", FN\r\n"
        "{\"lang\\en.txt\" \"lang\\fr.txt\"}-\"!:\\data\\lang.txt\"\r\n"
        "@\"sub.sis\",(0x10205555)\r\n"
        "IF option1\r\n"
        "\"files\\opt1.txt\"-\"!:\\data\\opt1.txt\"\r\n"
        "ELSEIF option2 AND NOT (Manufacturer = 0x2 OR Model <> 3)\r\n"
        "\"files\\opt2.txt\"-\"!:\\data\\opt2.txt\"\r\n"
        "ELSE\r\n"
        "IF exists(\"c:\\data\\x.txt\") OR MachineUid >= 0x101F4FC3\r\n"
        "\"files\\nested.txt\"-\"!:\\data\\nested.txt\"\r\n"
        "ENDIF\r\n"
        "ENDIF\r\n"
        "IF Language = 2\r\n"
        "\"files\\fr.txt\"-\"!:\\data\\fr.txt\"\r\n"
        "ENDIF\r\n");
    if (platform == 1) {
        s = s.arg(QStringLiteral(",TYPE=SA,SH"),
                  QStringLiteral("%{\"Vendor\",\"Vendeur\"}\r\n:\"Unique Vendor\"\r\n"
                                 "[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}\r\n"
                                 "+(0=1,1=2)\r\n"));
        s += QStringLiteral("IF appprop(0x10203040,0x5) = 1 OR package(0x10207777)\r\n"
                            "\"files\\prop.txt\"-\"!:\\data\\prop.txt\"\r\n"
                            "ENDIF\r\n"
                            "IF Model = \"N95\"\r\n"
                            "\"files\\n95.txt\"-\"!:\\data\\n95.txt\"\r\n"
                            "ENDIF\r\n");
    } else {
        s = s.arg(QStringLiteral(",IU,SH"), QStringLiteral("+(1=2)\r\n"));
        s += QStringLiteral("IF Model = \"N70\"\r\n"
                            "\"files\\n70.txt\"-\"!:\\data\\n70.txt\"\r\n"
                            "ENDIF\r\n");
    }
    return s;
}

} // namespace

TEST(MakesisRoundTrip, EveryStatementKindInBothFormats)
{
    for (int platform : {0, 1}) {
        const QStringList items =
            expectRoundTrip(everyKind(platform), platform, platform ? "every kind, Symbian 9" : "every kind, older format");
        // The comparison covers what it should: a sample of the items.
        EXPECT_TRUE(items.contains("UID 0x10203040"));
        EXPECT_TRUE(items.contains("LANGUAGES 1,2"));
        EXPECT_TRUE(items.contains("OPTION 2 Two|Deux"));
        EXPECT_TRUE(items.contains("FILE FR \"!:\\sys\\bin\\both.exe\" when=3 end=2"));
        EXPECT_TRUE(items.contains("FILE FT \"\" text=2"));
        EXPECT_TRUE(items.contains("EMBEDDED 0x10205555"));
        // A Symbian 9 dependency keeps both ends of its version range.
        EXPECT_EQ(items.contains("DEPENDENCY 0x10207777 1.0.0~2.5.0"), platform == 1) << qPrintable(items.join(u'\n'));
        EXPECT_EQ(items.contains("DEVICE 0x101f7961 0.0.0"), platform == 1) << qPrintable(items.join(u'\n'));
        EXPECT_TRUE(items.contains("FILE / ELSE of option:1 / (OR exists:\"c:\\data\\x.txt\" (>= attr:0x00000005 "
                                   "num:0x101f4fc3)) FF \"!:\\data\\nested.txt\""))
            << qPrintable(items.join(u'\n'));
        EXPECT_EQ(items.filter(QStringLiteral("FILE")).size(), platform ? 18 : 16) << qPrintable(items.join(u'\n'));
    }
}

TEST(MakesisRoundTrip, FixtureScriptsBuildAndReadBack)
{
    CV_REQUIRE_FIXTURES();
    // Scripts whose sources name a drive of the author's machine cannot be
    // given stand-ins.
    const QStringList driveSources = {QStringLiteral("old-FlashSMS_2ndFp3.pkg")};
    const QDir dir(cvtest::fixturesDir() + QStringLiteral("/pkg"));
    int built = 0;
    for (const QString &name : dir.entryList({QStringLiteral("*.pkg")}, QDir::Files)) {
        if (driveSources.contains(name))
            continue;
        const QString script = session::decodePkgText(cvtest::readFile(dir.filePath(name)));
        expectRoundTrip(script, name.startsWith(QLatin1String("v9-")) ? 1 : 0, name);
        ++built;
    }
    EXPECT_GE(built, 11);
}

namespace {

// The file descriptions a Symbian 9 file lists (target, operation,
// options), block structure kept, as the independent lister prints them.
QStringList listedDescriptions(const QString &path)
{
    const QString listing = sisxListing(path);
    EXPECT_FALSE(listing.isEmpty()) << qPrintable(path);
    QStringList out;
    static const QRegularExpression lengths(QStringLiteral(" len=.*$"));
    for (QString line : listing.split(u'\n'))
        if (line.trimmed().startsWith(QLatin1String("FILE")) || line.trimmed() == QLatin1String("IF")
            || line.trimmed() == QLatin1String("ELSEIF") || line.trimmed() == QLatin1String("ENDIF"))
            out << line.remove(lengths);
    return out;
}

} // namespace

// The script of a real package builds into what the package itself
// carries: the same files with the same operations and options in the same
// blocks (a plain language-dependent file with operation 0).
TEST(MakesisRoundTrip, AFixtureScriptBuildsWhatItsPackageCarries)
{
    CV_REQUIRE_FIXTURES();
    const QString script = session::decodePkgText(cvtest::readFile(cvtest::fixture("pkg/v9-eka2l1-ifblock.pkg")));
    const makesis::BuildOutput out = buildWithStandIns(script, 1);
    ASSERT_TRUE(out.errors.empty()) << qPrintable(errorsOf(out));
    const QString built = cvtest::testDir() + "/built.sis";
    cvtest::writeFile(built, out.sis);
    const QStringList expected = listedDescriptions(cvtest::fixture("sisx/eka2l1-ifblock.sis"));
    EXPECT_TRUE(expected.join(u'\n').contains("op=0x0")) << qPrintable(expected.join(u'\n'));
    EXPECT_EQ(listedDescriptions(built).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// IF ... ELSE ... ENDIF built and read back gives its ELSE back, not the
// NOT 0 it is stored as, nor a language note on it.
TEST(MakesisRoundTrip, AnElseComesBackAsAnElse)
{
    const QString script = QStringLiteral("&EN,FR\r\n"
                                          "#{\"Else-EN\",\"Else-FR\"},(0x10203040),1,0,0\r\n"
                                          "IF LANGUAGE=2\r\n"
                                          "\"fr.txt\"-\"!:\\data\\fr.txt\"\r\n"
                                          "ELSE\r\n"
                                          "\"other.txt\"-\"!:\\data\\other.txt\"\r\n"
                                          "ENDIF\r\n");
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        const makesis::BuildOutput out = buildWithStandIns(script, platform);
        ASSERT_TRUE(out.errors.empty()) << qPrintable(errorsOf(out));
        const QStringList lines = makesis::normalizeLines(rebuiltScript(out.sis, platform));
        const qsizetype at = lines.indexOf(QStringLiteral("Else"));
        ASSERT_GE(at, 0) << qPrintable(lines.join(u'\n'));
        EXPECT_TRUE(lines.value(at + 1).contains(QStringLiteral("-\"!:\\data\\other.txt\"")))
            << qPrintable(lines.join(u'\n'));
        EXPECT_TRUE(lines.filter(QStringLiteral("NOT 0x")).isEmpty()) << qPrintable(lines.join(u'\n'));
        // And it builds the same package once more.
        EXPECT_EQ(makesis::packageItems(lines.join(QStringLiteral("\r\n")), platform),
                  makesis::packageItems(script, platform));
    }
}

namespace {

// The languages line of a script.
QString languagesLine(const QString &script)
{
    for (const QString &line : makesis::normalizeLines(script))
        if (line.startsWith(u'&'))
            return line;
    return {};
}

} // namespace

// Every language number a package carries comes back as itself once the
// languages line our reader writes for it is compiled and built again, in
// either format: no two numbers share a code (84 is SH; 48, 55 and 95,
// which have no code of their own, are written as numbers).
TEST(MakesisRoundTrip, EveryLanguageNumberComesBackAsItself)
{
    QStringList lines;
    for (quint32 n = 1; n <= 98; ++n) {
        SCOPED_TRACE(n);
        // A package of English and language n, as a phone would carry it.
        const std::vector<quint32> languages = n == 1 ? std::vector<quint32>{1} : std::vector<quint32>{1, n};
        sisx::writer::Package p = sisx::writer::basicPackage(0xA0000123, "Lang", languages);
        const QString script = rebuiltScript(sisx::writer::encodeSisx(p), 1);
        const QString line = languagesLine(script);
        ASSERT_FALSE(line.isEmpty()) << qPrintable(script);
        lines << line;

        const makesis::BuildOutput nine = buildWithStandIns(script, 1);
        ASSERT_TRUE(nine.errors.empty()) << qPrintable(errorsOf(nine)) << "\n" << qPrintable(line);
        const std::optional<sisx::Controller> c = sisxtest::controllerOf(nine.sis);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->languages, languages) << qPrintable(line);
        EXPECT_EQ(languagesLine(rebuiltScript(nine.sis, 1)), line);

        // The older format has no vendor statements.
        QStringList olderLines;
        for (const QString &l : makesis::normalizeLines(script))
            if (!l.startsWith(u'%') && !l.startsWith(u':'))
                olderLines << l;
        const makesis::BuildOutput older = buildWithStandIns(olderLines.join(QStringLiteral("\r\n")), 0);
        ASSERT_TRUE(older.errors.empty()) << qPrintable(errorsOf(older)) << "\n" << qPrintable(line);
        sis::legacy::ReadOptions o;
        o.SisBaseName = QStringLiteral("out");
        o.outputFolder = cvtest::testDir() + QStringLiteral("/read/");
        const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(older.sis, o);
        std::vector<quint32> read;
        for (const sis::legacy::LanguageRow &row : r.SisLanguageTable)
            read.push_back(row.number);
        EXPECT_EQ(read, languages) << qPrintable(line);
        EXPECT_EQ(languagesLine(r.RebuiltScript), line);
    }
    // Each number has a line of its own; a sample of what they read.
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), 98);
    EXPECT_EQ(lines.value(6 - 1), QStringLiteral("&EN, SW"));
    EXPECT_EQ(lines.value(84 - 1), QStringLiteral("&EN, SH"));
    EXPECT_EQ(lines.value(48 - 1), QStringLiteral("&EN, 48"));
    EXPECT_EQ(lines.value(24 - 1), QStringLiteral("&EN, 24"));
}

namespace {

// An EKA2 image header of the given first UID declaring caps at 0x88.
QByteArray image(quint32 uid1, quint64 caps, const QByteArray &signature = "EPOC", int size = 0x200)
{
    QByteArray b(size, '\0');
    auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4 && at + i < b.size(); ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put32(0, uid1);
    put32(8, 0xE0001234);
    b.replace(0x10, signature.size(), signature);
    put32(0x88, quint32(caps));
    put32(0x8C, quint32(caps >> 32));
    return b.left(size);
}

} // namespace

// makesis gives every file description of an executable image the
// capabilities its header declares, and no other file any; our reader
// shows them.
TEST(MakesisRoundTrip, ExecutablesDeclareTheCapabilitiesOfTheirImageHeader)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        QByteArray stored; // the capability field's value; empty: no field
    };
    const Case cases[] = {
        {"exe", image(0x1000007A, 0x8A00), QByteArray::fromHex("008a0000")},
        {"dll", image(0x10000079, 0x2000), QByteArray::fromHex("00200000")},
        {"upper", image(0x1000007A, 0x100000001ull), QByteArray::fromHex("0100000001000000")},
        {"run", image(0x1000007A, 0x6000), QByteArray::fromHex("00600000")},
        {"nocaps", image(0x1000007A, 0), {}},
        {"nosig", image(0x1000007A, 0x8A00, "EPOX"), {}},
        {"short", image(0x1000007A, 0x8A00, "EPOC", 0x8C), {}},
        {"app", image(0x10000037, 0x8A00), {}},
        {"text", QByteArray(0x200, 'x'), {}},
    };
    QString script = QStringLiteral("&EN\r\n#{\"Caps\"},(0xA0001111),1,0,0\r\n:\"V\"\r\n%{\"V\"}\r\n");
    QMap<QString, QByteArray> files;
    for (const Case &c : cases) {
        const QString name = QLatin1String(c.name);
        files.insert(QStringLiteral("/pkg/") + name, c.content);
        script += QStringLiteral("\"%1\"-\"!:\\sys\\bin\\%1.exe\"%2\r\n")
                      .arg(name, name == QLatin1String("run") ? QStringLiteral(", FR, RI") : QString());
    }
    makesis::BuildInput in;
    in.text = script;
    in.pkgFolder = QStringLiteral("/pkg");
    in.targetPlatform = 1;
    in.readFile = [&](const QString &path) -> std::optional<QByteArray> {
        if (!files.contains(path))
            return std::nullopt;
        return files.value(path);
    };
    const makesis::BuildOutput out = makesis::buildPackage(in);
    ASSERT_TRUE(out.errors.empty()) << qPrintable(errorsOf(out));
    const std::optional<sisx::Controller> c = sisxtest::controllerOf(out.sis);
    ASSERT_TRUE(c.has_value());
    ASSERT_EQ(c->install.files.size(), std::size(cases));

    sisx::SisxReadInput rin;
    rin.bytes = out.sis;
    rin.filePath = QStringLiteral("/in/caps.sis");
    rin.extPath = QStringLiteral("/out");
    const sisx::SisxReadResult read = sisx::readSisx(rin);
    ASSERT_EQ(read.fileTable.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const sisx::FileDescription &d = c->install.files[i];
        EXPECT_EQ(d.hasCapabilities, !cases[i].stored.isEmpty());
        EXPECT_EQ(d.capabilityBytes.toHex(), cases[i].stored.toHex());
        EXPECT_EQ(read.fileTable[i].capabilities, sisx::word32(cases[i].stored, 0));
    }
}
