// The package-file frame, the XML body with its escapes, and the
// element-by-element reading of values.

#include "session/PackageFileFormat.h"
#include "session/PackageXml.h"
#include "session/ZlibBuffer.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace session;

namespace {

// Returns the body held in a whole frame. It reports problems with EXPECT because gtest's fatal
// ASSERT macros only work in functions that return void; after a failed split it therefore still
// runs on and returns whatever bytes came out, and the caller's comparison fails as well.
QByteArray inflateAll(const QByteArray &frame)
{
    CpfFrame f;
    EXPECT_TRUE(splitFrame(frame, &f));
    InflateResult r = inflateWhole(f.stream, kInflateCap);
    EXPECT_EQ(r.status, InflateStatus::Ok);
    return r.bytes;
}

} // namespace

// An undo tag is "UN" followed by the slot as two upper-case hex digits, so slot 10 gives 0A and
// slot 255, the largest that two digits can hold, gives FF.
TEST(PackageFrame, TagsAndLengthDigits)
{
    EXPECT_EQ(packageTag(), QByteArray("CPF0"));
    struct { int slot; const char *tag; } tags[] = {{1, "UN01"}, {10, "UN0A"}, {16, "UN10"}, {255, "UNFF"}};
    for (auto t : tags)
        EXPECT_EQ(undoTag(t.slot), QByteArray(t.tag)) << t.slot;
    // The length is written as eight upper-case hex digits, padded with zeros on the left, which
    // keeps the header at a fixed size whatever the body's length.
    EXPECT_EQ(lengthDigits(255), QByteArray("000000FF"));
    EXPECT_EQ(lengthDigits(0x1234ABCD), QByteArray("1234ABCD"));
}

// Checks the frame layout from both sides: first the raw header bytes, then what splitFrame and
// the inflater make of them. The header is the 4-byte tag, then eight length digits, each raised
// by its own entry in kCpfDigitOffsets; the compressed stream starts at byte 12.
TEST(PackageFrame, HeaderCarriesShiftedDigitsAndStreamInflatesBack)
{
    QByteArray body(255, 'x');
    bool ok = false;
    QByteArray file = frameBody(undoTag(10), body, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(file.left(4), QByteArray("UN0A"));
    QByteArray digits = lengthDigits(255);
    for (int i = 0; i < 8; ++i) {
        // A digit byte may lie above 127 once its offset is added. Without the cast a signed char
        // would turn it negative and the subtraction below would not give the digit back.
        int b = static_cast<unsigned char>(file[4 + i]);
        EXPECT_EQ(b - kCpfDigitOffsets[i], digits[i]) << i;
        EXPECT_LT(b, 256);
        EXPECT_GT(b, 0);
    }
    CpfFrame f;
    ASSERT_TRUE(splitFrame(file, &f));
    // splitFrame takes the offsets off again and reads 000000FF as 255, which is the length of the
    // body before compression, not that of the stream.
    EXPECT_EQ(f.lengthHint, 255);
    EXPECT_EQ(inflateAll(file), body);
    // The stream is a plain zlib stream that uncompress accepts too.
    QByteArray out(255, '\0');
    // On entry uncompress reads n as the room in the output buffer and on return sets it to the
    // bytes written. Exactly 255 is enough here; a smaller value would give Z_BUF_ERROR instead of
    // Z_OK.
    uLongf n = 255;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(out.data()), &n,
                         reinterpret_cast<const Bytef *>(f.stream.constData()), f.stream.size()),
              Z_OK);
    EXPECT_EQ(out, body);
}

