// The file-information lookup: the type and option rules, the capability
// columns, the SISX and old-format row rules and the number columns.
#include "mainwindow/FileInfo.h"

#include <gtest/gtest.h>

#include <set>

using namespace mainwindow;
using sisx::SisxFileRow;

namespace {

// A row in which only source and target differ between tests; the tests overwrite other fields
// where they matter. The lengths are 500 (0x1F4) compressed and 1000 (0x3E8) uncompressed. No hash
// or capability bits are set, which the test for an unticked row relies on.
SisxFileRow sisxRow(const QString &source, const QString &target)
{
    SisxFileRow r;
    r.source = source;
    r.target = target;
    r.secureId = QStringLiteral("A0001234");
    r.length = 0x1F4;
    r.uncompressedLength = 0x3E8;
    r.mime = QStringLiteral("text/plain");
    r.hashAlgorithm = 1;
    return r;
}

} // namespace

TEST(FileInfo, TypeAndOptionByTheTwentyRules)
{
    // Each case is a node's text, the type and the option. Short and long keywords must give the
    // same words, and two run options are joined by a comma: FR, RR, RW gives FILERUN with
    // RUNREMOVE,RUNWAITEND. The words are compared exactly, so TA and TEXTABORT both have to give
    // ABORT, without the prefix that TEXTSKIP keeps.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"\"a.exe\"-\"!:\\a.exe\", FR, RR, RW", "FILERUN", "RUNREMOVE,RUNWAITEND"},
        {"\"a.exe\"-\"!:\\a.exe\",FR,RB,RW", "FILERUN", "RUNBOTH,RUNWAITEND"},
        {"\"a.exe\"-\"!:\\a.exe\",FR,RI,RS", "FILERUN", "RUNINSTALL,RUNSENDEND"},
        {"\"a.exe\"-\"!:\\a.exe\", fr, ri, rw", "FILERUN", "RUNINSTALL,RUNWAITEND"}, // case and spaces
        {"\"a.exe\"-\"!:\\a.exe\",FR,RI", "FILERUN", "RUNINSTALL"},
        {"\"t.txt\"-\"\",FT,TS", "FILETEXT", "TEXTSKIP"},
        {"\"t.txt\"-\"\",FILETEXT,TEXTSKIP", "FILETEXT", "TEXTSKIP"},
        {"\"t.txt\"-\"\",FT,TA", "FILETEXT", "ABORT"},
        {"\"t.txt\"-\"\", filetext, textabort", "FILETEXT", "ABORT"},
        {"\"t.txt\"-\"\",FT,TC", "FILETEXT", "TEXTCONTINUE"},
        {"\"t.txt\"-\"\",FILETEXT,TEXTCONTINUE", "FILETEXT", "TEXTCONTINUE"},
        {"\"t.txt\"-\"\",FT,TE", "FILETEXT", "TEXTEXIT"},
        {"\"t.txt\"-\"\",FT,TEXTEXIT", "FILETEXT", "TEXTEXIT"},
        {"\"t.txt\"-\"\",FILETEXT", "FILETEXT", ""},
        {"\"t.txt\"-\"\",FT", "FILETEXT", ""},
        {"\"m.jpg\"-\"!:\\m.jpg\",FM,RS,\"image/jpeg\"", "FILEMIME", "RUNSENDEND"},
        {"\"m.jpg\"-\"!:\\m.jpg\",FM,RUNSENDEND", "FILEMIME", "RUNSENDEND"},
        {"\"m.jpg\"-\"!:\\m.jpg\",FILEMIME,RS", "FILEMIME", "RUNSENDEND"},
        {"\"m.jpg\"-\"!:\\m.jpg\", FILEMIME, RUNSENDEND", "FILEMIME", "RUNSENDEND"},
        {"\"m.jpg\"-\"!:\\m.jpg\",FM,RW", "FILEMIME", "RUNWAITEND"},
        {"\"m.jpg\"-\"!:\\m.jpg\",FM,RUNWAITEND", "FILEMIME", "RUNWAITEND"},
        {"\"m.jpg\"-\"!:\\m.jpg\",FILEMIME,RW", "FILEMIME", "RUNWAITEND"},
        {"\"m.jpg\"-\"!:\\m.jpg\",filemime,runwaitend", "FILEMIME", "RUNWAITEND"},
        {"\"a.txt\"-\"!:\\a.txt\"", "FILE", ""},
        // A name holding "ft" is taken as a text file (the rules look at the whole text).
        {"\"soft.txt\"-\"!:\\soft.txt\"", "FILETEXT", ""},
    };
    for (const auto &[text, type, option] : cases)
        EXPECT_EQ(decodeTypeOption(text), (TypeOption{type, option})) << text;
}

