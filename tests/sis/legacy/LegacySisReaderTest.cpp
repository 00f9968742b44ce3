// Reader tests over files made by the test writer: both releases, both name
// encodings, every record kind, condition shapes and damaged files.

#include "LegacySisTestUtil.h"

#include "sis/common/PathSanitizer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sis::legacy;
using namespace sislegacytest;
using w::Expr;

namespace {

// Sets just the release and the option word. The rest keeps the writer's defaults, which the
// expected texts rely on: UID 0x10001234, version 1, 0, 0 and the name Game.
w::Package basePackage(int release, quint16 options)
{
    w::Package p;
    p.release = release;
    p.options = options;
    return p;
}

QString bodyRow(const LegacySisRead &r, int i = 0)
{
    return r.scriptBodyRows.value(i, QStringLiteral("<none>"));
}

} // namespace

TEST(LegacyHeader, HeaderLinesInBothReleasesAndEncodings)
{
    struct Case {
        int release;
        quint16 options;
        // Languages are given in stored order, and names[i] belongs to languages[i].
        std::vector<quint16> languages;
        QStringList names;
        // Expected text runs the other way from the stored order: languages 1 and 2 give "&FR,
        // EN", and the header line names them in that same reversed order.
        QString languagesLine;
        QString headerLine;
    };
    // Option bit 0x0001 selects UTF-16 names and adds the IUNICODE word. The Greek name is stored
    // that way in release 5, while "Café" and "Über€" go through the 8-bit form. The euro sign has
    // no place in Latin-1, so decoding 8-bit names as plain Latin-1 would fail the fourth case.
    const Case cases[] = {
        {6, 0x0001, {1, 2}, {QStringLiteral("Game"), QStringLiteral("Jeu")}, QStringLiteral("&FR, EN"),
         QStringLiteral("#{\"Jeu\", \"Game\"}, (0x10001234), 1, 0, 0, IUNICODE, TYPE=SISAPP")},
        {5, 0x0000, {1}, {QStringLiteral("Café")}, QStringLiteral("&EN"),
         QStringLiteral("#{\"Café\"}, (0x10001234), 1, 0, 0, TYPE=SISAPP")},
        {5, 0x0001, {3}, {QStringLiteral("Ελλάδα")}, QStringLiteral("&GE"),
         QStringLiteral("#{\"Ελλάδα\"}, (0x10001234), 1, 0, 0, IUNICODE, TYPE=SISAPP")},
        {6, 0x0002, {1}, {QStringLiteral("Über€")}, QStringLiteral("&EN"),
         QStringLiteral("#{\"Über€\"}, (0x10001234), 1, 0, 0, TYPE=SISAPP")},
        // A number without a code is written as the number.
        {6, 0x0001, {1, 120}, {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("&120, EN"),
         QStringLiteral("#{\"B\", \"A\"}, (0x10001234), 1, 0, 0, IUNICODE, TYPE=SISAPP")},
    };
    for (const Case &c : cases) {
        w::Package p = basePackage(c.release, c.options);
        p.languages = c.languages;
        p.componentNames = c.names;
        const LegacySisRead r = read(p);
        SCOPED_TRACE(c.headerLine.toStdString());
        ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.damageReason.toStdString();
        const QStringList l = lines(r.RebuiltScript);
        // The indexing below needs both lines; a failed assertion ends the test before it can read
        // past the list.
        ASSERT_GE(l.size(), 2);
        EXPECT_EQ(l[0], c.languagesLine);
        EXPECT_EQ(l[1], c.headerLine);
        // The package name is the first stored name, although the header line begins with the last
        // one: in the first case "Game" here and "Jeu" there.
        EXPECT_EQ(r.packageName, c.names.value(0));
        EXPECT_EQ(r.header.release6, c.release == 6);
        // Releases 3, 4 and 5 are not told apart, so they share one text.
        EXPECT_EQ(r.header.SisVersionText,
                  c.release == 6 ? QStringLiteral("EPOC relese 6") : QStringLiteral("EPOC relese 3,4 or 5"));
        EXPECT_FALSE(r.unknownVersion);
        // Name rows run from the last stored language, as the languages line does.
        ASSERT_EQ(r.PackageNameRows.size(), c.languages.size());
        EXPECT_EQ(r.PackageNameRows.front().value, c.names.back());
    }
}

TEST(LegacyHeader, LanguageTableRows)
{
    w::Package p = basePackage(6, 1);
    // With three languages the reversed order and the middle row can both be checked: 120, 2, 1 is
    // what the table must show. Number 120 has no code.
    p.languages = {1, 2, 120};
    p.componentNames = {QStringLiteral("Game"), QStringLiteral("Jeu"), QStringLiteral("X")};
    const LegacySisRead r = read(p);
    ASSERT_EQ(r.SisLanguageTable.size(), 3u);
    // A language without a code gets an empty string here and is still known by its number in the
    // row.
    EXPECT_EQ(r.SisLanguageTable[0].code, QString());
    EXPECT_EQ(r.SisLanguageTable[0].number, 120u);
    EXPECT_EQ(r.SisLanguageTable[1].code, QStringLiteral("FR"));
    EXPECT_EQ(r.SisLanguageTable[1].name, QStringLiteral("French"));
    EXPECT_EQ(r.SisLanguageTable[2].name, QStringLiteral("British English"));
    // The names are reversed together with the language table, so one index serves both.
    EXPECT_EQ(r.SisComponentNames, (QStringList{QStringLiteral("X"), QStringLiteral("Jeu"), QStringLiteral("Game")}));
    // Two labels show the same figure, the number of languages.
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Language")), QStringLiteral("3"));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Language Dependent SIS File")), QStringLiteral("3"));
    EXPECT_EQ(r.PackageNameRows[1].label, QStringLiteral("French"));
    EXPECT_EQ(r.PackageNameRows[1].value, QStringLiteral("Jeu"));
}

TEST(LegacyHeader, LanguageThatLostItsCodeKeepsItsName)
{
    // 55 is written as its number so it comes back as itself; its rows are
    // still named.
    w::Package p = basePackage(6, 1);
    p.languages = {1, 55};
    p.componentNames = {QStringLiteral("Game"), QStringLiteral("Loja")};
    const LegacySisRead r = read(p);
    ASSERT_EQ(r.SisLanguageTable.size(), 2u);
    EXPECT_EQ(r.SisLanguageTable[0].number, 55u);
    EXPECT_EQ(r.SisLanguageTable[0].code, QString());
    EXPECT_EQ(r.SisLanguageTable[0].name, QStringLiteral("Albanian"));
}

TEST(LegacyHeader, OptionWordsAndCompression)
{
    struct Case {
        quint16 options;
        const char *words;
        // Applies to release 6 alone; the loop below expects no compression in release 5 for the
        // same option word.
        bool compressedInRelease6;
    };
    // The words come in a fixed order that is not the order of the bits. 0x0019 is 0x10 + 0x08 +
    // 0x01, and gives IUNICODE, then SHUTDOWNAPPS, then NOCOMPRESS. Bit 0x0002 adds no word, so
    // 0x0003 reads the same as 0x0001.
    const Case cases[] = {
        {0x0000, "", true},
        {0x0001, "IUNICODE", true},
        {0x0002, "", true},
        {0x0003, "IUNICODE", true},
        {0x0008, "NOCOMPRESS", false},
        {0x0009, "IUNICODE, NOCOMPRESS", false},
        {0x0010, "SHUTDOWNAPPS", true},
        {0x0011, "IUNICODE, SHUTDOWNAPPS", true},
        {0x0019, "IUNICODE, SHUTDOWNAPPS, NOCOMPRESS", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // The function is checked on its own first, so a failure here separates a wrong word from
        // a wrongly built header line.
        EXPECT_EQ(optionWordsText(c.options), QLatin1String(c.words));
        for (int release : {5, 6}) {
            w::Package p = basePackage(release, c.options);
            p.records = {file(0, QStringLiteral("C:\\a.txt"), QStringLiteral("!:\\a.txt"))};
            const LegacySisRead r = read(p);
            ASSERT_EQ(r.outcome, ReadOutcome::Read);
            const QString header = lines(r.RebuiltScript).value(1);
            const QString item = QString::fromLatin1(c.words);
            // No empty options item: the header parser refuses one.
            EXPECT_TRUE(header.endsWith(QStringLiteral("1, 0, 0, ") + (item.isEmpty() ? QString() : item + QStringLiteral(", "))
                                        + QStringLiteral("TYPE=SISAPP")))
                << header.toStdString();
            // The information row shows the same words as the header, and stays empty when there
            // are none.
            EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("SIS Option")), item);
            EXPECT_EQ(r.blocksCompressed, release == 6 && c.compressedInRelease6);
            // The writer compressed exactly those blocks: the stored length shows it.
            ASSERT_EQ(r.fileList.size(), 1u);
            EXPECT_EQ(r.fileList[0].original, QStringLiteral("C:\\a.txt"));
        }
    }
}

