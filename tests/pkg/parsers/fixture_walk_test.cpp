// Walks the real-world PKG scripts of the fixture folder the way the compiler
// does (every statement kind tried in dispatch order at each character,
// resuming after ParseEndPosition) and checks that every languages, header,
// dependency and file statement is accepted, except the refusals named below.

#include "ParserTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <gtest/gtest.h>
#include <vector>

using namespace cv::parsers;
using namespace parsertest;

namespace {

// PKG text: a byte-order mark selects UTF-8 or UTF-16; without one the text
// is Windows-1252.
QString decodePkg(const QByteArray &bytes)
{
    // The mark itself is cut off; left in, it would be the first character of the script and push
    // the real statement off position 1.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // The mark fixes the byte order, so the decoder is told which one to use and gets only the
    // bytes behind the mark.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    // Indexed by the byte minus 0x80, so it covers 0x80 to 0x9F: byte 0x85 takes entry 5, which is
    // 0x2026. Entries such as 0x81 and 0x8D repeat their own byte, so no byte is dropped and the
    // text keeps its length.
    static const char16_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        // char may be signed, and then bytes from 0x80 up would be negative: they would miss the
        // range test below and turn into wrong characters.
        const auto u = static_cast<unsigned char>(b);
        // Outside the table's range the byte value is already the code point, for example 0xA9.
        out.append(u >= 0x80 && u < 0xA0 ? QChar(high[u - 0x80]) : QChar(u));
    }
    return out;
}

// One accepted statement. The position is that of its leading character, counted from 1, which
// lineOf turns into a line number.
struct Taken
{
    QString kind;
    QString statement;
    int position;
};

// The compiler's dispatch order, every filter on, condition lines left to
// the walk (their bodies are walked in place).
std::vector<Taken> walk(const QString &text, int platform, PackageState &st)
{
    const ScriptText s(text);
    std::vector<Taken> taken;
    // Positions run from 1 up to and including the length. The attempts move the cursor
    // themselves, and the increment then steps past the last character used.
    for (int cursor = 1; cursor <= s.length(); ++cursor) {
        // Captures the cursor by reference. Once a statement is taken, the remaining attempts of
        // the same round therefore look at the character at the new position, not at the old one.
        auto attempt = [&](QChar lead, const char *kind, ParserFunction parser) {
            if (s.at(cursor) != lead)
                return;
            // The last value is the number of statements taken so far.
            const ParseContext ctx{s, cursor, platform, int(taken.size())};
            const ParseResult r = parser(ctx, st);
            // A refusal leaves the cursor where it is, so the next kind with the same leading
            // character gets its turn. The kinds that start with a brace or a quote depend on
            // this.
            if (!r.accepted())
                return;
            taken.push_back({QString::fromLatin1(kind), r.statement, cursor});
            // The cursor only moves forward. An end position at or before it is ignored, which
            // keeps the loop from running forever.
            if (r.ParseEndPosition > cursor)
                cursor = r.ParseEndPosition;
        };
        attempt(u';', "comment", CommentCode);
        attempt(u'&', "languages", LangCode);
        // Once a header has been counted, later # characters are not tried as headers.
        if (st.HeaderCount == 0)
            attempt(u'#', "header", HeaderCode);
        if (platform == 1) {
            attempt(u'%', "localized vendor", LocalVendorCode);
            attempt(u':', "unique vendor", UniqueVendorCode);
            attempt(u'=', "logo", LogoCode);
        }
        attempt(u'(', "dependency", DependencyCode);
        attempt(u'[', "dependency", DependencyCode);
        attempt(u'@', "embedded sis", EmbeddedSISCode);
        attempt(u'{', "language file", LangFileCode);
        attempt(u'{', "language text", LangTextCode);
        attempt(u'{', "language sis", LangSISCode);
        attempt(u'"', "text", TextCode);
        attempt(u'"', "file", FileCode);
        attempt(u'"', "remove", RemoveCode);
        attempt(u'"', "open file", FileMIMECode);
        attempt(u'*', "signature", KeyCode);
        attempt(u'!', "option list", OptionCode);
        // The + line is read by a different parser in each session type but recorded under the
        // same kind.
        attempt(u'+', "capabilities", platform == 1 ? PropertyCode : CapCode);
    }
    return taken;
}

int lineOf(const QString &text, int position)
{
    return int(QStringView(text).left(position - 1).count(u"\r\n")) + 1;
}