TEST(FileInfo, TheTwentyCapabilityColumnsTickTheirNodes)
{
    // Column n's Symbian bit, by name, and the node that names it.
    const char *const names[20] = {"LocalServices", "Location", "NetworkServices", "PowerMgmt", "ProtServ",
                                   "ReadUserData", "SurroundingsDD", "SwEvent", "UserEnvironment", "WriteUserData",
                                   "ReadDeviceData", "TrustedUI", "WriteDeviceData", "AllFiles", "CommDD",
                                   "DiskAdmin", "DRM", "MultimediaDD", "NetworkControl", "TCB"};
    // Pairs of tree and position. A set drops repeats, so twenty entries after the loop prove that
    // no two columns share a node.
    std::set<std::pair<int, int>> seen;
    for (int c = 1; c <= 20; ++c) {
        const CapabilityNode n = capabilityNodeOfColumn(c);
        // Positions count from 1, and the first place in a tree is its heading, so a capability
        // stands at 2 or later. The key is therefore read at position - 1.
        ASSERT_GE(n.position, 2) << c;
        EXPECT_STREQ(capabilityTree(n.tree).at(n.position - 1).key, names[c - 1]) << c;
        seen.insert({n.tree, n.position});

        // A row with only this bit ticks exactly this node.
        sisx::SisxFileTable table{sisxRow("c:\\src\\app.exe", "!:\\sys\\bin\\app.exe")};
        // Columns are not numbered like the bits, so the column goes through capabilityBit first.
        // Assigning the mask, not adding to it, leaves one bit set per round.
        table[0].capabilities = 1u << SisxFileRow::capabilityBit(c);
        const FileInfoValues v = lookupFileInfo("\"c:\\src\\app.exe\"-\"!:\\sys\\bin\\app.exe\"", 1, {table, {}});
        ASSERT_TRUE(v.found);
        EXPECT_EQ(v.checks, std::vector<CapabilityNode>{n}) << c;
    }
    EXPECT_EQ(seen.size(), 20u); // every item node once
    // Twenty capabilities and one heading for each of the three trees make 23.
    EXPECT_EQ(capabilityTree(4).size() + capabilityTree(5).size() + capabilityTree(6).size(), 23u);
    EXPECT_STREQ(capabilityTree(5)[0].key, "capa");
    EXPECT_STREQ(capabilityTree(6)[0].key, "capa");

    // No bits: nothing ticked.
    sisx::SisxFileTable plain{sisxRow("a.txt", "!:\\a.txt")};
    EXPECT_TRUE(lookupFileInfo("\"a.txt\"-\"!:\\a.txt\"", 1, {plain, {}}).checks.empty());
}

TEST(FileInfo, SisxRowFirstMatchUidHashAndSizes)
{
    // The blanks around the first target test the trimming, the second source ends in the first
    // one's name, and the third row has an empty source, which must match nothing.
    sisx::SisxFileTable table = {
        sisxRow("c:\\src\\app.exe", " !:\\sys\\bin\\app.exe "),
        sisxRow("c:\\src\\myapp.exe", "!:\\sys\\bin\\myapp.EXE"),
        sisxRow("", "!:\\empty.txt"),
    };
    table[0].hash = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF01020304"); // SHA-1, 20 bytes
    // Read only after the first row is erased, when this row has moved up to index 0.
    table[1].length = 0;

    // "app.exe" is the tail of "myapp.exe", which is another file: each
    // entry shows its own row, whatever the letter case.
    EXPECT_EQ(lookupFileInfo("\"C:\\SRC\\MYAPP.EXE\"-\"!:\\sys\\bin\\myapp.EXE\"", 1, {table, {}}).row, 1);
    FileInfoValues v = lookupFileInfo("\"c:\\src\\app.exe\"-\"!:\\sys\\bin\\app.exe\"", 1, {table, {}});
    ASSERT_TRUE(v.found);
    EXPECT_EQ(v.row, 0);
    EXPECT_EQ(v.fileName, "app.exe");
    EXPECT_EQ(v.uid, "0xA0001234"); // trimmed target ends in ".exe"
    EXPECT_EQ(v.original, "1000");
    EXPECT_EQ(v.compressed, "500");
    EXPECT_EQ(v.mime, "text/plain");
    EXPECT_EQ(v.hashAlgorithm, "SHA-1 algorithm");
    EXPECT_EQ(v.hash[0], "00");
    // The twentieth and last byte of the hash above; the cells after it must stay empty.
    EXPECT_EQ(v.hash[19], "04");
    for (int i = 20; i < 24; ++i)
        EXPECT_TRUE(v.hash[i].isEmpty()) << i;
    EXPECT_EQ(v.type, "FILE");

    // Without the first row: ".EXE" leaves the UID empty; a zero length is "0".
    table.erase(table.begin());
    // The node gives only the bare name while the row holds c:\src\myapp.exe, so a source without
    // its folder must still find its row.
    v = lookupFileInfo("\"myapp.exe\"-\"!:\\sys\\bin\\myapp.EXE\"", 1, {table, {}});
    EXPECT_EQ(v.fileName, "myapp.exe");
    EXPECT_TRUE(v.uid.isEmpty());
    EXPECT_EQ(v.compressed, "0");

    // A source under a local extraction folder: the name after the last slash.
    sisx::SisxFileTable local{sisxRow("/out/Pkg/data/notes.txt", "!:\\data\\notes.txt")};
    EXPECT_EQ(lookupFileInfo("\"/out/Pkg/data/notes.txt\"-\"!:\\data\\notes.txt\"", 1, {local, {}}).fileName,
              "notes.txt");

    // Nothing matches (the empty name never does): the panel stays cleared.
    EXPECT_FALSE(lookupFileInfo("Header: \"Pkg\"", 1, {table, {}}).found);
}