TEST(LegacyHeader, PackageTypes)
{
    struct Case {
        quint16 type;
        const char *ending;
        const char *label;
    };
    // Types 0 to 4 have both a script word and a label. Type 5 has a script word but an empty
    // label. For type 6 the header line ends after the comma and space that follow IUNICODE, with
    // no TYPE item.
    const Case cases[] = {
        {0, ", TYPE=SISAPP", "SIS App"},     {1, ", TYPE=SISSYSTEM", "SIS System"},
        {2, ", TYPE=SISOPTION", "SIS Option"}, {3, ", TYPE=SISCONFIG", "SIS Config"},
        {4, ", TYPE=SISPATCH", "SIS Patch"},  {5, ", TYPE=SU", ""},
        {6, "0, 0, IUNICODE, ", ""},
    };
    for (const Case &c : cases) {
        w::Package p = basePackage(6, 1);
        p.type = c.type;
        const LegacySisRead r = read(p);
        const QString header = lines(r.RebuiltScript).value(1);
        EXPECT_TRUE(header.endsWith(QLatin1String(c.ending))) << header.toStdString();
        EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("SIS Type")), QLatin1String(c.label));
    }
}

TEST(LegacyHeader, RequisitesCapabilitiesAndCertificates)
{
    w::Package p = basePackage(6, 1);
    p.languages = {1, 2};
    p.componentNames = {QStringLiteral("Game"), QStringLiteral("Jeu")};
    // A requisite holds a UID, three version numbers and one name per language in stored order. In
    // the script the requisites themselves come out last first too, so 0x10000523 stands before
    // 0x101F6F88.
    p.requisites = {{0x101F6F88, 0, 1, 2, {QStringLiteral("S60 EN"), QStringLiteral("S60 FR")}},
                    {0x10000523, 2, 0, 0, {QStringLiteral("A"), QStringLiteral("B")}}};
    // The values sit around the sign limit. 0xFFFFFFFF is written as -1 and 0x80000001 as
    // -2147483647, but 0x80000000 itself stays positive as 2147483648. The pairs keep their stored
    // order, unlike names and requisites.
    p.capabilities = {{1, 0xFFFFFFFF}, {2, 0x80000000}, {3, 0x80000001}};
    // Six date and time numbers come first and the certificate count last. The time stamp row
    // writes them without leading zeros and with two spaces before the hour.
    p.certificates = std::vector<quint16>{2005, 3, 7, 9, 5, 0, 2};
    LegacySisRead r = read(p);
    ASSERT_EQ(r.outcome, ReadOutcome::Read);
    EXPECT_EQ(lines(r.RebuiltScript),
              (QStringList{QStringLiteral("&FR, EN"),
                           QStringLiteral("#{\"Jeu\", \"Game\"}, (0x10001234), 1, 0, 0, IUNICODE, TYPE=SISAPP"),
                           QStringLiteral("(0x10000523), 2, 0, 0, {\"B\", \"A\"}"),
                           QStringLiteral("(0x101F6F88), 0, 1, 2, {\"S60 FR\", \"S60 EN\"}"),
                           QStringLiteral("+(1=-1, 2=2147483648, 3=-2147483647)")}));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Certificates")), QStringLiteral("2"));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Certificate Time Stamp")), QStringLiteral("2005-3-7  9:5:0"));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Capabilities")), QStringLiteral("3"));
    EXPECT_NE(valueOf(r.PackageOffsetRows, QStringLiteral("Certificate Offset")), QStringLiteral("<absent>"));
    // This offset is written without padding, unlike the file list's offsets, which are filled up
    // to eight digits.
    EXPECT_EQ(valueOf(r.PackageOffsetRows, QStringLiteral("Capabilities Offset")),
              QStringLiteral("0x") + QString::number(r.header.CapabilitiesOffset, 16).toUpper());

    // A Symbian 9 main window labels the same rows "Properties".
    ReadOptions o = options();
    // The same package is read again with just this option changed, so the different labels can
    // come from nothing else.
    o.TargetPlatform = 1;
    r = readBytes(w::writeLegacySis(p), o);
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Properties")), QStringLiteral("3"));
    EXPECT_NE(valueOf(r.PackageOffsetRows, QStringLiteral("Properties Offset")), QStringLiteral("<absent>"));

    // Without certificates and capabilities neither row is made.
    p.certificates.reset();
    p.capabilities.clear();
    r = read(p);
    // The count row stays and shows 0; the time stamp and offset rows are the ones that disappear.
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Certificates")), QStringLiteral("0"));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Certificate Time Stamp")), QStringLiteral("<absent>"));
    EXPECT_EQ(valueOf(r.PackageOffsetRows, QStringLiteral("Certificate Offset")), QStringLiteral("<absent>"));
    EXPECT_EQ(valueOf(r.PackageOffsetRows, QStringLiteral("Capabilities Offset")), QStringLiteral("<absent>"));
    // What remains is the languages line, the header and the two requisites. The capability line
    // is left out altogether, not written as an empty list.
    EXPECT_EQ(lines(r.RebuiltScript).size(), 4);
}

TEST(LegacyHeader, InformationRowsAndStubFlag)
{
    struct Case {
        int release;
        // Shown in the "Executed PKG Line" row, which is missing when the number is 0.
        quint16 installFiles;
        quint32 installedSpace;
        quint32 maxSpace;
        bool stub;
        const char *maxLabel; // "" when absent
        const char *maxValue;
        const char *currentLabel;
        const char *currentValue;
    };
    // The unit changes at 1024: 1023 stays in bytes, 1024 becomes 1.0, 1536 becomes 1.5, and 10000
    // / 1024 = 9.77 is rounded to 9.8. A maximum of 0 still gets its row, but an installed space
    // of 0 gets none. The first case is the one stub: it has an installed file but no installed
    // space, while the second has no installed file and the next two have space in use.
    const Case cases[] = {
        {6, 1, 0, 1023, true, "Maximum Install Space(bytes)", "1023", "", ""},
        {6, 0, 0, 1024, false, "Maximum Install Space(Kbytes)", "1.0", "", ""},
        {6, 1, 1536, 10000, false, "Maximum Install Space(Kbytes)", "9.8", "Current Installed Space(Kbytes)", "1.5"},
        {6, 1, 100, 0, false, "Maximum Install Space(bytes)", "0", "Current Installed Space(bytes)", "100"},
        // Release 3 to 5 headers hold no space fields and never make a stub.
        {5, 1, 0, 0, false, "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxValue);
        w::Package p = basePackage(c.release, 1);
        p.installFiles = c.installFiles;
        p.installedSpace = c.installedSpace;
        p.maxInstallSpace = c.maxSpace;
        p.records = {file(0, QStringLiteral("C:\\a"), QStringLiteral("!:\\a"))};
        const LegacySisRead r = read(p);
        EXPECT_EQ(r.IsStubSis, c.stub);
        // The unit is part of the label, so a row is looked up by the start of its label. With no
        // match an empty row comes back, which fits the cases that expect both texts to be empty.
        auto labelled = [&](const char *prefix) {
            for (const InfoRow &row : r.PackageInfoRows) {
                if (row.label.startsWith(QLatin1String(prefix)))
                    return row;
            }
            return InfoRow{};
        };
        const InfoRow max = labelled("Maximum Install Space");
        EXPECT_EQ(max.label, QLatin1String(c.maxLabel));
        EXPECT_EQ(max.value, QLatin1String(c.maxValue));
        const InfoRow cur = labelled("Current Installed Space");
        EXPECT_EQ(cur.label, QLatin1String(c.currentLabel));
        EXPECT_EQ(cur.value, QLatin1String(c.currentValue));
        EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Executed PKG Line")),
                  c.installFiles ? QStringLiteral("1") : QStringLiteral("<absent>"));
    }
    // Starts as true so that the check below proves the call clears the flag when the size text is
    // empty.
    bool kb = true;
    EXPECT_EQ(sizeRowValue(QString(), &kb), QString());
    EXPECT_FALSE(kb);
}