// The length in the header must not decide how much is read. The end of the zlib stream and the
// caller's limit decide that, so a file with wrong length digits can still be opened, as the
// tolerant loading test relies on.
TEST(PackageFrame, InflateTreatsTheDeclaredLengthAsAHintOnly)
{
    // The text is 14 bytes long and repeated 100 times, so the body is 1400 bytes. The limit
    // checks at the end turn on that number.
    QByteArray body = QByteArray("hello package ").repeated(100);
    CompressResult c = compressWhole(body);
    ASSERT_EQ(c.code, 0);
    // A wrong hint, high or low, changes nothing.
    for (qint64 hint : {0LL, 3LL, 1LL << 40})
        EXPECT_EQ(inflateWhole(c.bytes, kInflateCap, hint).bytes, body) << hint;
    // Damage: cut short, a flipped check byte, garbage.
    EXPECT_EQ(inflateWhole(c.bytes.left(c.bytes.size() - 3), kInflateCap).status, InflateStatus::Corrupt);
    // A zlib stream ends with a four-byte Adler-32 checksum. Changing its last byte leaves the
    // compressed data itself intact, so the body inflates normally and only the final comparison
    // can show the damage.
    QByteArray flipped = c.bytes;
    flipped[flipped.size() - 1] = static_cast<char>(flipped[flipped.size() - 1] ^ 0x55);
    EXPECT_EQ(inflateWhole(flipped, kInflateCap).status, InflateStatus::Corrupt);
    // The low four bits of a zlib stream's first byte name the method and must be 8. The letter
    // 'n' is 0x6E, which gives 14, so this text fails at the stream header.
    EXPECT_EQ(inflateWhole(QByteArray("not zlib at all"), kInflateCap).status, InflateStatus::Corrupt);
    // Empty input counts as damage and not as an empty body, because even a compressed empty body
    // has a zlib header and a checksum.
    EXPECT_EQ(inflateWhole(QByteArray(), kInflateCap).status, InflateStatus::Corrupt);
    // More output than the limit allows.
    EXPECT_EQ(inflateWhole(c.bytes, body.size() - 1).status, InflateStatus::OverLimit);
    EXPECT_EQ(inflateWhole(c.bytes, body.size()).status, InflateStatus::Ok);
}

// splitFrame only needs the twelve header bytes. It does not judge the tag, so twelve times 'A'
// passes and yields an empty stream; testing the tag is left to the code that opens a file, and
// the inflater reports the empty stream as Corrupt.
TEST(PackageFrame, ShortFileHasNoFrame)
{
    CpfFrame f;
    EXPECT_FALSE(splitFrame(QByteArray("CPF0123"), &f));
    EXPECT_TRUE(splitFrame(QByteArray(12, 'A'), &f));
    EXPECT_TRUE(f.stream.isEmpty());
}

