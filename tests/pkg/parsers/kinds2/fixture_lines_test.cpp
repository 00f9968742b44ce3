// Walks every real-world PKG script of the fixture folder as the compiler
// does (each statement kind tried in dispatch order at every character, the
// walk resuming after ParseEndPosition) and checks that every statement line
// is taken whole by the parser of its kind. Older scripts are compiled as
// pre-Symbian 9 sessions, "v9-" scripts as Symbian 9 sessions. The only lines
// left over are condition lines (the compiler's own business) and the
// refusals named in kKnownRefusals.

#include "ParserTestSupport.h"
#include "TestSupport.h"

#include "platform/TextCodec.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

using namespace cv::parsers;
using namespace parsertest;

namespace {

// PKG text: a byte-order mark selects UTF-8 or UTF-16, otherwise the bytes
// are Windows-1252. Line ends become CR LF.
QString loadScript(const QString &name)
{
    const QByteArray bytes = cvtest::readFile(cvtest::fixture(u"pkg/"_qs + name));
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    else
        text = cp1252::decode(bytes);
    return crlf(text);
}

int platformOf(const QString &name)
{
    return name.startsWith(u"v9-") ? 1 : 0;
}

struct Taken
{
    QString kind;
    QString statement;
    int position; // leading character
    int end;      // ParseEndPosition, at least the leading character
};

struct Row
{
    QChar lead;
    const char *kind;
    ParserFunction parser;
    bool symbian9Only;
};

// The compiler's dispatch order with every filter on.
std::vector<Taken> walk(const QString &text, int platform, PackageState &st)
{
    const Row rows[] = {
        {u';', "comment", CommentCode, false},
        {u'&', "languages", LangCode, false},
        {u'#', "header", HeaderCode, false},
        {u'%', "localized vendor", LocalVendorCode, true},
        {u':', "unique vendor", UniqueVendorCode, true},
        {u'=', "logo", LogoCode, true},
        {u'(', "dependency", DependencyCode, false},
        {u'[', "dependency", DependencyCode, false},
        {u'@', "embedded sis", EmbeddedSISCode, false},
        {u'{', "language file", LangFileCode, false},
        {u'{', "language text", LangTextCode, false},
        {u'{', "language sis", LangSISCode, false},
        {u'"', "text", TextCode, false},
        {u'"', "file", FileCode, false},
        {u'"', "removed file", RemoveCode, false},
        {u'"', "open file", FileMIMECode, false},
        {u'*', "signature", KeyCode, false},
        {u'!', "option list", OptionCode, false},
        {u'+', "capabilities", platform == 1 ? PropertyCode : CapCode, false},
    };
    const ScriptText s(text);
    std::vector<Taken> taken;
    for (int cursor = 1; cursor <= s.length(); ++cursor) {
        for (const Row &row : rows) {
            if (s.at(cursor) != row.lead || (row.symbian9Only && platform != 1))
                continue;
            if (row.parser == HeaderCode && st.HeaderCount != 0)
                continue;
            const ParseContext ctx{s, cursor, platform, int(taken.size())};
            const ParseResult r = row.parser(ctx, st);
            if (!r.accepted())
                continue;
            taken.push_back({QString::fromLatin1(row.kind), r.statement, cursor, std::max(cursor, r.ParseEndPosition)});
            if (r.ParseEndPosition > cursor)
                cursor = r.ParseEndPosition;
        }
    }
    return taken;
}

struct Line
{
    int number;   // 1-based
    int first;    // position of the first character that is not white space
    QString text; // from that character to the line's end
};

std::vector<Line> statementLines(const QString &text)
{
    std::vector<Line> out;
    int start = 1;
    int number = 1;
    for (const QString &line : text.split(u"\r\n"_qs)) {
        int i = 0;
        while (i < line.size() && (line.at(i) == u' ' || line.at(i) == u'\t'))
            ++i;
        if (i < line.size())
            out.push_back({number, start + i, line.mid(i)});
        start += int(line.size()) + 2;
        ++number;
    }
    return out;
}

bool isConditionLine(const QString &line)
{
    static const QRegularExpression condition(uR"(^(if|elseif|else|endif)(\s|;|$))"_qs,
                                              QRegularExpression::CaseInsensitiveOption);
    return condition.match(line).hasMatch();
}

// The kind a line's statement must be taken as, from its leading character
// and options; "" where any of the file kinds will do.
QString expectedKind(const QString &line, const QString &rest)
{
    static const QRegularExpression text(uR"(,\s*(FT|FILETEXT)\b)"_qs, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression removed(uR"(,\s*(FN|FILENULL)\s*$)"_qs,
                                            QRegularExpression::CaseInsensitiveOption);
    switch (line.at(0).unicode()) {
    case u';': return u"comment"_qs;
    case u'&': return u"languages"_qs;
    case u'#': return u"header"_qs;
    case u'%': return u"localized vendor"_qs;
    case u':': return u"unique vendor"_qs;
    case u'=': return u"logo"_qs;
    case u'(':
    case u'[': return u"dependency"_qs;
    case u'@': return u"embedded sis"_qs;
    case u'*': return u"signature"_qs;
    case u'!': return u"option list"_qs;
    case u'+': return u"capabilities"_qs;
    case u'"':
        if (text.match(line).hasMatch())
            return u"text"_qs;
        if (removed.match(line).hasMatch())
            return u"removed file"_qs;
        return {};
    case u'{': {
        // A block may run over several lines; its options follow the "}".
        const QString block = rest.left(rest.indexOf(u"\r\n"_qs, rest.indexOf(u'}')));
        if (block.left(block.indexOf(u'}')).contains(u'@'))
            return u"language sis"_qs;
        if (text.match(block).hasMatch())
            return u"language text"_qs;
        return u"language file"_qs;
    }
    default: return u"?"_qs;
    }
}

struct KnownRefusal
{
    const char *file;
    int line;
    const char *reason;
};

// Statements that need the languages statement before them: these scripts
// have none (the compiler supplies one for such scripts), so the header,
// dependency and option list are refused here.
const KnownRefusal kKnownRefusals[] = {
    {"old-er5-welcome.pkg", 1, "header without a languages statement"},
    {"old-Y_Browser_AddOns_2NdEd.pkg", 3, "header without a languages statement"},
    {"old-Y_Browser_AddOns_2NdEd.pkg", 6, "dependency without a languages statement"},
    {"old-Y_Browser_AddOns_2NdEd.pkg", 9, "option list without a languages statement"},
};

const KnownRefusal *knownRefusal(const QString &file, int line)
{
    for (const KnownRefusal &k : kKnownRefusals)
        if (file == QLatin1String(k.file) && line == k.line)
            return &k;
    return nullptr;
}

QStringList fixtureScripts()
{
    return QDir(cvtest::fixture(u"pkg"_qs)).entryList(QStringList{u"*.pkg"_qs}, QDir::Files, QDir::Name);
}

std::vector<Taken> walkFixture(const QString &name, PackageState &st)
{
    return walk(loadScript(name), platformOf(name), st);
}

QString statementOf(const std::vector<Taken> &taken, const QString &kind, int nth = 0)
{
    for (const Taken &t : taken)
        if (t.kind == kind && nth-- == 0)
            return t.statement;
    return {};
}

} // namespace

TEST(FixtureLines, EveryStatementLineIsTakenByItsKind)
{
    CV_REQUIRE_FIXTURES();
    const QStringList names = fixtureScripts();
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString text = loadScript(name);
        ASSERT_FALSE(text.isEmpty());
        PackageState st;
        const std::vector<Taken> taken = walk(text, platformOf(name), st);

        for (const Line &line : statementLines(text)) {
            if (isConditionLine(line.text))
                continue;
            // Taken where the line starts, or inside a statement that began
            // on an earlier line.
            const auto at = std::find_if(taken.begin(), taken.end(), [&](const Taken &t) {
                return t.position == line.first || (t.position < line.first && line.first <= t.end);
            });
            const bool covered = at != taken.end();
            if (const KnownRefusal *k = knownRefusal(name, line.number)) {
                EXPECT_FALSE(covered) << "line " << line.number << " was expected to be refused: " << k->reason;
                continue;
            }
            EXPECT_TRUE(covered) << "line " << line.number << " is not taken: " << shown(line.text);
            if (!covered || at->position != line.first)
                continue; // a continuation line
            const QString kind = expectedKind(line.text, text.mid(line.first - 1));
            if (kind.isEmpty())
                EXPECT_TRUE(at->kind == u"file" || at->kind == u"open file")
                    << "line " << line.number << " taken as " << at->kind.toStdString();
            else
                EXPECT_EQ(at->kind, kind) << "line " << line.number;
        }

        // Apart from comments after a statement, nothing is taken in the
        // middle of a line.
        const std::vector<Line> lines = statementLines(text);
        for (const Taken &t : taken) {
            if (t.kind == u"comment")
                continue;
            const bool atLineStart = std::any_of(lines.begin(), lines.end(),
                                                 [&](const Line &l) { return l.first == t.position; });
            EXPECT_TRUE(atLineStart) << t.kind.toStdString() << " taken inside a line: " << shown(t.statement);
        }
    }
}