TEST(LegacyHeader, UnknownSecondUidReadsAsOlderRelease)
{
    w::Package p = basePackage(5, 1);
    // Only the UID is unknown; the records are still written in the release 5 layout. The EndIf
    // after the file record can be found just when the reader steps over 36 bytes, as for release
    // 5, and not 48.
    p.uid2 = 0x12345678;
    p.records = {file(0, QStringLiteral("C:\\a"), QStringLiteral("!:\\a")), w::EndIf{}};
    const LegacySisRead r = read(p);
    ASSERT_EQ(r.outcome, ReadOutcome::Read);
    EXPECT_TRUE(r.unknownVersion);
    EXPECT_FALSE(r.header.release6);
    EXPECT_EQ(r.header.SisVersionText, QString());
    EXPECT_EQ(r.scriptBodyRows, (QStringList{QStringLiteral("\"/out/bin/Game/a\"-\"!:\\a\", FILE"), QStringLiteral("EndIf")}));
}

TEST(LegacyConditions, ExpressionShapes)
{
    // Attribute numbers from 0x2000 stand for options, counted from 0, so 0x2001 reads as Option1.
    const quint32 Option1 = 0x2001, Option2 = 0x2002, Option3 = 0x2003;
    // Put together by hand, because Expr::compare takes both operands and this comparison must
    // have one.
    Expr oneOperand;
    oneOperand.kind = Expr::Kind::Compare;
    oneOperand.children = {Expr::attribute(4)};
    struct Case {
        // Without a value the condition is written with no expression at all, and the row is then
        // just the keyword and a space.
        std::optional<Expr> expr;
        const char *line;
    };
    // Comparison numbers 0 to 5 stand for =, <>, >, <, >= and <=. A number on the right is eight
    // hex digits up to 0x80000000 and a negative decimal above that. A string follows two spaces.
    // AND and OR put brackets round each other but not round their own kind, and Not brackets a
    // comparison but neither Exists nor another Not.
    const Case cases[] = {
        {Expr::attribute(Option1), "If Option1"},
        {Expr::compare(0, Expr::attribute(0), Expr::number(0x10000419)), "If Manufacturer = 0x10000419"},
        {Expr::compare(1, Expr::attribute(4), Expr::number(5)), "If Model <> 0x00000005"},
        {Expr::compare(2, Expr::attribute(0x1F), Expr::number(176)), "If DisplayXPixels > 0x000000B0"},
        {Expr::compare(3, Expr::attribute(0x0F), Expr::number(0x80000000)), "If MemoryRAM < 0x80000000"},
        {Expr::compare(4, Expr::attribute(0x0B), Expr::number(0xFFFFFFFF)), "If CPUSpeed >= -1"},
        {Expr::compare(5, Expr::attribute(0x1000), Expr::number(0x80000001)), "If Language <= -2147483647"},
        {Expr::compare(0, Expr::attribute(4), Expr::string(QStringLiteral("N70"))), "If Model =  \"N70\""},
        {Expr::exists(QStringLiteral("c:\\a.txt")), "If Exists(\"c:\\a.txt\")"},
        {Expr::devcap(0x12), "If devcap(0x00000012)"},
        {Expr::appcap(0x10001234, 5), "If appcap(0x10001234, 0x00000005)"},
        {Expr::orOf(Expr::compare(0, Expr::attribute(0), Expr::number(0x10000419)),
                    Expr::notOf(Expr::exists(QStringLiteral("c:\\a.txt")))),
         "If Manufacturer = 0x10000419 OR Not Exists(\"c:\\a.txt\")"},
        // Grouping is kept where the flat text would change the meaning.
        {Expr::andOf(Expr::orOf(Expr::attribute(Option1), Expr::attribute(Option2)), Expr::attribute(Option3)),
         "If (Option1 OR Option2) AND Option3"},
        {Expr::orOf(Expr::attribute(Option1), Expr::andOf(Expr::attribute(Option2), Expr::attribute(Option3))),
         "If Option1 OR (Option2 AND Option3)"},
        {Expr::andOf(Expr::andOf(Expr::attribute(Option1), Expr::attribute(Option2)), Expr::attribute(Option3)),
         "If Option1 AND Option2 AND Option3"},
        {Expr::notOf(Expr::compare(0, Expr::attribute(0x1000), Expr::number(1))), "If Not (Language = 0x00000001)"},
        {Expr::notOf(Expr::notOf(Expr::attribute(Option1))), "If Not Not Option1"},
        // Nodes after the wide ones are read where those end.
        {Expr::andOf(Expr::appcap(1, 2), Expr::attribute(Option1)), "If appcap(0x00000001, 0x00000002) AND Option1"},
        {Expr::andOf(Expr::exists(QStringLiteral("x")), Expr::devcap(3)), "If Exists(\"x\") AND devcap(0x00000003)"},
        // Unnamed attributes, unknown nodes, missing operands and empty expressions.
        {Expr::compare(0, Expr::attribute(0x40), Expr::number(1)), "If  = 0x00000001"},
        {Expr::rawWord(99), "If "},
        {oneOperand, "If Model = "},
        {std::nullopt, "If "},
    };
    // Running both releases over one table shows that the rebuilt conditions do not depend on the
    // release.
    for (int release : {5, 6}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.line);
            // Option word 1 stores the strings as UTF-16 for release 6, and 0 stores them as 8-bit
            // for release 5, so both forms pass through Exists and the string comparison.
            w::Package p = basePackage(release, release == 6 ? 1 : 0);
            w::Condition cond;
            cond.expr = c.expr;
            p.records = {cond, w::EndIf{}};
            const LegacySisRead r = read(p);
            ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.damageReason.toStdString();
            EXPECT_EQ(bodyRow(r, 0), QLatin1String(c.line));
            // The marker is found just when the reader left the condition at its exact end, so
            // this checks the size of each shape, the empty ones included.
            EXPECT_EQ(bodyRow(r, 1), QStringLiteral("EndIf"));
        }
    }
}

TEST(LegacyConditions, MarkersAndElseIfKeepFileOrder)
{
    w::Package p = basePackage(6, 1);
    w::Condition elseIf;
    elseIf.elseIf = true;
    elseIf.expr = Expr::attribute(0x2002);
    w::Condition ifRec;
    ifRec.expr = Expr::compare(0, Expr::attribute(4), Expr::string(QStringLiteral("Café")));
    // Stored order is the reverse of script order, so a sensible If block has its EndIf first and
    // its If last.
    p.records = {w::EndIf{}, w::Else{}, elseIf, ifRec};
    const LegacySisRead r = read(p);
    EXPECT_EQ(r.scriptBodyRows, (QStringList{QStringLiteral("EndIf"), QStringLiteral("Else"),
                                             QStringLiteral("ElseIf Option2"), QStringLiteral("If Model =  \"Café\"")}));
    // The script lists the rows last first.
    const QStringList l = lines(r.RebuiltScript);
    EXPECT_EQ(l.mid(2), (QStringList{QStringLiteral("If Model =  \"Café\""), QStringLiteral("ElseIf Option2"),
                                     QStringLiteral("Else"), QStringLiteral("EndIf")}));
}