// The major and minor numbers are the digits at the start of the first two dotted parts. "4.06"
// gives 4 and 6, "3.5rc1" stops at the 'r', a third part is ignored, and a part without leading
// digits counts as 0.
TEST(PackageXml, WriterVersionFromLeadingNumbers)
{
    struct { const char *text; int major, minor; } cases[] = {
        {"4.06", 4, 6}, {"0.1", 0, 1}, {"0.1.0", 0, 1}, {"7", 7, 0},
        {"", 0, 0}, {"beta", 0, 0}, {"2.x", 2, 0}, {"3.5rc1", 3, 5},
    };
    for (auto c : cases) {
        // Starting from -1, which no case expects, shows whether softVersionFrom sets both results
        // even for empty or unreadable text.
        int major = -1, minor = -1;
        softVersionFrom(QString::fromLatin1(c.text), &major, &minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

// Statements and Info values follow different rules. A statement is a single script line, so line
// breaks vanish from it, while an Info value may run over several lines and keeps its breaks as
// {%crlf;}.
TEST(PackageXml, Escapes)
{
    // Statements lose their line breaks; &, < and > are escaped.
    EXPECT_EQ(escapeStatement("&EN,FR"), "{%amp;}EN,FR");
    // Nothing takes the place of a removed line break, so the words on either side run together:
    // "b" and "AND" become "bAND".
    EXPECT_EQ(escapeStatement("IF a<b\r\nAND c>d"), "IF a{%lt;}bAND c{%gt;}d");
    EXPECT_EQ(escapeStatement("x\ny\rz"), "xyz");
    // Every Info value: lone CR or LF becomes CR LF, then the escapes.
    EXPECT_EQ(escapeInfoValue("one\r\ntwo\nthree\rfour"), "one{%crlf;}two{%crlf;}three{%crlf;}four");
    // Quotes are left as they are, since these values stand in element text, where XML gives
    // quotes no meaning.
    EXPECT_EQ(escapeInfoValue("<b> & \"q\""), "{%lt;}b{%gt;} {%amp;} \"q\"");
    // TABs are kept; characters XML cannot carry are dropped.
    EXPECT_EQ(escapeInfoValue("a\tb"), "a\tb");
    // The literal is split before the 'b' because a hex escape takes in every hex digit that
    // follows it, and 'b' is one. U+0001, U+001F and U+FFFF are the characters that must
    // disappear.
    EXPECT_EQ(escapeInfoValue(QString::fromUtf16(u"a\x0001\x001F" "b\xFFFF")), "ab");
    // An already escaped text is left alone, and reads back with the character.
    EXPECT_EQ(escapeStatement("{%lt;}"), "{%lt;}");
    // The escaping has no escape for itself, so text that already looked like {%lt;} cannot be
    // told from an escaped '<' and comes back as '<'.
    EXPECT_EQ(unescapeValue("{%lt;}"), "<");
    // The reader ignores letter case in the escapes.
    EXPECT_EQ(unescapeValue("{%AMP;}EN {%Lt;}{%gT;} a{%CRLF;}b"), "&EN <> a\r\nb");
}

// Pins the exact bytes of the body: the order of the items, CR LF after each line, and each value
// on a line of its own between its tags. An empty value that is written still gets its empty line,
// as ProductUID shows, and the reader depends on that.
TEST(PackageXml, BodyBytes)
{
    PackageInfoValues v;
    v.targetPlatform = 1;
    v.languageCount = 1;
    v.languageStatement = "&EN";
    v.languageCodes = {"EN"};
    v.languageNames = {"British English"};
    v.componentNames = {"App <beta>"};
    v.headerCount = 1;
    v.versionMajor = "1";
    v.versionMinor = "0";
    v.versionBuild = "0";
    // The text is empty, yet the item appears in the expected bytes. With headerCount at 1 the
    // version, DevicePlatform and ProductUID items are written whether they hold anything or not.
    v.productUid = "";
    v.projectDescription = "line one\nline two";
    v.fileSoftMajor = 0;
    v.fileSoftMinor = 1;
    QList<CpfEntry> entries = {{"Languages", "&EN"}, {"IF", "IF exists(\"c:\\a<b\")"}, {"ENDIF", "ENDIF"}};
    // The last argument becomes the Version attribute of the root element. SoftMajor and SoftMinor
    // come from the values set above, so a caller has to keep the two in step.
    QByteArray xml = buildPackageXml(v, entries, "0.1");
    const char *expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!--Corvane XML File-->\r\n"
        "<Corvane_Package_File Version=\"0.1\">\r\n"
        "<Info ID=\"PlatformID\">\r\n1\r\n</Info>\r\n"
        "<Info ID=\"TotalLang\">\r\n1\r\n</Info>\r\n"
        "<Info ID=\"LanguageString\">\r\n{%amp;}EN\r\n</Info>\r\n"
        "<Info ID=\"LangList\">\r\nEN\r\n</Info>\r\n"
        "<Info ID=\"LongLang\">\r\nBritish English\r\n</Info>\r\n"
        "<Info ID=\"HeaderList\">\r\nApp {%lt;}beta{%gt;}\r\n</Info>\r\n"
        "<Info ID=\"TotalSISOption\">\r\n0\r\n</Info>\r\n"
        "<Info ID=\"TotalHeader\">\r\n1\r\n</Info>\r\n"
        "<Info ID=\"AppMajor\">\r\n1\r\n</Info>\r\n"
        "<Info ID=\"AppMinor\">\r\n0\r\n</Info>\r\n"
        "<Info ID=\"AppBuild\">\r\n0\r\n</Info>\r\n"
        "<Info ID=\"DevicePlatform\">\r\n\r\n</Info>\r\n"
        "<Info ID=\"ProductUID\">\r\n\r\n</Info>\r\n"
        "<Info ID=\"TotalDependency\">\r\n0\r\n</Info>\r\n"
        "<Info ID=\"TotalSignature\">\r\n0\r\n</Info>\r\n"
        "<Info ID=\"SignatureAlgorithm\">\r\n0\r\n</Info>\r\n"
        "<Info ID=\"StubSIS\">\r\nFalse\r\n</Info>\r\n"
        "<Info ID=\"ProjectDescription\">\r\nline one{%crlf;}line two\r\n</Info>\r\n"
        "<Info ID=\"SoftMajor\">\r\n0\r\n</Info>\r\n"
        "<Info ID=\"SoftMinor\">\r\n1\r\n</Info>\r\n"
        "<Info ID=\"SoftBuilt\">\r\n0\r\n</Info>\r\n"
        "<Entry>\r\n"
        "<PKG ID=\"Languages\">\r\n{%amp;}EN\r\n</PKG>\r\n"
        "<PKG ID=\"IF\">\r\nIF exists(\"c:\\a{%lt;}b\")\r\n</PKG>\r\n"
        "<PKG ID=\"ENDIF\">\r\nENDIF\r\n</PKG>\r\n"
        "</Entry>\r\n"
        "</Corvane_Package_File>\r\n";
    EXPECT_EQ(xml, QByteArray(expected));

    // No languages and no header: the lists and the version items are left out.
    PackageInfoValues empty;
    // With no counts and no texts set, the items listed below have to be missing. The search puts
    // quotes around each id so that it matches a whole attribute value and not part of a longer
    // name.
    QByteArray bare = buildPackageXml(empty, {}, "0.1");
    for (const char *id : {"LangList", "LongLang", "HeaderList", "AppMajor", "DevicePlatform", "ProductUID",
                           "LanguageString", "LastBuilt", "ProjectName", "AppUID", "Owner"})
        EXPECT_FALSE(bare.contains(QByteArray("\"") + id + "\"")) << id;
    // The Entry element is written even when there are no entries to put in it.
    EXPECT_TRUE(bare.contains("<Entry>\r\n</Entry>\r\n"));
}

TEST(PackageXml, ValueLinesAreReadElementByElement)
{
    // Empty value lines are values; TABs stay; blanks at the ends go; a list
    // takes its count of elements; CR LF in the file arrives as LF.
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root Version=\"9.9\">\r\n"
        "<Info ID=\"TotalLang\">\r\n3\r\n</Info>\r\n"
        "<Info ID=\"LangList\">\r\nEN\r\n\r\n  FR \r\n</Info>\r\n"
        "<Info ID=\"TotalHeader\">\r\n1\r\n</Info>\r\n"
        "<Info ID=\"DevicePlatform\">\r\n\r\n</Info>\r\n"
        "<Info ID=\"ProductUID\">\r\n\r\n</Info>\r\n"
        "<Info ID=\"TotalDependency\">\r\n1\r\n</Info>\r\n"
        "<Info ID=\"DependencyStringList\">\r\n(0x1),1,0,0,{\"a\"}\r\nextra line\r\n</Info>\r\n"
        "<Info ID=\"ProjectName\">\r\nname\twith tab\r\n</Info>\r\n"
        "<Info ID=\"Owner\">\r\nfirst\r\nsecond\r\n</Info>\r\n"
        "<Info ID=\"LastBuilt\"></Info>\r\n"
        "<Info ID=\"Unknown\">\r\nwhatever\r\n</Info>\r\n"
        "<Entry>\r\n<PKG ID=\"Comment\">\r\n;{%AMP;} x{%crlf;}y\r\n</PKG>\r\n"
        "<PKG ID=\"Copy File\"></PKG>\r\n</Entry>\r\n</Root>\r\n";
    // The root element here is called Root and not Corvane_Package_File, and parsing succeeds all
    // the same: the reader takes the version from the attribute and does not insist on the
    // element's name.
    PackageDocument doc;
    ASSERT_TRUE(parsePackageXml(xml, &doc));
    EXPECT_EQ(doc.version, "9.9");
    ASSERT_EQ(doc.entries.size(), 2);
    EXPECT_EQ(doc.entries[0].id, "Comment");
    // Statements leave parsePackageXml already unescaped, with {%crlf;} turned into a real CR LF.
    EXPECT_EQ(doc.entries[0].statement, ";& x\r\ny");
    // An element without any value line still gives an entry, with an empty statement, so the
    // number and order of entries are kept.
    EXPECT_EQ(doc.entries[1].statement, "");

    PackageInfoValues v;
    // The old values are there to show which items replace what the session held. Had the fields
    // started empty, an item that was skipped would look the same as one that was read as empty.
    v.productUid = "old uid";
    v.productIdStatement = "old statement";
    v.dependencyStatements = {"old 1", "old 2"};
    v.lastBuilt = "before";
    ASSERT_TRUE(applyInfoItems(doc.info, &v));
    EXPECT_EQ(v.languageCount, 3);
    // TotalLang is 3, so three lines are taken: "EN", the empty line as a language of its own, and
    // "  FR " with its blanks trimmed. Dropping the empty line would move FR to the wrong
    // position.
    EXPECT_EQ(v.languageCodes, QStringList({"EN", "", "FR"}));
    // An empty value line sets "" and the next item is still read.
    EXPECT_EQ(v.productIdStatement, "");
    EXPECT_EQ(v.productUid, "");
    EXPECT_EQ(v.dependencyCount, 1);
    // TotalDependency is 1, so "extra line" is not taken, and both old statements are gone because
    // the list is replaced rather than added to.
    EXPECT_EQ(v.dependencyStatements, QStringList({"(0x1),1,0,0,{\"a\"}"}));
    EXPECT_EQ(v.projectName, "name\twith tab");
    // An XML parser hands each CR LF over as a bare LF. The lines of a text value are joined with
    // CR LF again, or the value would change with each save and load.
    EXPECT_EQ(v.projectOwner, "first\r\nsecond");
    EXPECT_EQ(v.lastBuilt, "");
}

TEST(PackageXml, InfoReadingRules)
{
    // Builds items directly, without going through XML, so that the rules of applyInfoItems are
    // tested apart from the parser.
    auto item = [](const char *id, QStringList lines) { return CpfInfoItem{QString::fromLatin1(id), lines}; };
    PackageInfoValues v;
    v.languageStatement = "&DE";
    v.versionMajor = "5";
    // The order matters: TotalLang comes before LanguageString and TotalHeader before AppMajor,
    // and a count of 0 makes the reader pass over the item that depends on it. Passing over an
    // item is not an error, so the call still succeeds.
    ASSERT_TRUE(applyInfoItems({item("PlatformID", {"2"}), item("TotalLang", {"0"}),
                                item("LanguageString", {"{%amp;}EN"}), item("TotalHeader", {"0"}),
                                item("AppMajor", {"007"}), item("StubSIS", {"tRUE"}),
                                item("SoftMajor", {"4"})},
                               &v));
    EXPECT_EQ(v.targetPlatform, 1);          // any non-zero platform reads as 1
    EXPECT_EQ(v.languageStatement, "&DE");   // not taken while there are no languages
    EXPECT_EQ(v.versionMajor, "5");          // not taken without a header
    EXPECT_TRUE(v.isStubSis);
    EXPECT_EQ(v.fileSoftMajor, 4);

    ASSERT_TRUE(applyInfoItems({item("TotalHeader", {"1"}), item("AppMajor", {"007"})}, &v));
    // Version parts are kept as text but read as numbers, so the zeros in "007" are lost. This
    // time the item is taken because TotalHeader is 1.
    EXPECT_EQ(v.versionMajor, "7");
    EXPECT_EQ(v.fileSoftMajor, 0);           // each load starts the writer version afresh

    // Items that must be numbers or truth values and are not: refused.
    struct { const char *id; const char *value; } bad[] = {
        {"TotalLang", "two"}, {"TotalLang", ""}, {"TotalLang", "-1"}, {"TotalLang", "99999999"},
        {"PlatformID", "x"}, {"StubSIS", "yes"}, {"SoftBuilt", "1.5"},
    };
    // Each case gets fresh values, so one refusal cannot affect the next. "99999999" is a proper
    // number and is refused too, so a count must be within a bound as well as numeric.
    for (auto b : bad) {
        PackageInfoValues w;
        QString which;
        EXPECT_FALSE(applyInfoItems({item(b.id, {QString::fromLatin1(b.value)})}, &w, &which)) << b.id << b.value;
        // The caller learns the id of the item that was refused.
        EXPECT_EQ(which, QString::fromLatin1(b.id));
    }
}

// Gives nearly every value some content, sends it through the writer and both reading steps, and
// compares whole structures, so a value that the format loses shows up without a check of its own.
TEST(PackageXml, WrittenValuesReadBackUnchanged)
{
    PackageInfoValues v;
    v.targetPlatform = 1;
    v.languageCount = 2;
    v.languageStatement = "&EN,FR";
    v.languageCodes = {"EN", "FR"};
    v.languageNames = {"British English", "French"};
    v.componentNames = {"A <b> & c", "\tTabbed"};
    v.headerOptionCount = 1;
    v.headerOptions = {"TYPE=SISAPP"};
    v.headerStatement = "#{\"A\",\"B\"},(0x1),1,2,3";
    v.headerCount = 1;
    v.versionMajor = "1";
    v.versionMinor = "2";
    v.versionBuild = "3";
    v.productIdStatement = "";
    v.productUid = "";
    v.dependencyCount = 1;
    v.dependencyStatements = {"(0x2),1,0,0,{\"x\"}"};
    v.signatureCount = 1;
    v.signatureAlgorithm = 1;
    v.isStubSis = true;
    v.lastBuilt = "12/12/2026 10:00";
    v.projectName = "Proj <1>";
    // This text holds the two things that do not survive unchanged: something that looks like an
    // escape, and a CR without LF. The expected value is adjusted for both further down.
    v.projectDescription = "two\r\nlines with {%lt;}\rlone";
    v.appUid = "0x1";
    v.projectOwner = "Me & you";
    v.fileSoftMajor = 0;
    v.fileSoftMinor = 1;
    // The id with a quote in it goes into an XML attribute, where a bare quote would end the value
    // early, so the writer has to escape it there. Ids that contain blanks must survive too.
    QList<CpfEntry> entries = {{"Comment", ";a<b>&c\td"}, {"Other Thing", "x"}, {"Q\"uote", "y"}};
    QByteArray xml = buildPackageXml(v, entries, "0.1");
    PackageDocument doc;
    ASSERT_TRUE(parsePackageXml(xml, &doc));
    // Reading into default values means that whatever matches afterwards must have come from the
    // file.
    PackageInfoValues back;
    ASSERT_TRUE(applyInfoItems(doc.info, &back));
    PackageInfoValues expected = v;
    // The escape-looking text comes back as its character; lone CR becomes CR LF.
    expected.projectDescription = "two\r\nlines with <\r\nlone";
    EXPECT_EQ(back, expected);
    EXPECT_EQ(doc.entries, entries);
}