TEST(FixtureLines, StatementsAndStateOfTheEverythingScript)
{
    CV_REQUIRE_FIXTURES();
    PackageState st;
    const std::vector<Taken> taken = walkFixture(u"v9-testall.pkg"_qs, st);
    EXPECT_EQ(st.LocalizedVendorStatement, u"%{\"Vendor\",\"Vendor\"}"_qs);
    EXPECT_EQ(st.LocalVendorCount, 1);
    EXPECT_EQ(st.UniqueVendorStatement, u":\"Vendor\""_qs);
    EXPECT_EQ(statementOf(taken, u"embedded sis"_qs), u"@\"sub.sis\",(0x80000002)"_qs);
    EXPECT_EQ(statementOf(taken, u"option list"_qs), u"!({\"Option1\",\"Option1\"},{\"Option2\",\"Option2\"})"_qs);
    // Show-text options come back in their short forms in a Symbian 9 session.
    EXPECT_EQ(statementOf(taken, u"text"_qs, 0), u"\"text\\textfilec.txt\"-\"\", FT, TC"_qs);
    EXPECT_EQ(statementOf(taken, u"text"_qs, 1), u"\"text\\textfiles.txt\"-\"\", FT, TS"_qs);
    EXPECT_EQ(statementOf(taken, u"text"_qs, 2), u"\"text\\textfilea.txt\"-\"\", FT, TA"_qs);
    EXPECT_EQ(statementOf(taken, u"text"_qs, 3), u"\"text\\charsetu.txt\"-\"\", FT, TC"_qs);
    EXPECT_EQ(statementOf(taken, u"removed file"_qs), u"\"\"-\"!:\\Documents\\InstTest\\createdfile.txt\", FN"_qs);
    // Comments come back trimmed, the lone ";" lines included.
    EXPECT_EQ(statementOf(taken, u"comment"_qs, 0), u";"_qs);
    const auto comment = [&](const QString &c) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const Taken &t) { return t.kind == u"comment" && t.statement == c; });
    };
    EXPECT_TRUE(comment(u";Languages"_qs));
    EXPECT_TRUE(comment(u"; UNICODE bigendian file"_qs));
    // The comment after the file statement inside the condition block.
    EXPECT_TRUE(comment(u";"_qs));
}