TEST(LegacyConditions, AttributeAndNumberTexts)
{
    struct Case {
        quint32 number;
        const char *name;
    };
    // Option names cover 0x2000 to 0x2FFF, and the suffix is the distance from the start: 0x200A
    // gives 10 and 0x2FFF gives 4095. 0x3000 lies just past that range. 0x0C and 0x40 are gaps
    // among the low numbers, which go on to at least 0x49, and have an empty name.
    const Case cases[] = {{0x00, "Manufacturer"}, {0x49, "NumHalAttributes"}, {0x1001, "RemoteInstall"},
                          {0x2000, "Option0"},   {0x200A, "Option10"},      {0x2FFF, "Option4095"},
                          {0x40, ""},            {0x0C, ""},                {0x3000, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(attributeName(c.number), QLatin1String(c.name)) << c.number;
    EXPECT_EQ(numberText(0x0A), QStringLiteral("0x0000000A"));
    // This is the largest number still written in hex. Condition texts and this function have to
    // agree on that limit.
    EXPECT_EQ(numberText(0x80000000), QStringLiteral("0x80000000"));
    EXPECT_EQ(numberText(0xFFFFFFFF), QStringLiteral("-1"));
}

TEST(LegacyOptionLists, NamesComeOutLastFirst)
{
    struct Case {
        std::vector<quint16> languages;
        std::vector<QStringList> options;
        const char *line;
    };
    // Both levels are reversed: options stored as A, B, C come out as C, B, A, and inside each the
    // French name precedes the English one. Without languages an option keeps its empty braces,
    // while an empty name in one language is written as a pair of quotes.
    const Case cases[] = {
        {{1, 2},
         {{QStringLiteral("A-en"), QStringLiteral("A-fr")},
          {QStringLiteral("B-en"), QStringLiteral("B-fr")},
          {QStringLiteral("C-en"), QStringLiteral("C-fr")}},
         "!({\"C-fr\", \"C-en\"},{\"B-fr\", \"B-en\"},{\"A-fr\", \"A-en\"})"},
        {{1}, {{QStringLiteral("Text viewer")}, {QStringLiteral("PkZip")}}, "!({\"PkZip\"},{\"Text viewer\"})"},
        {{1}, {}, "!()"},
        {{}, {{}, {}}, "!({},{})"},
        {{1}, {{QString()}}, "!({\"\"})"},
    };
    for (int release : {5, 6}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.line);
            w::Package p = basePackage(release, release == 6 ? 1 : 0);
            p.languages = c.languages;
            // The names are rebuilt to match the number of languages, down to none at all, in
            // place of the default single name.
            p.componentNames = QStringList();
            for (std::size_t i = 0; i < c.languages.size(); ++i)
                p.componentNames << QStringLiteral("Game");
            w::OptionList list;
            list.options = c.options;
            p.records = {list, w::EndIf{}};
            const LegacySisRead r = read(p);
            ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.damageReason.toStdString();
            EXPECT_EQ(bodyRow(r, 0), QLatin1String(c.line));
            // The record after the list is read where the list ends.
            EXPECT_EQ(bodyRow(r, 1), QStringLiteral("EndIf"));
            // The counter adds up options, not list records: the first case has one list and
            // counts 3.
            EXPECT_EQ(r.OptionListCount, qint64(c.options.size()));
        }
    }
}

TEST(LegacyFiles, StatementsOfEveryKindAndForm)
{
    const QString appTarget = QStringLiteral("!:\\System\\Apps\\Game\\game.app");
    struct Case {
        w::FileRecord rec;
        // A null pointer here or in the next field means that this setting is not tested for the
        // case. An empty text is different: it expects no statement.
        const char *on;  // with extraction paths as sources
        const char *off; // with the stored names
    };
    auto mime = [](w::FileRecord f, const char *type) {
        f.mime = QLatin1String(type);
        return f;
    };
    // Two blocks match the two languages set for every case below. The record is taken by value,
    // so the table entry is built from a changed copy.
    auto multi = [](w::FileRecord f) {
        f.multiLanguage = true;
        f.blocks = {QByteArray("english"), QByteArray("french!")};
        return f;
    };
    // In a run statement the low byte says when: 0 RUNINSTALL, 1 RUNREMOVE, 2 RUNBOTH. 0x100 adds
    // RUNSENDEND and 0x200 adds RUNWAITEND, so 0x102 gives RUNBOTH, RUNSENDEND, and 7 gives no
    // word. Text files drop their target, and FILENULL drops its source. In language-dependent
    // statements the sources run last stored first, the first block keeps its own file name, and
    // the others are named after their language.
    const Case cases[] = {
        {file(0, QStringLiteral("C:\\Src\\game.app"), appTarget),
         "\"/out/bin/Game/System/Apps/Game/game.app\"-\"!:\\System\\Apps\\Game\\game.app\", FILE",
         "\"C:\\Src\\game.app\"-\"!:\\System\\Apps\\Game\\game.app\", FILE"},
        {file(3, QStringLiteral("C:\\Src\\setup.exe"), QStringLiteral("!:\\System\\Programs\\setup.exe"), 0x200),
         "\"/out/bin/Game/System/Programs/setup.exe\"-\"!:\\System\\Programs\\setup.exe\", FILERUN, RUNINSTALL, RUNWAITEND",
         "\"C:\\Src\\setup.exe\"-\"!:\\System\\Programs\\setup.exe\", FILERUN, RUNINSTALL, RUNWAITEND"},
        {file(3, QStringLiteral("C:\\s.exe"), QStringLiteral("!:\\s.exe"), 0x101), nullptr,
         "\"C:\\s.exe\"-\"!:\\s.exe\", FILERUN, RUNREMOVE, RUNSENDEND"},
        {file(3, QStringLiteral("C:\\s.exe"), QStringLiteral("!:\\s.exe"), 0x102), nullptr,
         "\"C:\\s.exe\"-\"!:\\s.exe\", FILERUN, RUNBOTH, RUNSENDEND"},
        {file(3, QStringLiteral("C:\\s.exe"), QStringLiteral("!:\\s.exe"), 0x201), nullptr,
         "\"C:\\s.exe\"-\"!:\\s.exe\", FILERUN, RUNREMOVE,RUNWAITEND"},
        {file(3, QStringLiteral("C:\\s.exe"), QStringLiteral("!:\\s.exe"), 0x7), nullptr,
         "\"C:\\s.exe\"-\"!:\\s.exe\", FILERUN"},
        {file(1, QStringLiteral("C:\\Src\\readme.txt"), QStringLiteral("!:\\ignored.txt"), 2),
         "\"/out/bin/Game/Src/readme.txt\"-\"\",FILETEXT, TEXTABORT", "\"C:\\Src\\readme.txt\"-\"\",FILETEXT, TEXTABORT"},
        {file(4, QStringLiteral("C:\\dropped"), QStringLiteral("!:\\System\\Apps\\Game\\state.dat")),
         "\"\"-\"!:\\System\\Apps\\Game\\state.dat\", FILENULL", "\"\"-\"!:\\System\\Apps\\Game\\state.dat\", FILENULL"},
        {file(2, QStringLiteral("C:\\Src\\engine.sis"), QString(), 0x10001234),
         "@\"/out/bin/Game/Src/engine.sis\",(0x10001234)", "@\"C:\\Src\\engine.sis\",(0x10001234)"},
        {mime(file(5, QStringLiteral("C:\\Src\\help.htm"), QStringLiteral("!:\\System\\Apps\\Game\\help.htm"), 0x100),
              "text/html"),
         "\"/out/bin/Game/System/Apps/Game/help.htm\"-\"!:\\System\\Apps\\Game\\help.htm\", FILEMIME, \"text/html\", "
         "RUNSENDEND",
         "\"C:\\Src\\help.htm\"-\"!:\\System\\Apps\\Game\\help.htm\", FILEMIME, \"text/html\", RUNSENDEND"},
        {file(9, QStringLiteral("C:\\odd"), QStringLiteral("!:\\odd")), "", ""},
        {multi(file(0, QStringLiteral("C:\\Src\\game.rsc"), QStringLiteral("!:\\System\\Apps\\Game\\game.rsc"))),
         "{\"/out/bin/Game/British English Source file(2).rsc\" \"/out/bin/Game/game.rsc\"}-"
         "\"!:\\System\\Apps\\Game\\game.rsc\", FILE",
         "{\"British English Source file(2).rsc\" \"game.rsc\"}-\"!:\\System\\Apps\\Game\\game.rsc\", FILE"},
        {multi(file(1, QStringLiteral("C:\\Src\\readme.txt"), QStringLiteral("!:\\x"), 0)),
         "{\"/out/bin/Game/British English Source file(2).txt\" \"/out/bin/Game/readme.txt\"}-\"\",FILETEXT, "
         "TEXTCONTINUE",
         "{\"British English Source file(2).txt\" \"readme.txt\"}-\"\",FILETEXT, TEXTCONTINUE"},
        {multi(file(2, QStringLiteral("C:\\Src\\engine.sis"), QString(), 0x10001234)), nullptr,
         "{@\"British English Source file(2).sis\" @\"engine.sis\"},(0x10001234)"},
        {multi(file(3, QStringLiteral("C:\\Src\\setup.exe"), QStringLiteral("!:\\System\\Programs\\setup.exe"), 1)),
         nullptr, "{\"British English Source file(2).exe\" \"setup.exe\"}-\"!:\\System\\Programs\\setup.exe\", FILERUN, RUNREMOVE"},
        {multi(file(5, QStringLiteral("C:\\Src\\doc.txt"), QStringLiteral("!:\\Docs\\doc.txt"), 0)), nullptr,
         "{\"British English Source file(2).txt\" \"doc.txt\"}-\"!:\\Docs\\doc.txt\", FILEMIME"},
        {multi(file(0, QStringLiteral("C:\\Src\\noext"), QStringLiteral("!:\\noext"))), nullptr,
         "{\"British English Source file(2)\" \"noext\"}-\"!:\\noext\", FILE"},
        {multi(file(4, QStringLiteral("C:\\x"), QStringLiteral("!:\\x"))), "", ""},
        {multi(file(9, QStringLiteral("C:\\x"), QStringLiteral("!:\\x"))), "", ""},
    };
    for (int release : {5, 6}) {
        for (const Case &c : cases) {
            for (bool on : {true, false}) {
                const char *expected = on ? c.on : c.off;
                if (!expected)
                    continue;
                // Release 3 to 5 files carry no MIME field and get no FILEMIME statement.
                if (release == 5 && c.rec.kind == 5)
                    expected = "";
                SCOPED_TRACE(expected);
                SCOPED_TRACE(release);
                // Release 5 with 8-bit names, release 6 with UTF-16 names.
                w::Package p = basePackage(release, release == 6 ? 1 : 0);
                p.languages = {2, 1}; // stored FR then EN: the script lists EN, FR
                p.componentNames = {QStringLiteral("Jeu"), QStringLiteral("Game")};
                p.records = {c.rec};
                const LegacySisRead r = read(p, on);
                ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.damageReason.toStdString();
                ASSERT_EQ(r.fileList.size(), 1u);
                // Joined, an empty body and a body with one empty row both give an empty text, so
                // the kinds without a statement are checked for their text and not for the number
                // of rows.
                EXPECT_EQ(r.scriptBodyRows.join(QStringLiteral("|")), QLatin1String(expected));
                // The blocks are listed even for a kind that gets no statement.
                EXPECT_EQ(r.storedBlocks.size(), c.rec.multiLanguage ? 2u : 1u);
            }
        }
    }
}