// Statements of the four kinds this check covers, found line by line without
// the parsers: (kind, 1-based line of the leading character).
std::vector<std::pair<QString, int>> expectedStatements(const QString &text)
{
    // The source may be empty but the target may not, as in the file parser. The group catches the
    // options after the target, which decide the kind.
    static const QRegularExpression file(uR"(^"[^"]*"\s*-\s*"[^"]+"(.*)$)"_qs);
    // Show-text and removed-file statements look the same up to their options, so they are
    // excluded by them.
    static const QRegularExpression notFile(uR"(,\s*(FT|FILETEXT|FN|FILENULL)\b)"_qs,
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression open(uR"(,\s*(FM|FILEMIME)\s*,)"_qs, QRegularExpression::CaseInsensitiveOption);
    std::vector<std::pair<QString, int>> out;
    const QStringList lines = text.split(u"\r\n"_qs);
    for (int i = 0; i < lines.size(); ++i) {
        // Indentation has to go, since the kind is read from the first character of the line.
        const QString line = trimBlanks(lines.at(i)).remove(QRegularExpression(u"^\\t+"_qs));
        if (line.startsWith(u'&'))
            out.emplace_back(u"languages"_qs, i + 1);
        else if (line.startsWith(u'#'))
            out.emplace_back(u"header"_qs, i + 1);
        else if (line.startsWith(u'(') || line.startsWith(u'['))
            out.emplace_back(u"dependency"_qs, i + 1);
        else if (const auto m = file.match(line); m.hasMatch() && !notFile.match(m.captured(1)).hasMatch())
            out.emplace_back(open.match(m.captured(1)).hasMatch() ? u"open file"_qs : u"file"_qs, i + 1);
        else if (line.startsWith(u'{')) {
            // A language block: sources up to "}", then "-" and a target.
            const QString rest = lines.mid(i).join(u"\n"_qs);
            // The sources may run over several lines, but the options end with the line of the
            // target. The dash after the brace keeps embedded packages out, because a comma
            // follows their brace.
            static const QRegularExpression block(uR"(^\{[^}]*\}\s*-\s*"[^"]+"([^\n]*))"_qs);
            if (const auto b = block.match(rest); b.hasMatch() && !notFile.match(b.captured(1)).hasMatch())
                out.emplace_back(u"language file"_qs, i + 1);
        }
    }
    return out;
}

struct KnownRefusal
{
    const char *file;
    int line;
    // For the reader only; the matching goes by file and line.
    const char *reason;
};

// Refusals the grammar requires: a header or dependency needs the languages
// statement first (the compiler supplies one for scripts without it).
const KnownRefusal kKnownRefusals[] = {
    {"old-er5-welcome.pkg", 1, "header without a languages statement"},
    {"old-Y_Browser_AddOns_2NdEd.pkg", 3, "header without a languages statement"},
    {"old-Y_Browser_AddOns_2NdEd.pkg", 6, "dependency without a languages statement"},
};

// Matches the exact line, so an entry has to be adjusted when lines are added above it in the
// script.
bool isKnownRefusal(const QString &file, int line)
{
    for (const KnownRefusal &k : kKnownRefusals)
        if (file == QLatin1String(k.file) && line == k.line)
            return true;
    return false;
}

QString loadFixture(const QString &name)
{
    QString text = decodePkg(cvtest::readFile(cvtest::fixture(u"pkg/"_qs + name)));
    // The walk, lineOf and the split into lines all rely on CR LF.
    return crlf(text);
}

int platformOf(const QString &name)
{
    // The file name alone selects the session type, so a new Symbian 9 script needs the prefix.
    return name.startsWith(u"v9-") ? 1 : 0;
}

} // namespace

// Compares two independent readings of each script in both directions: what the line patterns find
// must have been taken by the parsers, and what the parsers took must have been found by the
// patterns. The first catches wrong refusals, the second statements taken in the wrong place.
TEST(FixtureWalk, EveryLanguagesHeaderDependencyAndFileStatementIsAccepted)
{
    CV_REQUIRE_FIXTURES();
    const QStringList names =
        QDir(cvtest::fixture(u"pkg"_qs)).entryList(QStringList{u"*.pkg"_qs}, QDir::Files, QDir::Name);
    // With an empty folder the loop would not run and the test would pass without checking
    // anything.
    ASSERT_FALSE(names.isEmpty());
    // These names must match those used in walk and expectedStatements. Other kinds, such as
    // comments, have no line pattern and are skipped in the second comparison.
    const QStringList covered{u"languages"_qs, u"header"_qs, u"dependency"_qs, u"file"_qs, u"open file"_qs,
                              u"language file"_qs};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString text = loadFixture(name);
        ASSERT_FALSE(text.isEmpty());
        // Languages and the header count build up while a script is walked, so each script needs
        // its own state.
        PackageState st;
        const std::vector<Taken> taken = walk(text, platformOf(name), st);
        const auto expected = expectedStatements(text);

        for (const auto &entry : expected) {
            // Named copies: lambdas may not capture structured bindings everywhere yet.
            const auto &kind = entry.first;
            const auto line = entry.second;
            const bool found = std::any_of(taken.begin(), taken.end(), [&](const Taken &t) {
                return t.kind == kind && lineOf(text, t.position) == line;
            });
            // A listed refusal must really happen; if a parser starts to accept the statement, the
            // list is out of date and the test fails.
            if (isKnownRefusal(name, line))
                EXPECT_FALSE(found) << kind.toStdString() << " on line " << line << " was expected to be refused";
            else
                EXPECT_TRUE(found) << kind.toStdString() << " on line " << line << " not accepted";
        }
        // Nothing of these kinds is taken anywhere else (inside comments, in
        // the middle of another statement).
        for (const Taken &t : taken) {
            if (!covered.contains(t.kind))
                continue;
            const int line = lineOf(text, t.position);
            const bool wanted = std::any_of(expected.begin(), expected.end(),
                                            [&](const auto &e) { return e.first == t.kind && e.second == line; });
            EXPECT_TRUE(wanted) << "unexpected " << t.kind.toStdString() << " on line " << line << ": "
                                << shown(t.statement);
        }
    }
}

