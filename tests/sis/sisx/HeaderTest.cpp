// Package information, options, languages, prerequisites, properties and
// the container's header lines.

#include "SisxTestHelpers.h"

#include <gtest/gtest.h>

using namespace sisxtest;

// Builds small packages in memory, reads them back and compares the text the reader makes of them.
// The tests start from w::basicPackage, change the controller fields they are about and pass the
// result to read. Many checks go by fixed position: container lines come first in headerLines and
// package lines after them, while the script opens with date, time, languages, header and vendors.
// lines gives those script lines, body the statements behind them. The expected texts are exact
// down to the blanks, so a change of order or spacing in the reader shows here.
TEST(SisxHeader, ContainerAndPackageLinesOfACompressedFile)
{
    w::Package pkg = w::basicPackage(0xA0001234, QStringLiteral("App"));
    pkg.controller.info.installFlags = 1;
    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    const QByteArray file = w::encodeSisx(pkg);
    const QStringList expectedStart = {
        QStringLiteral("UID1: 10201A7A"), QStringLiteral("UID2: 00000000"), QStringLiteral("UID3: A0001234"),
        QStringLiteral("UID Checksum: %1").arg(hex8(w::uidChecksum(0x10201A7A, 0, 0xA0001234)))};
    EXPECT_EQ(r.headerLines.mid(0, 4), expectedStart);
    // The checksum depends on the encoded bytes, so only its upper four digits are compared: they
    // are zero because the value fits in 16 bits. The two sizes further down are likewise checked
    // by their labels alone.
    EXPECT_TRUE(r.headerLines[4].startsWith(QLatin1String("SIS Controller Checksum: 0000")));
    EXPECT_TRUE(r.headerLines[5].startsWith(QLatin1String("SIS Data Checksum: 0000")));
    EXPECT_EQ(r.headerLines[6], QStringLiteral("SISController Compression Algorithm: 00000001"));
    EXPECT_TRUE(r.headerLines[7].startsWith(QLatin1String("SISController UnCompressed Data Size: ")));
    EXPECT_TRUE(r.headerLines[8].startsWith(QLatin1String("SISController Compress Data Size: ")));
    const QStringList expectedPackage = {
        QStringLiteral("SIS UID: A0001234"), QStringLiteral("SIS Version: 1, 0, 0"),
        QStringLiteral("SIS Date: 7-1-2009"), QStringLiteral("SIS Time: 14:3:0"),
        QStringLiteral("SIS Type: ,TYPE=SA"), QStringLiteral("SIS Install Flag: , IU, SH"),
        QStringLiteral("Language: British English")};
    // mid(9) runs to the end of the list, so an extra line after the language would fail as well.
    // Date and time numbers are not padded: three minutes past two is 14:3:0.
    EXPECT_EQ(r.headerLines.mid(9), expectedPackage);
    EXPECT_EQ(r.tabScripts[0], QStringLiteral(";Date 7-1-2009\r\n;Time 14:3:0\r\n&EN\r\n"
                                              "#{\"App\"}, (0xA0001234),1, 0, 0, IU, SH,TYPE=SA\r\n"
                                              ":\"Vendor\"\r\n%{\"Vendor\"}\r\n  "));
    // The script lines of a package are framed by a pair of markers; 001 is the outermost level.
    EXPECT_EQ(r.scriptLines.first(), QStringLiteral("<<<+++001"));
    EXPECT_EQ(r.scriptLines.last(), QStringLiteral("+++>>>001"));
    EXPECT_EQ(r.packageNames, QStringList{QStringLiteral("App")});
    EXPECT_EQ(r.packageUids, QStringList{QStringLiteral("A0001234")});
    EXPECT_EQ(r.sisxPackageCount, 1);
}