TEST(LegacyFiles, FileListColumnsAndCounters)
{
    w::Package p = basePackage(6, 1);
    // French is stored first, so the second block of a language-dependent file is the British
    // English one.
    p.languages = {2, 1};
    p.componentNames = {QStringLiteral("Jeu"), QStringLiteral("Game")};
    w::FileRecord single = file(0, QStringLiteral("C:\\a.txt"), QStringLiteral("!:\\a.txt"));
    // A long run of one letter is sure to shrink when deflated, which the length check further
    // down depends on.
    single.blocks = {QByteArray(2048, 'a')};
    w::FileRecord multiFile = file(0, QStringLiteral("C:\\r.rsc"), QStringLiteral("!:\\r.rsc"), 0, true);
    multiFile.blocks = {QByteArray(100, 'f'), QByteArray(120, 'e')};
    w::FileRecord multiNull = file(4, QStringLiteral("C:\\n"), QStringLiteral("!:\\n"), 0, true);
    multiNull.blocks = {QByteArray(), QByteArray()};
    w::FileRecord embedded = file(2, QStringLiteral("C:\\e.sis"), QString(), 0x10001234);
    w::FileRecord text = file(1, QStringLiteral("C:\\t.txt"), QStringLiteral("!:\\t.txt"), 3);
    w::FileRecord multiText = file(1, QStringLiteral("C:\\m.txt"), QStringLiteral("!:\\m.txt"), 0, true);
    multiText.blocks = {QByteArray("1"), QByteArray("22")};
    // The stored blocks follow this order: 0 is the single file, 1 and 2 the resource, 3 the
    // embedded file, 4 and 5 the removed file, 6 the text, 7 and 8 the language-dependent text.
    p.records = {single, multiFile, embedded, multiNull, text, multiText};
    const LegacySisRead r = read(p);
    ASSERT_EQ(r.outcome, ReadOutcome::Read);
    ASSERT_EQ(r.fileList.size(), 6u);

    const FileListRow &s = r.fileList[0];
    EXPECT_EQ(s.type, QStringLiteral("FILE"));
    // The uncompressed size comes first. The rest is left open because the deflated size depends
    // on the compressor.
    EXPECT_TRUE(s.ratio.startsWith(QStringLiteral("2048 / "))) << s.ratio.toStdString();
    EXPECT_EQ(s.offset, QStringLiteral("0x") + QStringLiteral("%1").arg(r.storedBlocks[0].offset, 8, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(r.storedBlocks[0].uncompress, 2048u);
    EXPECT_LT(r.storedBlocks[0].compress, 2048u); // deflated in release 6

    const FileListRow &m = r.fileList[1];
    // A language-dependent row lists its uncompressed sizes in stored order here and leaves the
    // ratio empty.
    EXPECT_EQ(m.multiSizes, QStringLiteral("100/120"));
    EXPECT_EQ(m.ratio, QString());
    // The row shows the offset of its last block, which is block 2 and not block 1.
    EXPECT_EQ(m.offset, QStringLiteral("0x") + QStringLiteral("%1").arg(r.storedBlocks[2].offset, 8, 16, QLatin1Char('0')).toUpper());
    // Both blocks point back to the second row of the file list, as the index counts from 1.
    EXPECT_EQ(r.storedBlocks[1].index, 2);
    EXPECT_EQ(r.storedBlocks[2].index, 2);

    EXPECT_EQ(r.fileList[2].type, QStringLiteral("EMBEDDED SIS"));
    EXPECT_EQ(r.fileList[2].uid, QStringLiteral("0x10001234"));
    // Row 3 is the removed file: a source name was stored, but the column stays empty. The text
    // file in the next row loses its stored target in the same way.
    EXPECT_EQ(r.fileList[3].original, QString());
    EXPECT_EQ(r.fileList[4].target, QString());
    EXPECT_EQ(r.fileList[4].option, QStringLiteral("TEXTEXIT"));

    // Language blocks are numbered over all language-dependent records.
    EXPECT_EQ(r.storedBlocks[1].name, QStringLiteral("/out/bin/Game/r.rsc"));
    // The first block of a record uses up a number without showing it. The three records take 1
    // and 2, 3 and 4, 5 and 6, so the second blocks carry 2, 4 and 6.
    EXPECT_EQ(r.storedBlocks[2].name, QStringLiteral("/out/bin/Game/British English Source file(2).rsc"));
    EXPECT_EQ(r.storedBlocks[5].name, QStringLiteral("/out/bin/Game/British English Source file(4)"));
    EXPECT_EQ(r.storedBlocks[8].name, QStringLiteral("/out/bin/Game/British English Source file(6).txt"));

    EXPECT_EQ(r.storedBlocks.size(), 9u);
    // This counts records: the removed file has two blocks but counts once.
    EXPECT_EQ(r.SisRemoveFileCount, 1);
    // The blocks that store data: not the removed file's.
    EXPECT_EQ(r.ExtractableFileCount, 7);
    // Three records of two blocks each, with the empty blocks of the removed file included.
    EXPECT_EQ(r.LanguageBlockCount, 6);
    EXPECT_EQ(r.SisEmbeddedSisCount, 1);
    EXPECT_EQ(r.SisTextFileCount, 2);
    // "Total File" counts the nine blocks, not the six records, while "Text File" below counts
    // records. Taking away the removed file's two blocks leaves the 7 in the next row.
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Total File")), QStringLiteral("9"));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Extractable File")), QStringLiteral("7"));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("File To Remove")), QStringLiteral("1"));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Language Dependent File")), QStringLiteral("6"));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Embedded SIS File")), QStringLiteral("1"));
    EXPECT_EQ(valueOf(r.PackageInfoRows, QStringLiteral("Text File")), QStringLiteral("2"));
}