TEST(FixtureWalk, StatementsOfTheEverythingScriptComeOutWhole)
{
    CV_REQUIRE_FIXTURES();
    const QString text = loadFixture(u"v9-testall.pkg"_qs);
    PackageState st;
    const std::vector<Taken> taken = walk(text, 1, st);
    // nth counts from 0 and goes down only on statements of the wanted kind, because the kind is
    // compared first. With too few of them the result is empty.
    auto statementOf = [&](const QString &kind, int nth = 0) {
        for (const Taken &t : taken)
            if (t.kind == kind && nth-- == 0)
                return t.statement;
        return QString();
    };
    EXPECT_EQ(statementOf(u"languages"_qs), u"&EN,260");
    EXPECT_EQ(st.LanguageCodes, (QStringList{u"EN"_qs, u"260"_qs}));
    EXPECT_EQ(statementOf(u"header"_qs),
              u"#{\"Testall\"<169>\"-EN\", <169><169>\"Testall-FR\"<0xA9>}, (0x10000004), 1, 2, 3,IU,SH");
    // The statement keeps the header as written, while the stored names lose their quotes and have
    // their pieces joined. Character codes in angle brackets stay as text.
    EXPECT_EQ(st.ComponentNames, (QStringList{u"Testall<169>-EN"_qs, u"<169><169>Testall-FR<0xA9>"_qs}));
    EXPECT_EQ(st.HeaderOptions, (QStringList{u"IU"_qs, u"SH"_qs}));
    EXPECT_EQ(statementOf(u"dependency"_qs), u"(0x80000003), 1, 2, 3, {\"Depend-EN\", \"Depend-FR\"}");
    EXPECT_EQ(st.DependencyStatements, QStringList{statementOf(u"dependency"_qs)});
    EXPECT_EQ(statementOf(u"language file"_qs), u"{\"text\\englishfile.txt\"\"text\\frenchfile.txt\"}-\"C:\\Documents\\InstTest\\lang.txt\"");
    EXPECT_EQ(statementOf(u"file"_qs), u"\"text\\file1.txt\"-\"!:\\Documents\\InstTest\\file1.txt\", FF");
    EXPECT_EQ(statementOf(u"file"_qs, 1), u"\"files\\option1.txt\"-\"!:\\Documents\\InstTest\\option1.txt\"");
    EXPECT_EQ(statementOf(u"file"_qs, 4), u"\"files\\tbit.gif\"-\"!:\\Documents\\InstTest\\tbit.gif\", FR, RB, RW");
}

TEST(FixtureWalk, ProductLinesOfAnOlderPackage)
{
    CV_REQUIRE_FIXTURES();
    const QString text = loadFixture(u"old-FlashSMS_2ndFp3.pkg"_qs);
    PackageState st;
    // The list of statements is not needed; the checks read what the parsers stored in the state.
    walk(text, 0, st);
    // The second platform line replaces the first; neither is a dependency.
    EXPECT_EQ(st.ProductUid, u"0x101F7960");
    EXPECT_EQ(st.DependencyCount, 0);
    EXPECT_EQ(st.HeaderStatement, u"#{\"Flash SMS\"},(0x2002B0B0),1,00,0");
    // Version parts are kept as text, so the leading zero survives.
    EXPECT_EQ(st.VersionMinor, u"00");
}