// Text that is empty or not hexadecimal gives "0", and leading zeros do not count: 3E8 is 3 * 256
// + 14 * 16 + 8 = 1000.
TEST(FileInfo, HexColumnsToDecimal)
{
    EXPECT_EQ(hexToDecimal(""), "0");
    EXPECT_EQ(hexToDecimal("zz"), "0");
    EXPECT_EQ(hexToDecimal("00000000000003E8"), "1000");
    EXPECT_EQ(hexToDecimal("ff"), "255");
}

TEST(FileInfo, OldFormatRows)
{
    using sis::legacy::FileListRow;
    FileListRow copy;
    copy.original = "c:\\build\\app.app";
    copy.target = "!:\\system\\apps\\app\\app.app";
    copy.type = "FILE";
    // The panel's two number columns come from splitting this text: 1200 is the original size and
    // 800 the compressed one.
    copy.ratio = "1200 / 800";
    FileListRow multi;
    multi.original = "c:\\build\\app.rsc";
    multi.target = "!:\\system\\apps\\app\\app.rsc";
    multi.type = "FILE";
    // This row has sizes for several variants and no ratio, so the original column shows ".." and
    // this whole text goes into the compressed column.
    multi.multiSizes = "300 / 310 / 320";
    // Without a target, the name shown has to come from the source: readme.txt.
    FileListRow text;
    text.original = "c:\\build\\readme.txt";
    text.type = "FILETEXT";
    text.option = "TEXTCONTINUE";
    text.ratio = "40 / 30";
    FileListRow removal;
    removal.target = "!:\\system\\apps\\app\\app.ini";
    removal.type = "FILENULL";
    FileListRow embedded;
    embedded.original = "c:\\build\\sub.sis";
    embedded.type = "SIS";
    embedded.uid = "0x10001234";
    // The expected row numbers below are indexes into this order: copy is 1, multi 2, text 3 and
    // embedded 4. The removal row stands first, so a lookup that accepted an empty source would
    // stop there and spoil the other cases.
    const std::vector<FileListRow> rows = {removal, copy, multi, text, embedded};
    const PackageTables tables{{}, rows};

    FileInfoValues v = lookupFileInfo("\"c:\\build\\app.app\"-\"!:\\system\\apps\\app\\app.app\",FILE", 0, tables);
    ASSERT_TRUE(v.found);
    EXPECT_EQ(v.row, 1);
    EXPECT_EQ(v.fileName, "app.app");
    EXPECT_EQ(v.original, "1200");
    EXPECT_EQ(v.compressed, "800");

    // The node's source, en\app.rsc, is not the row's c:\build\app.rsc, so comparing whole source
    // paths would miss the row; file name and target do agree.
    v = lookupFileInfo("{\"en\\app.rsc\"}-\"!:\\system\\apps\\app\\app.rsc\",FILE", 0, tables);
    EXPECT_EQ(v.row, 2);
    EXPECT_EQ(v.original, "..");
    EXPECT_EQ(v.compressed, "300 / 310 / 320");

    v = lookupFileInfo("\"c:\\build\\readme.txt\"-\"\",FILETEXT,TEXTCONTINUE", 0, tables);
    EXPECT_EQ(v.row, 3);
    EXPECT_EQ(v.fileName, "readme.txt");
    EXPECT_EQ(v.option, "TEXTCONTINUE");

    // An embedded package has no target, and its bare name has to find c:\build\sub.sis. The row's
    // UID already carries its "0x" and is shown unchanged, while a SISX row's secure ID gets the
    // prefix added.
    v = lookupFileInfo("@\"sub.sis\",(0x10001234)", 0, tables);
    EXPECT_EQ(v.row, 4);
    EXPECT_EQ(v.uid, "0x10001234");
    EXPECT_TRUE(v.hash[0].isEmpty());
    EXPECT_TRUE(v.checks.empty());

    // The remove-file row has no source and never matches.
    EXPECT_FALSE(lookupFileInfo("\"\"-\"!:\\system\\apps\\app\\app.ini\",FILENULL", 0, tables).found);
}