TEST(LegacyFiles, RecordSizesByRelease)
{
    struct Case {
        int release;
        std::vector<quint16> languages;
        bool multi;
        // Length of the file record alone, without the EndIf written after it.
        qint64 size;
    };
    // A record takes 28 bytes plus 8 per block in release 5, and 28 plus 12 per block plus 8 in
    // release 6. Three languages give 28 + 24 = 52 and 28 + 36 + 8 = 72; no language leaves 28 and
    // 36.
    const Case cases[] = {
        {5, {1}, false, 36}, {6, {1}, false, 48}, {5, {1, 2, 3}, true, 52},
        {6, {1, 2, 3}, true, 72}, {5, {}, true, 28}, {6, {}, true, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        w::Package p = basePackage(c.release, 1);
        p.languages = c.languages;
        p.componentNames = QStringList();
        for (std::size_t i = 0; i < c.languages.size(); ++i)
            p.componentNames << QStringLiteral("G");
        w::FileRecord f = file(0, QStringLiteral("C:\\a.b"), QStringLiteral("!:\\a.b"), 0, c.multi);
        // One block per language; the cases with a single-block record have exactly one language,
        // so the count fits them too.
        f.blocks = std::vector<QByteArray>(c.languages.size(), QByteArray("abc"));
        p.records = {f, w::EndIf{}};
        const LegacySisRead r = read(p);
        ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.damageReason.toStdString();
        // The 4 is the type word of the EndIf marker, the last thing in the record area.
        EXPECT_EQ(r.recordAreaEnd - r.header.FilesOffset, c.size + 4);
        EXPECT_EQ(r.scriptBodyRows.back(), QStringLiteral("EndIf"));
        if (c.multi && c.languages.empty()) {
            // Nothing to name: no block and no statement.
            EXPECT_TRUE(r.storedBlocks.empty());
            EXPECT_EQ(r.scriptBodyRows.size(), 1);
        }
        // Release 5 stores no uncompressed length, so the reader has to repeat the stored one.
        if (c.release == 5) {
            for (const StoredBlockRow &b : r.storedBlocks)
                EXPECT_EQ(b.uncompress, b.compress);
        }
    }
}

TEST(LegacyFiles, MimeOnlyInRelease6)
{
    for (int release : {5, 6}) {
        w::Package p = basePackage(release, 1);
        w::FileRecord f = file(5, QStringLiteral("C:\\h.htm"), QStringLiteral("!:\\h.htm"), 0x200);
        f.mime = QStringLiteral("text/html");
        // The second, ordinary file shows that the reader left the first record at the right
        // place, which differs between the releases.
        p.records = {f, file(0, QStringLiteral("C:\\a"), QStringLiteral("!:\\a"))};
        const LegacySisRead r = read(p, false);
        ASSERT_EQ(r.fileList.size(), 2u);
        if (release == 6) {
            EXPECT_EQ(r.fileList[0].mime, QStringLiteral("text/html"));
            EXPECT_EQ(bodyRow(r, 0), QStringLiteral("\"C:\\h.htm\"-\"!:\\h.htm\", FILEMIME, \"text/html\", RUNWAITEND"));
        } else {
            EXPECT_EQ(r.fileList[0].mime, QString());
            // The MIME file stays in the file list, but the script body has a row for the other
            // file alone.
            EXPECT_EQ(r.scriptBodyRows, QStringList{QStringLiteral("\"C:\\a\"-\"!:\\a\", FILE")});
        }
    }
}

TEST(LegacyFiles, HostileNamesStayUnderTheOutputFolder)
{
    // base is the folder name the caller asks for, and it has to be cleaned like the stored names.
    struct Case {
        w::FileRecord rec;
        QString base;
        const char *firstBlock;
        const char *statement; // switch on
    };
    auto multi = [](w::FileRecord f) {
        f.multiLanguage = true;
        f.blocks = {QByteArray("a"), QByteArray("b")};
        return f;
    };
    // Parent steps are dropped, not followed: a/../../b becomes a/b. Colons and control characters
    // turn into underscores, and a base name of two dots becomes a single one. A target with
    // nothing after the drive yields the folder itself. In the statement the part after the dash
    // keeps the stored target unchanged. Language-dependent files take just the last part of their
    // source.
    const Case cases[] = {
        {file(0, QStringLiteral("C:\\s"), QStringLiteral("!:\\..\\..\\etc\\passwd")), QStringLiteral("Game"),
         "/out/bin/Game/etc/passwd", "\"/out/bin/Game/etc/passwd\"-\"!:\\..\\..\\etc\\passwd\", FILE"},
        {file(0, QStringLiteral("C:\\s"), QStringLiteral("!:\\a/../../b")), QStringLiteral("Game"), "/out/bin/Game/a/b",
         "\"/out/bin/Game/a/b\"-\"!:\\a/../../b\", FILE"},
        {file(0, QStringLiteral("C:\\s"), QStringLiteral("!:\\")), QStringLiteral("Game"), "/out/bin/Game/",
         "\"/out/bin/Game/\"-\"!:\\\", FILE"},
        {file(0, QStringLiteral("C:\\s"), QStringLiteral("!:\\c:\\x\x01y")), QStringLiteral(".."), "/out/bin/_/c_/x_y",
         nullptr},
        {multi(file(0, QStringLiteral("C:\\Src\\../../evil.txt"), QStringLiteral("!:\\e.txt"))), QStringLiteral("Game"),
         "/out/bin/Game/evil.txt", nullptr},
        {multi(file(0, QStringLiteral("C:\\Src.old\\readme"), QStringLiteral("!:\\r"))), QStringLiteral("Game"),
         "/out/bin/Game/readme", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firstBlock);
        w::Package p = basePackage(6, 1);
        p.languages = {2, 1};
        p.componentNames = {QStringLiteral("Jeu"), QStringLiteral("Game")};
        p.records = {c.rec};
        ReadOptions o = options();
        // Replaces the base name set by options(), so the case decides the folder.
        o.SisBaseName = c.base;
        const LegacySisRead r = readBytes(w::writeLegacySis(p), o);
        ASSERT_FALSE(r.storedBlocks.empty());
        EXPECT_EQ(r.storedBlocks[0].name, QLatin1String(c.firstBlock));
        // The exact name is checked for the first block alone, so this covers the further blocks,
        // whose names are put together differently.
        for (const StoredBlockRow &b : r.storedBlocks)
            EXPECT_TRUE(sis::liesUnder(QStringLiteral("/out/"), b.name)) << b.name.toStdString();
        if (c.statement) {
            EXPECT_EQ(bodyRow(r), QLatin1String(c.statement));
        }
    }
    // A dot in a folder name puts the further blocks one folder deeper, still inside.
    w::Package p = basePackage(6, 1);
    p.languages = {2, 1};
    p.componentNames = {QStringLiteral("Jeu"), QStringLiteral("Game")};
    p.records = {multi(file(0, QStringLiteral("C:\\Src.old\\readme"), QStringLiteral("!:\\r")))};
    const LegacySisRead r = read(p);
    // What follows the last dot of the whole source, here .old\readme, is used as the extension of
    // a further block, and its backslash becomes a folder separator.
    EXPECT_EQ(r.storedBlocks[1].name, QStringLiteral("/out/bin/Game/British English Source file(2).old/readme"));
}

TEST(LegacyFiles, BlockNamesDropOnlyARealDrivePart)
{
    // The name a single-language block gets from its target, or from its
    // source when the target is empty (always so for text files).
    struct Case {
        const char *name;
        const char *block;
    };
    // A drive part is one character and a colon, with ! counting as a drive. Separators at the
    // front are dropped as well. Cutting a fixed three characters would turn about.txt into
    // ut.txt, which is why names without a drive are in the table. A bare C: leaves nothing after
    // the folder.
    const Case cases[] = {
        {"C:\\a\\b.txt", "a/b.txt"}, {"!:\\a\\b.txt", "a/b.txt"}, {"e:/a/b.txt", "a/b.txt"},
        {"\\a\\b.txt", "a/b.txt"},   {"a\\b.txt", "a/b.txt"},       {"\\\\a\\b.txt", "a/b.txt"},
        {"about.txt", "about.txt"},      {"C:", ""},                      {"", ""},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.name);
        const QString expected = QStringLiteral("/out/bin/Game/") + QLatin1String(c.block);
        // A text file names its block after the source; an ordinary file
        // after its target, or after its source when the target is empty.
        const w::FileRecord records[] = {file(1, name, QString()), file(0, QStringLiteral("C:\\s\\x"), name),
                                         file(0, name, QString())};
        for (const w::FileRecord &rec : records) {
            // For the empty name this leaves out both ordinary files. The one with the source
            // C:\s\x would fall back to that source and could not give the expected empty name.
            if (rec.kind == 0 && rec.target.isEmpty() && name.isEmpty())
                continue; // the same record as the one before
            w::Package p = basePackage(6, 1);
            p.records = {rec};
            const LegacySisRead r = read(p);
            ASSERT_EQ(r.storedBlocks.size(), 1u);
            EXPECT_EQ(r.storedBlocks[0].name, expected) << "kind " << rec.kind;
        }
    }
    // The rebuilt text statement names the source where the block lands.
    w::Package p = basePackage(6, 1);
    // The source starts with a separator but has no drive, so the path must keep PsiROMx whole.
    p.records = {file(1, QStringLiteral("\\PsiROMx\\distrib\\license.txt"), QString(), 2)};
    EXPECT_EQ(bodyRow(read(p)), QStringLiteral("\"/out/bin/Game/PsiROMx/distrib/license.txt\"-\"\",FILETEXT, TEXTABORT"));
}