TEST(FixtureLines, VendorLogoAndPropertiesOfOtherScripts)
{
    CV_REQUIRE_FIXTURES();
    {
        PackageState st;
        walkFixture(u"v9-boguslogo.pkg"_qs, st);
        EXPECT_EQ(st.LogoStatement,
                  u"=\"..\\..\\..\\..\\switestfw\\testcertificates\\swi\\test\\tsisfile\\data\\files\\default.cer\","
                  u"\"bogus/type\",\"\""_qs);
        EXPECT_EQ(st.LocalizedVendorStatement, u"%{\"Crypto Services\"}"_qs);
        EXPECT_EQ(st.UniqueVendorStatement, u":\"Crypto Services\""_qs);
    }
    {
        PackageState st;
        const std::vector<Taken> taken = walkFixture(u"v9-depend-properties.pkg"_qs, st);
        EXPECT_EQ(statementOf(taken, u"capabilities"_qs), u"+(0=1,1=2,3=-1)"_qs);
    }
    {
        // The older script's embedded packages stand inside condition blocks.
        PackageState st;
        const std::vector<Taken> taken = walkFixture(u"old-Y_Browser_AddOns_2NdEd.pkg"_qs, st);
        EXPECT_EQ(statementOf(taken, u"embedded sis"_qs, 0), u"@\"YTools_TextViewer_2ndEd.sis\",(0x20007141)"_qs);
        EXPECT_EQ(statementOf(taken, u"embedded sis"_qs, 1), u"@\"YTools_PkZip_2ndEd.sis\",(0x20007142)"_qs);
    }
}