TEST(SisxHeader, StoredControllerBareControllerAndChecksumsAbsent)
{
    w::Package pkg = w::basicPackage(0x0000ABCD, QStringLiteral("App"));
    pkg.compressController = false;
    pkg.controllerChecksum = false;
    pkg.dataChecksum = false;
    SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    // Without the two checksum lines the rest moves up: the algorithm is at index 4 here and at 6
    // in the test above.
    EXPECT_EQ(r.headerLines[4], QStringLiteral("SISController Compression Algorithm: 00000000"));
    // 38 and 34 are the lengths of the two labels, "SISController UnCompressed Data Size: " and
    // "SISController Compress Data Size: ", so the bare numbers are compared. A stored controller
    // takes as much room as it has content.
    EXPECT_EQ(r.headerLines[5].mid(38), r.headerLines[6].mid(34)); // equal sizes
    // NC stands where a compressed package has IU. The bare controller below has neither.
    EXPECT_EQ(lines(r)[3], QStringLiteral("#{\"App\"}, (0x0000ABCD),1, 0, 0, NC,TYPE=SA"));

    // A bare controller: no container lines, no header options, a stub
    // whose rows have no data.
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\a.txt"), "a");
    r = read(w::encodeController(pkg.controller));
    ASSERT_EQ(r.fileTable.size(), 1u);
    EXPECT_TRUE(r.fileTable[0].offset.isEmpty());
    // The file counts as part of the package although its bytes are not there, so nothing can be
    // extracted.
    EXPECT_EQ(r.packageFileCount, 1);
    EXPECT_EQ(r.extractableFileCount, 0);
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    EXPECT_TRUE(r.isBareController);
    EXPECT_TRUE(r.isStubSis);
    EXPECT_EQ(r.headerLines.first(), QStringLiteral("SIS UID: 0000ABCD"));
    EXPECT_EQ(lines(r)[3], QStringLiteral("#{\"App\"}, (0x0000ABCD),1, 0, 0,TYPE=SA"));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, QLatin1String(kStubMessage));
    EXPECT_EQ(r.messages[0].icon, SisxMessage::Icon::Information);

    // A bare controller is held whole, so it keeps the controller's cap.
    const QByteArray bare = w::encodeController(pkg.controller);
    // The cap is inclusive: one byte less than the size is refused as Damaged, and exactly the
    // size still reads.
    r = read(bare, [&](SisxReadInput &in) { in.maxControllerSize = quint64(bare.size()) - 1; });
    EXPECT_EQ(r.outcome, SisxOutcome::Damaged);
    r = read(bare, [&](SisxReadInput &in) { in.maxControllerSize = quint64(bare.size()); });
    EXPECT_EQ(r.outcome, SisxOutcome::Read);
}

TEST(SisxHeader, InstallTypesAndFlags)
{
    struct Case { quint8 type; quint8 flags; bool hasFlags; const char *tail; };
    // Type 5 comes back as SA, just like 0. Of the flags only the lowest bit shows: 1 and 3 add
    // SH, while 2 and 4 don't. In the last case the flags field is left out, which reads like
    // flags of 0.
    const Case cases[] = {
        {0, 0, true, " IU,TYPE=SA"}, {1, 0, true, " IU,TYPE=SP"}, {2, 0, true, " IU,TYPE=PU"},
        {3, 0, true, " IU,TYPE=PA"}, {4, 0, true, " IU,TYPE=PP"}, {5, 0, true, " IU,TYPE=SA"},
        {0, 1, true, " IU, SH,TYPE=SA"}, {0, 3, true, " IU, SH,TYPE=SA"}, {0, 2, true, " IU,TYPE=SA"},
        {0, 4, true, " IU,TYPE=SA"}, {0, 0, false, " IU,TYPE=SA"},
    };
    for (const Case &c : cases) {
        w::Package pkg = w::basicPackage(0xA0001234, QStringLiteral("App"));
        pkg.controller.info.installType = c.type;
        pkg.controller.info.installFlags = c.flags;
        pkg.controller.info.hasFlags = c.hasFlags;
        const SisxReadResult r = read(pkg);
        ASSERT_EQ(r.outcome, SisxOutcome::Read) << int(c.type) << r.damage.toStdString();
        EXPECT_EQ(lines(r)[3], QStringLiteral("#{\"App\"}, (0xA0001234),1, 0, 0,") + QLatin1String(c.tail))
            << int(c.type) << "/" << int(c.flags);
    }
}