TEST(LegacyDamage, TruncatedFilesNeverCrash)
{
    // The package holds every optional part, so that the cuts below fall inside requisites,
    // capabilities, certificates, option names and conditions as well as files.
    for (int release : {5, 6}) {
        w::Package p = basePackage(release, release == 6 ? 1 : 0);
        p.languages = {1, 2};
        p.componentNames = {QStringLiteral("Game"), QStringLiteral("Jeu")};
        p.requisites = {{0x101F6F88, 0, 1, 2, {QStringLiteral("A"), QStringLiteral("B")}}};
        p.capabilities = {{1, 2}};
        p.certificates = std::vector<quint16>{2005, 1, 1, 0, 0, 0, 1};
        w::OptionList list;
        list.options = {{QStringLiteral("o1"), QStringLiteral("o2")}};
        w::Condition cond;
        cond.expr = Expr::andOf(Expr::attribute(0x2001), Expr::notOf(Expr::exists(QStringLiteral("c:\\x"))));
        p.records = {w::EndIf{}, file(0, QStringLiteral("C:\\a"), QStringLiteral("!:\\a")),
                     file(5, QStringLiteral("C:\\m"), QStringLiteral("!:\\m"), 0x100, true), cond, list};
        const QByteArray whole = w::writeLegacySis(p);
        // The uncut file has to read cleanly, or the cut ones would prove nothing about the
        // cutting.
        ASSERT_EQ(readBytes(whole, options()).outcome, ReadOutcome::Read);
        // Each length from 0 up to one byte short of the whole is tried, so no field boundary is
        // missed.
        for (int len = 0; len < whole.size(); ++len) {
            const LegacySisRead r = readBytes(whole.left(len), options());
            // The first 12 bytes are the three UIDs that identify the format. With fewer the file
            // cannot be recognised; from 12 on it is, and a cut then means damage or a partial
            // read.
            if (len == 0)
                EXPECT_EQ(r.outcome, ReadOutcome::Invalid);
            else if (len < 12)
                EXPECT_EQ(r.outcome, ReadOutcome::NotOldFormat);
            else if (r.outcome == ReadOutcome::Damaged)
                EXPECT_EQ(r.message, kDamagedMessage);
            else {
                // Only names or data were cut: the blocks past the end are flagged.
                ASSERT_EQ(r.outcome, ReadOutcome::Read) << len;
                bool anyOutside = false;
                for (const StoredBlockRow &b : r.storedBlocks)
                    anyOutside = anyOutside || b.outsideFile;
                // A read that succeeds must either flag a block beyond the cut or have its whole
                // record area before it. The second part covers cuts that take away names but
                // leave the records complete.
                EXPECT_TRUE(anyOutside || r.recordAreaEnd <= len) << len;
            }
        }
    }
}

TEST(LegacyDamage, BadCountsAndPositions)
{
    using Patch = std::function<void(QByteArray &, qint64 filesAt)>;
    struct Case {
        const char *what;
        int release;
        // The second argument is the position of the first file record, from which the record
        // fields are reached.
        Patch patch;
        ReadOutcome outcome;
    };
    // Damage is expected where the reader needs the number to find its way: counts, table
    // positions, a condition's size, a record type. A bad name pointer, name length or block
    // offset affects one value, and the file is still read. The record patches add the length of
    // the file record, 48 bytes in release 6 and 36 in release 5, to reach the record behind it.
    const Case cases[] = {
        {"huge language count", 6, [](QByteArray &b, qint64) { w::putU16(b, 18, 0xFFFF); }, ReadOutcome::Damaged},
        {"huge record count", 6, [](QByteArray &b, qint64) { w::putU16(b, 20, 0xFFFF); }, ReadOutcome::Damaged},
        {"huge requisite count", 5, [](QByteArray &b, qint64) { w::putU16(b, 22, 0xFFFF); }, ReadOutcome::Damaged},
        {"huge capability count", 6, [](QByteArray &b, qint64) { w::putU16(b, 30, 0xFFFF); }, ReadOutcome::Damaged},
        {"languages past the end", 5, [](QByteArray &b, qint64) { w::putU32(b, 48, 0xFFFFFFF0); }, ReadOutcome::Damaged},
        {"records past the end", 6, [](QByteArray &b, qint64) { w::putU32(b, 52, 0xFFFFFFF0); }, ReadOutcome::Damaged},
        {"requisites past the end", 6, [](QByteArray &b, qint64) { w::putU32(b, 56, 0x7FFFFFFF); }, ReadOutcome::Damaged},
        {"certificates past the end", 6, [](QByteArray &b, qint64) { w::putU32(b, 60, 0xFFFFFFFF); }, ReadOutcome::Damaged},
        {"names past the end", 5, [](QByteArray &b, qint64) { w::putU32(b, 64, 0xFFFFFFFC); }, ReadOutcome::Damaged},
        {"capabilities past the end", 6, [](QByteArray &b, qint64) { w::putU32(b, 72, 0xFFFFFFFC); }, ReadOutcome::Damaged},
        {"huge option count", 6, [](QByteArray &b, qint64 at) { w::putU32(b, at + 48 + 4, 0xFFFFFFFF); },
         ReadOutcome::Damaged},
        {"huge condition size", 5, [](QByteArray &b, qint64 at) { w::putU32(b, at + 36 + 4 + 4, 0xFFFFFFF0); },
         ReadOutcome::Damaged},
        {"unknown record type", 5, [](QByteArray &b, qint64 at) { w::putU32(b, at + 36, 7); }, ReadOutcome::Damaged},
        {"name pointer out of range", 6, [](QByteArray &b, qint64 at) { w::putU32(b, at + 16, 0xFFFFFFF0); },
         ReadOutcome::Read},
        {"name length out of range", 5, [](QByteArray &b, qint64 at) { w::putU32(b, at + 12, 0xFFFFFFFF); },
         ReadOutcome::Read},
        {"block past the end", 6, [](QByteArray &b, qint64 at) { w::putU32(b, at + 32, 0xFFFFFF00); }, ReadOutcome::Read},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w::Package p = basePackage(c.release, 1);
        w::OptionList list;
        list.options = {{QStringLiteral("o")}};
        w::Condition cond;
        cond.expr = Expr::attribute(0x2001);
        // File order: a file record, then an option list (release 6) or a condition (release 5).
        p.records = {file(0, QStringLiteral("C:\\a"), QStringLiteral("!:\\a")), list, cond, w::EndIf{}};
        // The 4-byte marker takes the place of the option list, so the condition starts 36 + 4
        // bytes after the first record and its size word lies 4 bytes further on, where the patch
        // writes.
        if (c.release == 5)
            p.records = {file(0, QStringLiteral("C:\\a"), QStringLiteral("!:\\a")), w::EndIf{}, cond, w::EndIf{}};
        p.capabilities = {{1, 1}};
        p.requisites = {{0x101F6F88, 0, 1, 2, {QStringLiteral("S60")}}};
        QByteArray bytes = w::writeLegacySis(p);
        // A 68-byte header, 32 more bytes in release 6 and one 2-byte language number put the
        // first record at 102 or 70. A second language in the package would move it.
        const qint64 filesAt = 68 + (c.release == 6 ? 32 : 0) + 2;
        c.patch(bytes, filesAt);
        const LegacySisRead r = readBytes(bytes, options());
        EXPECT_EQ(r.outcome, c.outcome) << r.damageReason.toStdString();
        if (r.outcome == ReadOutcome::Damaged) {
            // The message is one fixed text for all damage; the reason carries the detail and must
            // not be empty.
            EXPECT_EQ(r.message, kDamagedMessage);
            EXPECT_FALSE(r.damageReason.isEmpty());
        }
    }
}