TEST(SisxHeader, NamesVersionAndVendors)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2, 3});
    // The -1 must come through as it is, signed and without being cut off, in the header line
    // below.
    pkg.controller.info.version = Version{2, 1, -1};
    pkg.controller.info.vendorNames.clear();
    pkg.controller.info.uniqueVendor = QStringLiteral("Uniq Vendor");
    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    const QStringList l = lines(r);
    EXPECT_EQ(l[2], QStringLiteral("&EN, FR, GE"));
    EXPECT_EQ(l[3], QStringLiteral("#{\"App\",\"App-2\",\"App-3\"}, (0x00001234),2, 1, -1, IU,TYPE=SA"));
    EXPECT_EQ(l[4], QStringLiteral(":\"Uniq Vendor\""));
    // No vendor names: one empty name per language.
    EXPECT_EQ(l[5], QStringLiteral("%{\"\",\"\",\"\"}"));
    // Counted from the end, so the check doesn't depend on how many container lines come first.
    // There is one line per language, in package order.
    EXPECT_EQ(r.headerLines.mid(r.headerLines.size() - 3),
              (QStringList{QStringLiteral("Language: British English"), QStringLiteral("Language: French"),
                           QStringLiteral("Language: German")}));
}

TEST(SisxHeader, LanguageWithoutCodeIsWrittenAsItsNumber)
{
    // 55 lost its shared code so that it comes back as itself; the listing
    // still names it.
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 55, 260});
    const SisxReadResult r = read(pkg);
    EXPECT_EQ(lines(r)[2], QStringLiteral("&EN, 55, 260"));
    // The listing doesn't fall back on the number: 260 has no name and leaves the text after the
    // label empty, while the script line above writes 260 and so keeps the language.
    EXPECT_EQ(r.headerLines.mid(r.headerLines.size() - 2),
              (QStringList{QStringLiteral("Language: Albanian"), QStringLiteral("Language: ")}));
}

TEST(SisxHeader, PrerequisitesPropertiesAndOptions)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2});
    // A reference into pkg, so the changes made between the reads below reach the package that is
    // encoded next.
    Controller &c = pkg.controller;
    Dependency s60;
    s60.uid = 0x101F7961;
    s60.from = Version{0, 0, 0};
    s60.to = Version{9, 9, 9};
    s60.names = QStringList{QStringLiteral("Series60ProductID"), QStringLiteral("S60")};
    Dependency other = s60;
    other.uid = 0x102032BE;
    c.targetDevices = {s60, other};
    Dependency lib;
    lib.uid = 0x00000ABC;
    lib.from = Version{1, -1, 3};
    lib.names = QStringList{QStringLiteral("Lib EN"), QStringLiteral("Lib FR")};
    // A dependency without names gives no line. It stands between two named ones, so the test also
    // shows that the one after it is still written: three go in and two come out.
    Dependency nameless = lib;
    nameless.names.clear();
    Dependency last = lib;
    last.uid = 0x20000001;
    c.dependencies = {lib, nameless, last};
    c.properties = {{5, -1}, {6, 7}};
    // The outer list has one entry per option, the inner one a text per language.
    c.options = {QStringList{QStringLiteral("One"), QStringLiteral("Un")},
                 QStringList{QStringLiteral("Two words"), QStringLiteral("Deux")}};
    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    // A version range is shown with both its ends, as a script writes it.
    const QStringList expected = {
        QStringLiteral("[0x101F7961], 0, 0, 0~9, 9, 9, {\"Series60ProductID\", \"S60\"}"),
        QStringLiteral("[0x102032BE], 0, 0, 0~9, 9, 9, {\"Series60ProductID\", \"S60\"}"),
        QStringLiteral("(0x00000ABC), 1, -1, 3, {\"Lib EN\", \"Lib FR\"}"),
        QStringLiteral("(0x20000001), 1, -1, 3, {\"Lib EN\", \"Lib FR\"}"),
        QStringLiteral("+(5=-1, 6=7)"),
        QString(), // the properties line ends with its own line break
        QStringLiteral("!({\"One\",\"Un\"},{\"Two words\",\"Deux\"})"),
    };
    EXPECT_EQ(body(r), expected);

    // No target device: the dependencies are still written.
    c.targetDevices.clear();
    // With these gone the body consists of the two dependency lines alone, taken from the list
    // above.
    c.properties.clear();
    c.options.clear();
    const SisxReadResult r2 = read(pkg);
    EXPECT_EQ(body(r2), (QStringList{expected[2], expected[3]}));

    // Without a prerequisites field at all the properties still read.
    c.hasPrerequisites = false;
    // The dependencies are still set in c, yet none is written, because the field that would carry
    // them is left out of the package.
    c.properties = {{1, 2}};
    const SisxReadResult r3 = read(pkg);
    ASSERT_EQ(r3.outcome, SisxOutcome::Read);
    EXPECT_EQ(body(r3), (QStringList{QStringLiteral("+(1=2)"), QString()}));
}