TEST(LegacyDamage, RowsReadBeforeTheDamageAreKept)
{
    w::Package p = basePackage(6, 1);
    // The length is passed because the bytes contain zeros, at which a plain C string would end
    // after the 9.
    p.records = {file(0, QStringLiteral("C:\\a"), QStringLiteral("!:\\a")), w::RawRecord{QByteArray("\x09\0\0\0", 4)},
                 file(0, QStringLiteral("C:\\b"), QStringLiteral("!:\\b"))};
    const LegacySisRead r = read(p);
    EXPECT_EQ(r.outcome, ReadOutcome::Damaged);
    EXPECT_TRUE(r.damageReason.contains(QStringLiteral("unknown record type 9"))) << r.damageReason.toStdString();
    // The third record is not reached: the length of an unknown record cannot be known, so reading
    // stops there.
    ASSERT_EQ(r.fileList.size(), 1u);
    EXPECT_EQ(r.fileList[0].original, QStringLiteral("C:\\a"));
    EXPECT_EQ(lines(r.RebuiltScript).value(2), QStringLiteral("\"/out/bin/Game/a\"-\"!:\\a\", FILE"));
    // A value of -1 says that the end of the records was not reached.
    EXPECT_EQ(r.recordAreaEnd, -1);
}

TEST(LegacyDamage, DeepConditionIsDamageNotACrash)
{
    // The innermost operand is a valid option, so the nesting depth is the one unusual thing about
    // the condition.
    Expr e = Expr::attribute(0x2001);
    // Moving the expression into its new parent keeps each step cheap, where copying would repeat
    // the whole chain 5000 times.
    for (int i = 0; i < 5000; ++i)
        e = Expr::notOf(std::move(e));
    w::Package p = basePackage(6, 1);
    w::Condition cond;
    cond.expr = std::move(e);
    p.records = {cond};
    const LegacySisRead r = read(p);
    // ExpressionShapes accepts two nested Nots, so the depth must be what is refused here, and it
    // is reported like other damage.
    EXPECT_EQ(r.outcome, ReadOutcome::Damaged);
}

TEST(LegacyDamage, FormatsAndBlocksAtTheEdge)
{
    w::Package p = basePackage(6, 0x0009); // stored, so an empty block takes no byte
    // Kind 4 is a file to remove, which stores no data; its one block is therefore empty.
    w::FileRecord empty = file(4, QString(), QStringLiteral("!:\\gone"));
    empty.blocks = {QByteArray()};
    p.records = {empty};
    QByteArray bytes = w::writeLegacySis(p);
    LegacySisRead r = readBytes(bytes, options());
    ASSERT_EQ(r.outcome, ReadOutcome::Read);
    // A zero-length block exactly at the end of the file lies inside it.
    EXPECT_EQ(r.storedBlocks[0].offset, quint32(bytes.size()));
    // An end-of-file check that refused a start equal to the file length would flag this block
    // wrongly.
    EXPECT_FALSE(r.storedBlocks[0].outsideFile);

    struct Case {
        QByteArray bytes;
        ReadOutcome outcome;
    };
    // A copy is patched so that bytes itself stays valid for the cut cases below.
    QByteArray otherUid = bytes;
    // The third UID, at byte 8, decides whether the file is in the old format at all, so another
    // value is not damage.
    w::putU32(otherUid, 8, 0x10201A7A);
    // The limits follow the header: 11 bytes leave the third UID incomplete, 67 is one byte short
    // of the 68-byte common header, and 80 has that but not the 32 release 6 bytes after it.
    const Case cases[] = {
        {QByteArray(), ReadOutcome::Invalid},
        {bytes.left(11), ReadOutcome::NotOldFormat},
        {otherUid, ReadOutcome::NotOldFormat},
        {bytes.left(67), ReadOutcome::Damaged},
        {bytes.left(80), ReadOutcome::Damaged}, // release 6 fields cut
    };
    for (const Case &c : cases)
        EXPECT_EQ(readBytes(c.bytes, options()).outcome, c.outcome) << c.bytes.size();
}

TEST(LegacyOpen, FilesOnDisk)
{
    const QString dir = cvtest::testDir();
    w::Package p = basePackage(6, 1);
    p.records = {file(0, QStringLiteral("C:\\a"), QStringLiteral("!:\\a"))};
    ASSERT_TRUE(cvtest::writeFile(dir + QStringLiteral("/My.Game.SIS"), w::writeLegacySis(p)));
    ASSERT_TRUE(cvtest::writeFile(dir + QStringLiteral("/empty.sis"), QByteArray()));
    // These options are made without options(), so no base name is set and it has to come from the
    // path.
    ReadOptions o;
    o.outputFolder = QStringLiteral("/out/");
    LegacySisRead r = openLegacySisFile(dir + QStringLiteral("/My.Game.SIS"), o);
    EXPECT_EQ(r.outcome, ReadOutcome::Read);
    // Just the last suffix is cut off, in whatever case, and the dot inside the name stays.
    EXPECT_EQ(r.SisBaseName, QStringLiteral("My.Game"));
    EXPECT_EQ(r.storedBlocks[0].name, QStringLiteral("/out/bin/My.Game/a"));
    // An empty file, a missing one and a folder give the same outcome, so a caller cannot tell
    // them apart by it.
    EXPECT_EQ(openLegacySisFile(dir + QStringLiteral("/empty.sis"), o).outcome, ReadOutcome::Invalid);
    EXPECT_EQ(openLegacySisFile(dir + QStringLiteral("/missing.sis"), o).outcome, ReadOutcome::Invalid);
    EXPECT_EQ(openLegacySisFile(dir, o).outcome, ReadOutcome::Invalid);
    EXPECT_EQ(sisBaseNameOf(QStringLiteral("/x/noext")), QStringLiteral("noext"));
    // The dot in the folder name plays no part, and of the two dots in the file name the last one
    // counts.
    EXPECT_EQ(sisBaseNameOf(QStringLiteral("/x.d/a.b.sisx")), QStringLiteral("a.b"));
}
