// Statements written over several lines, at each place a line break can
// stand in each kind (after a comma, before one, inside braces, between
// fields), through the open, makesis of the script's format and the save:
// a list of forms by hand, and forms made from every fixture script, a
// break written each way at each boundary between two tokens of each
// statement, words after each condition keyword, and each line with its
// last ")", "}", "]" or closing quote taken out, a part left open before the
// next statement (which takes nothing after it). A differential test:
// no form's outcome is written down here. What the open takes without
// naming a line as left out, makesis builds, and what the open names,
// makesis refuses; the file the save writes opens as the same session and
// builds to the same package as the file it was opened from.
#include "MakesisSupport.h"
#include "SessionTestSupport.h"
#include "SisxControllers.h"
#include "TestSupport.h"

#include "commands/extra/SaveCommands.h"
#include "pkg/parsers/ScriptLines.h"
#include "pkg/parsers/StatementTables.h"
#include "session/PkgTextFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <set>

using namespace mktest;

namespace {

// One build time for every build here, the makesis programs' too: two
// builds of one script are then one file, byte for byte, whatever second
// each ran in. (With the clock, a controller's time changes the length it
// compresses to, and with it the lengths and checksums around it.)
QDateTime builtAt()
{
    return QDateTime(QDate(2009, 1, 7), QTime(14, 3, 27), Qt::UTC);
}

// The environment of the makesis programs this test runs, for as long as
// it stands.
class FixedToolTime
{
public:
    FixedToolTime() { qputenv("CORVANE_TEST_BUILD_TIME", QByteArray::number(builtAt().toSecsSinceEpoch())); }
    ~FixedToolTime() { qunsetenv("CORVANE_TEST_BUILD_TIME"); }
    FixedToolTime(const FixedToolTime &) = delete;
    FixedToolTime &operator=(const FixedToolTime &) = delete;
};

// The package's digest, over all of its bytes; empty when a Symbian 9
// package does not carry the one build time (a build that took the clock).
QByteArray packageDigest(const QByteArray &sis, int platform)
{
    if (platform == 1) {
        const std::optional<sisx::Controller> c = sisxtest::controllerOf(sis);
        if (!c
            || QDateTime(QDate(c->info.year, c->info.month + 1, c->info.day),
                         QTime(c->info.hours, c->info.minutes, c->info.seconds), Qt::UTC)
                != builtAt())
            return {};
    }
    return QCryptographicHash::hash(sis, QCryptographicHash::Sha256).toHex();
}

// Which statement of the script a form stands for; a body form comes
// after the others.
enum class Part { Languages, Header, Vendors, Body };

struct Form {
    const char *name;
    Part part;
    const char *text; // CR LF at its end added
    int platforms = 3; // 1 older format, 2 Symbian 9, 3 both
    int languages = 2;
};

// Each kind's own text, one per part: languages, header and vendor names
// for `n` languages, a file line for the body.
QString script(const Form &f, int platform)
{
    const QStringList codes{"EN", "FR", "GE"}, names{"\"A-EN\"", "\"A-FR\"", "\"A-GE\""},
        vendors{"\"V-EN\"", "\"V-FR\"", "\"V-GE\""};
    const int n = f.languages;
    auto part = [&](Part p, const QString &standard) {
        return f.part == p ? QString::fromLatin1(f.text) + "\r\n" : standard;
    };
    QString s = part(Part::Languages, "&" + codes.mid(0, n).join(',') + "\r\n");
    s += part(Part::Header, "#{" + names.mid(0, n).join(',') + "},(0x1000000F),1,2,3\r\n");
    if (platform == 1)
        s += part(Part::Vendors, "%{" + vendors.mid(0, n).join(',') + "}\r\n:\"V\"\r\n");
    s += "\"a.txt\"-\"!:\\data\\a.txt\"\r\n";
    if (f.part == Part::Body)
        s += QString::fromLatin1(f.text) + "\r\n";
    return s;
}

const Form kForms[] = {
    // The languages, as the edge cases of the parser name them and as real
    // scripts write them.
    {"languages, after a comma", Part::Languages, "&EN,\r\nFR"},
    {"languages, before a comma", Part::Languages, "&EN\r\n,FR"},
    {"languages, after the last comma but one", Part::Languages, "&EN,FR,\r\nGE", 3, 3},
    {"languages, TAB-indented", Part::Languages, "&\tEN,\r\n\tFR"},
    {"languages, a blank line between", Part::Languages, "&EN,\r\n\r\nFR"},
    {"languages, after the &", Part::Languages, "&\r\nEN,FR"},
    {"header names, after a comma", Part::Header, "#{\"A-EN\",\r\n\"A-FR\"},(0x1000000F),1,2,3"},
    {"header names, before a comma", Part::Header, "#{\"A-EN\"\r\n,\"A-FR\"},(0x1000000F),1,2,3"},
    {"header names, after the brace", Part::Header, "#{\r\n\"A-EN\",\"A-FR\"\r\n},(0x1000000F),1,2,3"},
    {"header, after the #", Part::Header, "#\r\n{\"A-EN\",\"A-FR\"},(0x1000000F),1,2,3"},
    {"header fields, after each comma", Part::Header, "#{\"A-EN\",\"A-FR\"},\r\n(0x1000000F),\r\n1,\r\n2,\r\n3"},
    {"header fields, before each comma", Part::Header, "#{\"A-EN\",\"A-FR\"}\r\n,(0x1000000F)\r\n,1\r\n,2\r\n,3"},
    {"header over four lines", Part::Header, "#{\"A-EN\",\r\n\"A-FR\"},\r\n(0x1000000F),\r\n1,2,3"},
    {"header options, after a comma", Part::Header, "#{\"A-EN\",\"A-FR\"},(0x1000000F),1,2,3,\r\nIU"},
    {"localized vendor names, after a comma", Part::Vendors, "%{\"V-EN\",\r\n\"V-FR\"}\r\n:\"V\"", 2},
    {"localized vendor names, before a comma", Part::Vendors, "%{\"V-EN\"\r\n,\"V-FR\"}\r\n:\"V\"", 2},
    {"dependency names, after a comma", Part::Body, "(0x10207777),1,0,0,{\"Dep-EN\",\r\n\"Dep-FR\"}"},
    {"dependency names, before a comma", Part::Body, "(0x10207777),1,0,0,{\"Dep-EN\"\r\n,\"Dep-FR\"}"},
    {"dependency, names on a line of their own", Part::Body, "(0x10207777),1,0,0,\r\n{\"Dep-EN\",\"Dep-FR\"}"},
    {"dependency fields, after each comma", Part::Body, "(0x10207777),\r\n1,\r\n0,\r\n0,\r\n{\"Dep-EN\",\"Dep-FR\"}"},
    {"dependency fields, before each comma", Part::Body, "(0x10207777)\r\n,1\r\n,0\r\n,0\r\n,{\"Dep-EN\",\"Dep-FR\"}"},
    {"product line, names on a line of their own", Part::Body, "[0x101F7961],0,0,0,\r\n{\"S60-EN\",\"S60-FR\"}", 2},
    {"product line fields, after each comma", Part::Body, "[0x101F7961],\r\n0,\r\n0,\r\n0,{\"S60-EN\",\"S60-FR\"}", 2},
    {"options, between the groups", Part::Body, "!({\"One\",\"Un\"},\r\n{\"Two\",\"Deux\"})"},
    {"options, inside a group", Part::Body, "!({\"One\",\r\n\"Un\"},{\"Two\",\"Deux\"})"},
    {"options, before a comma", Part::Body, "!({\"One\",\"Un\"}\r\n,{\"Two\",\"Deux\"})"},
    {"options, inside the parentheses", Part::Body, "!(\r\n{\"One\",\"Un\"},{\"Two\",\"Deux\"}\r\n)"},
    {"file options, after a comma", Part::Body, "\"run.exe\"-\"!:\\sys\\bin\\run.exe\",\r\nFR,RI"},
    {"file options, before a comma", Part::Body, "\"run.exe\"-\"!:\\sys\\bin\\run.exe\"\r\n,FR,RI"},
    {"file options, between options", Part::Body, "\"run.exe\"-\"!:\\sys\\bin\\run.exe\",FR,\r\nRI"},
    {"file, before the dash", Part::Body, "\"b.txt\"\r\n-\"!:\\data\\b.txt\""},
    {"file, after the dash", Part::Body, "\"b.txt\"-\r\n\"!:\\data\\b.txt\""},
    {"show text options, after a comma", Part::Body, "\"r.txt\"-\"\",\r\nFT,TC"},
    {"open file, the type on a line of its own", Part::Body, "\"d.html\"-\"!:\\data\\d.html\",FM,\r\n\"text/html\"", 2},
    {"language-dependent files without commas", Part::Body, "{\"en.txt\"\r\n\"fr.txt\"}-\"!:\\data\\l.txt\""},
    {"language-dependent files, after a comma", Part::Body, "{\"en.txt\",\r\n\"fr.txt\"}-\"!:\\data\\l.txt\""},
    {"language-dependent files, before the dash", Part::Body, "{\"en.txt\" \"fr.txt\"}\r\n-\"!:\\data\\l.txt\""},
    {"embedded package, the UID on a line of its own", Part::Body, "@\"sub.sis\",\r\n(0x10205555)"},
    {"properties, after a comma", Part::Body, "+(1=2,\r\n3=4)", 2},
    {"condition, after its keyword", Part::Body,
     "!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\nIF\r\noption1\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nENDIF"},
    {"condition, after AND", Part::Body,
     "!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\nIF option1 AND\r\noption2\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nENDIF"},
    {"condition, after (", Part::Body,
     "!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\nIF (\r\noption1 OR option2)\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nENDIF"},
    {"condition, after =", Part::Body, "IF Language =\r\n2\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nENDIF"},
    {"ELSEIF condition, after its keyword", Part::Body,
     "IF Language = 1\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nELSEIF\r\nLanguage = 2\r\n\"b.txt\"-\"!:\\data\\b.txt\"\r\nENDIF"},
};

session::SessionEnvironment environment()
{
    return sessiontest::compilingEnvironment(cvtest::testDir() + "/tool/");
}

// The file opened as Ctrl+O opens it, on the given platform.
session::PkgTextReadResult opened(const QString &path, int platform)
{
    return session::readPkgTextFile(path, session::SessionState{}, environment(),
                                    [platform](int) { return std::optional<int>(platform); });
}

} // namespace

TEST(MakesisMultiLine, TheOpenMakesisAndTheSaveAgreeOnEveryForm)
{
    const FixedToolTime fixedTime;
    int taken = 0;
    for (const Form &form : kForms) {
        for (int platform : {0, 1}) {
            if (!(form.platforms & (1 << platform)))
                continue;
            const QString text = script(form, platform);
            SCOPED_TRACE(QStringLiteral("%1, platform %2:\n%3").arg(QLatin1String(form.name)).arg(platform).arg(text).toStdString());
            const QString dir = workDir() + QStringLiteral("form%1/").arg(platform);
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            writeStandIns(text, platform, dir);
            cvtest::writeFile(dir + "app.pkg", text.toLatin1());

            const session::PkgTextReadResult open = opened(dir + "app.pkg", platform);
            ASSERT_EQ(open.status, session::PkgTextReadResult::Status::Ok);
            const bool openTakes = open.compile.refusedLineCount == 0;
            const ToolRun built = run(platform, {"app.pkg", "app.sis"}, dir);
            EXPECT_EQ(built.exitCode == 0, openTakes)
                << "the open names " << qPrintable(open.compile.refusedLineList()) << "\nmakesis says "
                << qPrintable(built.out);
            if (!openTakes || built.exitCode != 0)
                continue;
            ++taken;
            const QByteArray digest = packageDigest(cvtest::readFile(dir + "app.sis"), platform);
            ASSERT_FALSE(digest.isEmpty());

            // Ctrl+S writes the session over the file it came from.
            session::SessionState s = open.candidate;
            ASSERT_TRUE(commands::saveSession(s, commands::SaveCommand::Save, "1.0").written);
            const session::PkgTextReadResult again = opened(dir + "app.pkg", platform);
            EXPECT_EQ(again.compile.refusedLineCount, 0);
            EXPECT_EQ(again.compile.SessionScript, open.compile.SessionScript);
            const ToolRun rebuilt = run(platform, {"app.pkg", "saved.sis"}, dir);
            ASSERT_EQ(rebuilt.exitCode, 0) << qPrintable(rebuilt.out);
            EXPECT_EQ(packageDigest(cvtest::readFile(dir + "saved.sis"), platform), digest)
                << "the saved script:\n" << qPrintable(cvtest::readFile(dir + "app.pkg"));
        }
    }
    // The forms are statements, not faults: most build.
    EXPECT_GT(taken, int(std::size(kForms)));
}

// ---------------------------------------------------------------------------
// Forms made from real scripts: each statement of each fixture broken at
// each boundary between two of its tokens, the break written each way a
// script writes one (a line break, a blank line, TAB indents, LF alone).

namespace {

// A token of a statement line: a quoted text, a character code (<169>),
// a word or number, a two-character comparison, or one other character.
// A trailing comment (";" outside quotes) ends the statement's tokens.
struct Token {
    qsizetype start = 0;
    qsizetype end = 0; // one past
};

std::vector<Token> tokensOf(QStringView line)
{
    std::vector<Token> out;
    qsizetype i = 0;
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    while (i < line.size()) {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        if (c == u';')
            break;
        qsizetype e = i + 1;
        if (c == u'"') {
            while (e < line.size() && line[e] != u'"')
                ++e;
            e = std::min(e + 1, line.size());
        } else if (word(c)) {
            while (e < line.size() && word(line[e]))
                ++e;
        } else if (c == u'<' && e < line.size() && line[e].isLetterOrNumber()) {
            qsizetype k = e;
            while (k < line.size() && line[k].isLetterOrNumber())
                ++k;
            if (k < line.size() && line[k] == u'>')
                e = k + 1;
        } else if ((c == u'<' || c == u'>') && e < line.size() && (line[e] == u'=' || line[e] == u'>')) {
            ++e;
        }
        out.push_back({i, e});
        i = e;
    }
    return out;
}

// How a break between two tokens is written, its line breaks as CR LF.
const char *const kBreaks[] = {"\r\n", "\r\n\r\n", "\r\n\t\t", " \r\n\r\n\t"};

// Statements the fixtures lack, in each format: the kinds and parentheses
// no real script of ours holds (a condition in parentheses, ELSEIF, a
// property or capability test, capabilities, an open file, a
// language-dependent text, run or open file and embedded package, a
// signature).
QString ownScript(int platform)
{
    QString s = QStringLiteral("&EN,FR\r\n");
    if (platform == 1)
        s += QStringLiteral("#{\"Own-EN\",\"Own-FR\"},(0xE000000E),1,2,3,TYPE=SA,IU\r\n"
                            "%{\"V-EN\",\"V-FR\"}\r\n:\"V\"\r\n"
                            "[0x101F7961],0,0,0,{\"S60-EN\",\"S60-FR\"}\r\n"
                            "+(1=2,3=4)\r\n");
    else
        s += QStringLiteral("#{\"Own-EN\",\"Own-FR\"},(0x1000000E),1,2,3,TYPE=SISAPP\r\n"
                            "(0x101F6F88),0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}\r\n"
                            "+(1=2,3=4)\r\n");
    s += QStringLiteral("!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\n"
                        "IF (LANGUAGE = 1) OR (LANGUAGE = 3)\r\n"
                        "\t\"a.txt\"-\"!:\\data\\a.txt\"\r\n"
                        "ELSEIF EXISTS(\"c:\\y.txt\") AND NOT option2\r\n"
                        "\t\"b.txt\"-\"!:\\data\\b.txt\"\r\n");
    s += platform == 1 ? QStringLiteral("ELSEIF APPPROP(0x10001234, 5) > 3 OR PACKAGE(0x10205555)\r\n")
                       : QStringLiteral("ELSEIF appcap(0x10001234, 5) > 3 OR devcap(7)\r\n");
    s += QStringLiteral("\t\"c.txt\"-\"!:\\data\\c.txt\"\r\n"
                        "ELSE\r\n"
                        "\t\"d.txt\"-\"!:\\data\\d.txt\"\r\n"
                        "ENDIF\r\n"
                        "{\"en.txt\" \"fr.txt\"}-\"\",FT,TC\r\n"
                        "{@\"en.sis\" @\"fr.sis\"},(0x10205556)\r\n"
                        "\"d.html\"-\"!:\\data\\d.html\",FM,\"text/html\",RW\r\n"
                        "\"r.exe\"-\"!:\\sys\\bin\\r.exe\",FR,RI\r\n"
                        "{\"en.exe\" \"fr.exe\"}-\"!:\\sys\\bin\\l.exe\",FR,RI\r\n"
                        "{\"en.htm\" \"fr.htm\"}-\"!:\\data\\l.htm\",FM,\"text/html\"\r\n");
    if (platform == 0)
        s += QStringLiteral("*\"key.pem\",\"cert.pem\",KEY=\"pw\"\r\n");
    return s;
}

struct Script {
    QString name;
    QString text;
    int platform = 0;
};

// Every fixture PKG in its own format (the name says which), and a script
// of our own in each.
std::vector<Script> scriptsToBreak()
{
    std::vector<Script> out;
    const QDir dir(cvtest::fixture(QStringLiteral("pkg")));
    for (const QString &name : dir.entryList({QStringLiteral("*.pkg")}, QDir::Files, QDir::Name))
        out.push_back({name, session::decodePkgText(cvtest::readFile(dir.filePath(name))),
                       name.startsWith(QLatin1String("v9-")) ? 1 : 0});
    for (int platform : {0, 1})
        out.push_back({QStringLiteral("own script, platform %1").arg(platform), ownScript(platform), platform});
    return out;
}

// A break put into a script: the script's lines with the whitespace
// between two tokens of one line replaced by the break.
struct Broken {
    QString text;
    QString where; // for the message
    int openLine = 0; // a part left open on this line (1-based): its statement alone may go
};

// The lines of a text, each with the line break after it as written.
struct Line {
    QString text;
    QString lineBreak;
};

std::vector<Line> linesOf(const QString &text)
{
    std::vector<Line> out;
    const cv::parsers::ScriptLines lines(text);
    qsizetype from = 0;
    for (int i = 0; i < lines.count(); ++i) {
        QStringView lineBreak;
        const QStringView line = lines.next(from, &lineBreak);
        out.push_back({line.toString(), lineBreak.toString()});
    }
    return out;
}

QString joined(const std::vector<Line> &lines)
{
    QString s;
    for (const Line &l : lines)
        s += l.text + l.lineBreak;
    return s;
}

QString lfOnly(QString s)
{
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Every break of a script: at each token boundary of each statement line
// (comment lines and blank lines have none), one form for each way of
// writing the break, half of them with LF alone for every line break of the
// file (which half takes turns from one boundary to the next, so that each
// way is tried with both).
std::vector<Broken> brokenForms(const QString &text)
{
    std::vector<Broken> out;
    const std::vector<Line> lines = linesOf(text);
    int boundary = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<Token> tokens = tokensOf(lines[i].text);
        for (std::size_t t = 1; t < tokens.size(); ++t, ++boundary) {
            for (int k = 0; k < int(std::size(kBreaks)); ++k) {
                const char *written = kBreaks[k];
                std::vector<Line> changed = lines;
                const QString &line = lines[i].text;
                changed[i].text = line.left(tokens[t - 1].end) + QLatin1String(written) + line.mid(tokens[t].start);
                QString form = joined(changed);
                const bool lf = (boundary + k) % 2 == 1;
                if (lf)
                    form = lfOnly(form);
                out.push_back({form, QStringLiteral("line %1 between \"%2\" and \"%3\", %4%5")
                                         .arg(i + 1)
                                         .arg(line.mid(tokens[t - 1].start, tokens[t - 1].end - tokens[t - 1].start),
                                              line.mid(tokens[t].start, tokens[t].end - tokens[t].start),
                                              QString::fromLatin1(written).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"))
                                                  .replace(u'\t', QStringLiteral("<tab>")),
                                              lf ? QStringLiteral(", LF alone") : QString())});
            }
        }
    }
    return out;
}

// Words after each block keyword of a script, on the keyword's line.
std::vector<Broken> wordsAfterKeywords(const QString &text)
{
    std::vector<Broken> out;
    const std::vector<Line> lines = linesOf(text);
    static const QRegularExpression keyword(QStringLiteral("^\\s*(if|elseif|else|endif)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!keyword.match(lines[i].text).hasMatch())
            continue;
        std::vector<Line> changed = lines;
        changed[i].text += QStringLiteral(" junk");
        out.push_back({joined(changed), QStringLiteral("words after line %1").arg(i + 1)});
    }
    return out;
}

// Each line of a script with a part it closes left open before the next
// statement: the last ")", "}", "]" and closing quote of the line (before
// a comment), each taken out in turn, with CR LF and with LF alone.
std::vector<Broken> unclosedParts(const QString &text)
{
    std::vector<Broken> out;
    const std::vector<Line> lines = linesOf(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i].text;
        // Where the statement ends: a ";" outside quotes begins a comment.
        qsizetype end = line.size();
        bool quoted = false;
        std::vector<qsizetype> closingQuotes;
        for (qsizetype k = 0; k < line.size(); ++k) {
            if (line[k] == u'"') {
                if (quoted)
                    closingQuotes.push_back(k);
                quoted = !quoted;
            } else if (line[k] == u';' && !quoted) {
                end = k;
                break;
            }
        }
        for (const QChar closer : {u')', u'}', u']', u'"'}) {
            const qsizetype at = closer == u'"' ? (closingQuotes.empty() ? -1 : closingQuotes.back())
                                                : line.left(end).lastIndexOf(closer);
            if (at < 0)
                continue;
            std::vector<Line> changed = lines;
            changed[i].text = line.left(at) + line.mid(at + 1);
            const QString form = joined(changed);
            const bool lf = (i + std::size_t(closer.unicode())) % 2 == 1;
            out.push_back({lf ? lfOnly(form) : form,
                           QStringLiteral("line %1 without its last %2%3")
                               .arg(i + 1)
                               .arg(closer)
                               .arg(lf ? QStringLiteral(", LF alone") : QString()),
                           int(i + 1)});
        }
    }
    return out;
}

// The embedded packages a script names, the language-dependent ones too:
// each "@" and quoted name with the UID in the parentheses after it.
QMap<QString, quint32> embeddedUids(const QString &text)
{
    QMap<QString, quint32> out;
    static const QRegularExpression name(QStringLiteral("@\\s*\"([^\"]+)\""));
    static const QRegularExpression uid(QStringLiteral("\\(\\s*0x([0-9A-Fa-f]+)\\s*\\)"));
    for (auto it = name.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch u = uid.match(text, m.capturedEnd());
        if (u.hasMatch())
            out.insert(QString(m.captured(1)).replace(u'\\', u'/'), u.captured(1).toUInt(nullptr, 16));
    }
    return out;
}

// The sources of a build, each read once per script: an embedded package
// is built once, so its own build time does not differ between builds.
class StandIns {
public:
    explicit StandIns(int platform) : m_platform(platform) {}
    makesis::BuildOutput build(const QString &text)
    {
        makesis::BuildInput in;
        in.text = text;
        in.pkgFolder = QStringLiteral("/pkg");
        in.targetPlatform = m_platform;
        in.builtAt = builtAt();
        const QMap<QString, quint32> embedded = embeddedUids(text);
        in.readFile = [&](const QString &path) -> std::optional<QByteArray> {
            auto it = m_read.find(path);
            if (it == m_read.end()) {
                QByteArray bytes = path.toUtf8();
                for (auto e = embedded.cbegin(); e != embedded.cend(); ++e)
                    if (path.endsWith(e.key()))
                        bytes = smallPackage(e.value(), m_platform);
                it = m_read.insert(path, bytes);
            }
            return *it;
        };
        return makesis::buildPackage(in);
    }

private:
    int m_platform;
    QMap<QString, QByteArray> m_read;
};

QString errorsOf(const makesis::BuildOutput &out)
{
    QStringList l;
    for (const makesis::BuildError &e : out.errors)
        l << QStringLiteral("(%1) %2").arg(e.line).arg(e.message);
    return l.join(u'\n');
}

} // namespace

TEST(MakesisMultiLine, EveryBreakOfEveryFixtureIsTakenByTheOpenExactlyWhenMakesisBuildsIt)
{
    CV_REQUIRE_FIXTURES();
    int forms = 0, taken = 0, unclosedForms = 0;
    std::set<cv::compiler::EntryKind> kinds; // of the statements broken
    for (const Script &script : scriptsToBreak()) {
        SCOPED_TRACE(script.name.toStdString());
        const QString dir = workDir() + QStringLiteral("broken/");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("app.pkg");
        StandIns standIns(script.platform);

        // The script as written: both take it, and its package is the one
        // every form that builds must give.
        const makesis::BuildOutput whole = standIns.build(script.text);
        ASSERT_TRUE(whole.errors.empty()) << qPrintable(errorsOf(whole));
        const QByteArray digest = packageDigest(whole.sis, script.platform);
        ASSERT_FALSE(digest.isEmpty());
        ASSERT_TRUE(cvtest::writeFile(path, session::encodePkgText(script.text)));
        const session::PkgTextReadResult unbroken = opened(path, script.platform);
        ASSERT_EQ(unbroken.compile.refusedLineCount, 0) << qPrintable(unbroken.compile.refusedLineList());
        for (int i = 1; i <= unbroken.compile.tree.count(); ++i)
            kinds.insert(unbroken.compile.tree.node(i).kind);

        std::vector<Broken> all = brokenForms(script.text);
        const std::vector<Broken> words = wordsAfterKeywords(script.text);
        all.insert(all.end(), words.begin(), words.end());
        const std::vector<Broken> unclosed = unclosedParts(script.text);
        all.insert(all.end(), unclosed.begin(), unclosed.end());
        const QStringList unbrokenLines = unbroken.compile.SessionScript.split(QStringLiteral("\r\n"));
        for (const Broken &form : all) {
            SCOPED_TRACE(QStringLiteral("%1:\n%2").arg(form.where, form.text).toStdString());
            ++forms;
            ASSERT_TRUE(cvtest::writeFile(path, session::encodePkgText(form.text)));
            const session::PkgTextReadResult open = opened(path, script.platform);
            ASSERT_EQ(open.status, session::PkgTextReadResult::Status::Ok);
            const bool openTakes = open.compile.refusedLineCount == 0;
            const makesis::BuildOutput built = standIns.build(form.text);
            EXPECT_EQ(built.errors.empty(), openTakes)
                << "the open names " << qPrintable(open.compile.refusedLineList()) << "\nmakesis says "
                << qPrintable(errorsOf(built));
            if (form.openLine > 0) {
                ++unclosedForms;
                // A part left open takes nothing after it: its own statement
                // alone leaves the session, with the comment after it on its
                // line (and whatever needs the languages or the header, when
                // it is one of them).
                QStringList lost;
                const QStringList now = open.compile.SessionScript.split(QStringLiteral("\r\n"));
                for (const QString &l : unbrokenLines)
                    if (!now.contains(l) && !l.startsWith(u';'))
                        lost << l;
                // (A condition line refused takes its block's shape with it.)
                static const QRegularExpression conditionLine(QStringLiteral("^\\s*(if|elseif|else|endif)\\b"),
                                                              QRegularExpression::CaseInsensitiveOption);
                const QString broken = linesOf(script.text)[std::size_t(form.openLine - 1)].text.trimmed();
                if (!broken.startsWith(u'&') && !broken.startsWith(u'#') && !conditionLine.match(broken).hasMatch())
                    EXPECT_LE(lost.size(), 1) << "lost:\n" << qPrintable(lost.join(u'\n'));
                // What the open leaves out, it names, and makesis refuses the
                // statement, which begins on that line or before it.
                if (!openTakes)
                    EXPECT_TRUE(std::any_of(built.errors.begin(), built.errors.end(),
                                            [&](const makesis::BuildError &e) { return e.line <= form.openLine; }))
                        << qPrintable(errorsOf(built));
                if (!openTakes || !built.errors.empty())
                    continue;
                // Taken by both: a statement that reads so (a quote taken out
                // of a name's end, say), built as the open holds it.
                ++taken;
                session::SessionState s = open.candidate;
                ASSERT_TRUE(commands::saveSession(s, commands::SaveCommand::Save, "1.0").written);
                const makesis::BuildOutput rebuilt = standIns.build(session::decodePkgText(cvtest::readFile(path)));
                ASSERT_TRUE(rebuilt.errors.empty()) << qPrintable(errorsOf(rebuilt));
                EXPECT_EQ(packageDigest(rebuilt.sis, script.platform).toStdString(),
                          packageDigest(built.sis, script.platform).toStdString());
                continue;
            }
            if (!openTakes || !built.errors.empty())
                continue;
            ++taken;
            // A break between two tokens changes no statement.
            EXPECT_EQ(packageDigest(built.sis, script.platform).toStdString(), digest.toStdString());

            session::SessionState s = open.candidate;
            ASSERT_TRUE(commands::saveSession(s, commands::SaveCommand::Save, "1.0").written);
            const session::PkgTextReadResult again = opened(path, script.platform);
            EXPECT_EQ(again.compile.refusedLineCount, 0);
            EXPECT_EQ(again.compile.SessionScript, open.compile.SessionScript);
            const makesis::BuildOutput rebuilt = standIns.build(session::decodePkgText(cvtest::readFile(path)));
            ASSERT_TRUE(rebuilt.errors.empty()) << qPrintable(errorsOf(rebuilt));
            EXPECT_EQ(packageDigest(rebuilt.sis, script.platform).toStdString(), digest.toStdString())
                << "the saved script:\n" << qPrintable(cvtest::readFile(path));
        }
    }
    // Every kind of statement is broken up somewhere, and most forms are
    // statements both take (a break is no fault in most places).
    EXPECT_EQ(int(kinds.size()), int(cv::compiler::EntryKind::Other));
    EXPECT_GT(taken, forms / 2) << taken << " of " << forms;
    EXPECT_GT(unclosedForms, 0);
}

// What each break or word once did wrong, each way round: the open changed
// a statement's words (words glued across blank lines, TABs read as part
// of a header's field), kept part of a statement and named the rest (a
// condition or a languages list cut inside its own parentheses, words
// after ELSE or ENDIF), or took a condition makesis refuses. Now the open
// keeps the statement as written (line breaks joined) and makesis builds
// it, or the open names its line whole and makesis refuses that line; the
// save of a session the open took builds the same package.
TEST(MakesisMultiLine, AStatementIsKeptAsWrittenOrLeftOutWhole)
{
    const QString head = QStringLiteral("&EN\r\n#{\"A\"},(0xE000000F),1,2,3\r\n!({\"One\"},{\"Two\"})\r\n");
    const QString file = QStringLiteral("\"a.txt\"-\"!:\\data\\a.txt\"\r\n");
    const struct {
        const char *name;
        QString text;     // CR LF line breaks; each row is tried with LF alone too
        int platforms;    // 1 older format, 2 Symbian 9, 3 both
        QString line;     // the session's line for the statement, or
        QStringList named; // the lines the open names (makesis refuses the first of them too)
    } rows[] = {
        // Words glued across blank lines.
        {"AND, a blank line", head + "IF option1 AND\r\n\r\noption2\r\n" + file + "ENDIF\r\n", 3,
         "IF option1 AND option2", {}},
        {"OR, blank lines and a TAB", head + "IF option1 OR\r\n\r\n\r\n\toption2\r\n" + file + "ENDIF\r\n", 3,
         "IF option1 OR option2", {}},
        {"NOT, a blank line", head + "IF NOT\r\n\r\noption1\r\n" + file + "ENDIF\r\n", 3, "IF NOT option1", {}},
        // A statement cut inside its own parentheses.
        {"a condition's parenthesis", head + "IF (LANGUAGE = 1\r\n) OR (LANGUAGE = 3)\r\n" + file + "ENDIF\r\n", 3,
         "IF (LANGUAGE = 1 ) OR (LANGUAGE = 3)", {}},
        {"exists(...)", head + "IF EXISTS(\"c:\\y.txt\"\r\n\t\t) AND LANGUAGE=1\r\n" + file + "ENDIF\r\n", 3,
         "IF EXISTS(\"c:\\y.txt\" ) AND LANGUAGE=1", {}},
        {"APPPROP(...)", head + "IF APPPROP(0x10001234\r\n, 5) > 3\r\n" + file + "ENDIF\r\n", 2,
         "IF APPPROP(0x10001234 , 5) > 3", {}},
        {"appcap(...)", head + "IF appcap(0x10001234\r\n, 5) > 3\r\n" + file + "ENDIF\r\n", 1,
         "IF appcap(0x10001234 , 5) > 3", {}},
        {"a language's dialect", "&EN(\r\n 1024),EN(2048)\r\n#{\"A\",\"B\"},(0xE000000F),1,2,3\r\n" + file, 3,
         "&EN( 1024),EN(2048)", {}},
        // TABs as blanks between a header's fields; a refused line's TABs
        // go with it, not onto the languages line before it.
        {"a header's fields, TAB-indented", "&EN\r\n#{\"A\"},(0xE000000F),\r\n\t\t1,2,3\r\n" + file, 3,
         "#{\"A\"},(0xE000000F),\t\t1,2,3", {}},
        {"an indented line left out", "&EN\r\n\t\tjunk\r\n#{\"A\"},(0xE000000F),1,2,3\r\n" + file, 3, "&EN",
         {"junk"}},
        // Words after ELSE or ENDIF: the line whole.
        {"else junk", head + "IF option1\r\n" + file + "else junk\r\n" + file + "ENDIF\r\n", 3, "", {"else junk"}},
        {"endif junk", head + "IF option1\r\n" + file + "endif junk\r\n", 3, "", {"endif junk"}},
        {"a stray endif junk", head + file + "endif junk\r\n", 3, "", {"endif junk"}},
        // One table of condition words.
        {"a function no package stores", head + "IF version(0x101,>=,1,0,0)\r\n" + file + "ENDIF\r\n", 3, "",
         {"IF version(0x101,>=,1,0,0)"}},
        {"words after a condition", head + "IF option1 junk\r\n" + file + "ENDIF\r\n", 3, "", {"IF option1 junk"}},
        // A comment after a condition is no words after it: the line's
        // comment goes onto a line of its own, as after other statements.
        {"a comment after a file test", head + "IF exists(\"c:\\x.txt\") ; why\r\n" + file + "ENDIF\r\n", 3,
         "IF exists(\"c:\\x.txt\")", {}},
        {"a comment right after an ELSEIF's file test",
         head + "IF option1\r\n" + file + "ELSEIF exists(\"c:\\x.txt\");why\r\n" + file + "ENDIF\r\n", 3,
         "ELSEIF exists(\"c:\\x.txt\")", {}},
    };
    for (const auto &row : rows) {
        for (int platform : {0, 1}) {
            if (!(row.platforms & (1 << platform)))
                continue;
            // A failed ASSERT ends one case, not the table.
            for (const bool lf : {false, true}) [&] {
                const QString text = lf ? lfOnly(row.text) : row.text;
                SCOPED_TRACE(QStringLiteral("%1, platform %2%3:\n%4")
                                 .arg(QLatin1String(row.name))
                                 .arg(platform)
                                 .arg(lf ? QStringLiteral(", LF alone") : QString(), text)
                                 .toStdString());
                const QString dir = workDir() + QStringLiteral("fault/");
                QDir(dir).removeRecursively();
                QDir().mkpath(dir);
                const QString path = dir + QStringLiteral("app.pkg");
                ASSERT_TRUE(cvtest::writeFile(path, session::encodePkgText(text)));
                StandIns standIns(platform);
                const session::PkgTextReadResult open = opened(path, platform);
                ASSERT_EQ(open.status, session::PkgTextReadResult::Status::Ok);
                const makesis::BuildOutput built = standIns.build(text);
                EXPECT_EQ(open.compile.refusedLines, row.named);
                if (!row.line.isEmpty())
                    EXPECT_TRUE(open.compile.SessionScript.split(QStringLiteral("\r\n")).contains(row.line))
                        << qPrintable(open.compile.SessionScript);
                if (!row.named.isEmpty()) {
                    // makesis refuses the line the open names first, by its number.
                    const QStringList lines = lfOnly(text).split(u'\n');
                    int line = 0;
                    while (line < lines.size() && lines[line].trimmed() != row.named.first())
                        ++line;
                    ++line;
                    EXPECT_TRUE(std::any_of(built.errors.begin(), built.errors.end(),
                                            [&](const makesis::BuildError &e) { return e.line == line; }))
                        << qPrintable(errorsOf(built));
                    for (const QString &named : row.named)
                        EXPECT_FALSE(open.compile.SessionScript.contains(named));
                    return;
                }
                ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built));
                session::SessionState s = open.candidate;
                ASSERT_TRUE(commands::saveSession(s, commands::SaveCommand::Save, "1.0").written);
                const makesis::BuildOutput rebuilt = standIns.build(session::decodePkgText(cvtest::readFile(path)));
                ASSERT_TRUE(rebuilt.errors.empty()) << qPrintable(errorsOf(rebuilt));
                const QByteArray digest = packageDigest(built.sis, platform);
                ASSERT_FALSE(digest.isEmpty());
                EXPECT_EQ(packageDigest(rebuilt.sis, platform).toStdString(), digest.toStdString());
            }();
        }
    }
}

// ---------------------------------------------------------------------------
// Inside one line: a statement the open once kept in part (the words after
// its last part dropped, a quote left open read as closed) or kept though
// makesis refuses its parts (an unknown language code, a property not
// written as key=value, a header without its build number, a file's
// target naming no drive), and a condition's second line, which makesis
// named only on a second run. Each
// line is named at the open, the save writes the file without it or any
// part of it, and makesis refuses that line.

namespace {

int lineNumberOf(const QString &text, const QString &line)
{
    const QStringList lines = lfOnly(text).split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == line)
            return i + 1;
    return 0;
}

} // namespace

TEST(MakesisMultiLine, ALineReadOnlyInPartIsNamedLeftOutWholeAndRefused)
{
    const QString two = QStringLiteral("#{\"A-EN\",\"A-FR\"},(0xE000000F),1,2,3\r\n");
    const QString four = QStringLiteral("#{\"A\",\"B\",\"C\",\"D\"},(0xE000000F),1,2,3\r\n");
    const QString one = QStringLiteral("&EN\r\n#{\"A\"},(0xE000000F),1,2,3\r\n");
    const QString file = QStringLiteral("\"a.txt\"-\"!:\\data\\a.txt\"\r\n");
    const struct {
        const char *name;
        QString text;
        int platforms; // 1 older format, 2 Symbian 9, 3 both
        QString named; // the line the open names and makesis refuses
    } rows[] = {
        {"an opener inside a language code", "&EN,F{R\r\n" + two + file, 3, "&EN,F{R"},
        {"a quote inside a language code", "&EN,F\"R\r\n" + two + file, 3, "&EN,F\"R"},
        {"an opener inside a dialect list", "&EN(1024),EN(2048),E{N,FR(1024),FR(2048)\r\n" + four + file, 3,
         "&EN(1024),EN(2048),E{N,FR(1024),FR(2048)"},
        {"an unknown language code", "&EN,XX\r\n" + two + file, 3, "&EN,XX"},
        {"a quote inside a target", one + "\"a.txt\"-\"!:\\e\\a.t\"xt\"\r\n", 3, "\"a.txt\"-\"!:\\e\\a.t\"xt\""},
        {"a stray quote in a target", one + "\"a.txt\"-\"!:\\z\"\\d.txt\"\r\n", 3, "\"a.txt\"-\"!:\\z\"\\d.txt\""},
        // A target naming no drive, in each kind of file line that has one.
        {"a target whose drive comes late", one + "\"a.txt\"-\"(!:\\k\\a.txt\"\r\n", 3, "\"a.txt\"-\"(!:\\k\\a.txt\""},
        {"a file run from a target without a drive", one + "\"r.exe\"-\"sys\\bin\\r.exe\",FR,RI\r\n" + file, 3,
         "\"r.exe\"-\"sys\\bin\\r.exe\",FR,RI"},
        {"a removed file without a drive", one + file + "\"\"-\"old.ini\",FN\r\n", 3, "\"\"-\"old.ini\",FN"},
        {"a removed file without a target", one + file + "\"\"-\"\",FN\r\n", 3, "\"\"-\"\",FN"},
        {"a language-dependent file without a drive", one + "{\"en.txt\"}-\"l.txt\"\r\n" + file, 3,
         "{\"en.txt\"}-\"l.txt\""},
        {"a shown text with a target without a drive", one + "\"r.txt\"-\"r.txt\",FT,TC\r\n" + file, 3,
         "\"r.txt\"-\"r.txt\",FT,TC"},
        {"words after the localized vendor names", one + "%{\"V\"} junk\r\n:\"V\"\r\n" + file, 2, "%{\"V\"} junk"},
        {"words after the unique vendor name", one + "%{\"V\"}\r\n:\"Vendor\" junk words\r\n" + file, 2,
         ":\"Vendor\" junk words"},
        {"a quote left open after the unique vendor name", one + "%{\"V\"}\r\n:\"Vendo\"r\"\r\n" + file, 2,
         ":\"Vendo\"r\""},
        {"a quote left open in a product line", one + "[0x101F7961],0,0,0,{\"S60Product\"ID\"}\r\n" + file, 2,
         "[0x101F7961],0,0,0,{\"S60Product\"ID\"}"},
        {"a quote left open in an option name", one + "!({\"Text viewer},{\"PkZip\"})\r\n" + file, 1,
         "!({\"Text viewer},{\"PkZip\"})"},
        {"a property not written as key=value", one + "+(0=1,1(=2)\r\n" + file, 3, "+(0=1,1(=2)"},
        {"a header without its build number", "&EN\r\n#{\"P\"},(0xE1000005),2,0,\r\n" + file, 3,
         "#{\"P\"},(0xE1000005),2,0,"},
        // A condition makesis refuses, over two lines: both named in one run.
        {"the second line of a condition makesis refuses",
         one + "IF (\r\nLANGUAGE=1 junk\r\n" + file + "ELSE\r\n" + file + "ENDIF\r\n", 3, "LANGUAGE=1 junk"},
    };
    for (const auto &row : rows) {
        for (int platform : {0, 1}) {
            if (!(row.platforms & (1 << platform)))
                continue;
            [&] {
                SCOPED_TRACE(QStringLiteral("%1, platform %2:\n%3").arg(QLatin1String(row.name)).arg(platform).arg(row.text)
                                 .toStdString());
                const QString dir = workDir() + QStringLiteral("inline/");
                QDir(dir).removeRecursively();
                QDir().mkpath(dir);
                const QString path = dir + QStringLiteral("app.pkg");
                ASSERT_TRUE(cvtest::writeFile(path, session::encodePkgText(row.text)));
                const session::PkgTextReadResult open = opened(path, platform);
                ASSERT_EQ(open.status, session::PkgTextReadResult::Status::Ok);
                EXPECT_TRUE(open.compile.refusedLines.contains(row.named)) << qPrintable(open.compile.refusedLineList());

                const int line = lineNumberOf(row.text, row.named);
                const makesis::BuildOutput built = StandIns(platform).build(row.text);
                EXPECT_TRUE(std::any_of(built.errors.begin(), built.errors.end(),
                                        [&](const makesis::BuildError &e) { return e.line == line; }))
                    << qPrintable(errorsOf(built));

                // Ctrl+S: no line of the file is the named line or a part of it.
                session::SessionState s = open.candidate;
                ASSERT_TRUE(commands::saveSession(s, commands::SaveCommand::Save, "1.0").written);
                const QString saved = session::decodePkgText(cvtest::readFile(path));
                for (const QString &l : lfOnly(saved).split(u'\n'))
                    EXPECT_FALSE(!l.trimmed().isEmpty() && row.named.startsWith(l.trimmed()))
                        << "kept: " << qPrintable(l) << "\nsaved:\n" << qPrintable(saved);
            }();
        }
    }
}

// Forms made from real scripts: one stray opener, quote or word put into a
// line at each boundary of its tokens (before the first and after each).
// For each form, the open names a line exactly when makesis refuses the
// script, a line it names is one makesis refuses, and a session it names
// nothing in saves to a script that holds every line of the form as
// written (blanks aside) and builds the package makesis built.

namespace {

const char *const kStrays[] = {"{", "(", "[", "\"", " junk "};

// A line as the save may write it: without its blanks, TABs and line
// breaks, a Symbian 9 file line's option words in their short forms.
QString comparable(const QString &line, int platform)
{
    using cv::parsers::ShorteningRows;
    QString s = line;
    if (platform == 1)
        for (ShorteningRows rows : {ShorteningRows::File, ShorteningRows::Text, ShorteningRows::RemovedFile})
            s = cv::parsers::applySymbian9Shortening(s, rows);
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

} // namespace

TEST(MakesisMultiLine, EveryStrayCharacterInsideALineIsNamedByTheOpenExactlyWhenMakesisRefusesIt)
{
    CV_REQUIRE_FIXTURES();
    int forms = 0, taken = 0, boundary = 0;
    for (const Script &script : scriptsToBreak()) {
        SCOPED_TRACE(script.name.toStdString());
        const QString dir = workDir() + QStringLiteral("stray/");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("app.pkg");
        StandIns standIns(script.platform);
        const std::vector<Line> lines = linesOf(script.text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i].text;
            const std::vector<Token> tokens = tokensOf(line);
            std::vector<qsizetype> at;
            if (!tokens.empty())
                at.push_back(tokens.front().start);
            for (const Token &t : tokens)
                at.push_back(t.end);
            // Two strays at each boundary, taking turns: every kind meets
            // every line of five boundaries or more.
            for (const qsizetype where : at) {
                ++boundary;
                for (const char *stray : {kStrays[boundary % 5], kStrays[(boundary + 2) % 5]}) {
                    std::vector<Line> changed = lines;
                    changed[i].text = line.left(where) + QLatin1String(stray) + line.mid(where);
                    const QString form = joined(changed);
                    SCOPED_TRACE(QStringLiteral("line %1: %2").arg(i + 1).arg(changed[i].text).toStdString());
                    ++forms;
                    ASSERT_TRUE(cvtest::writeFile(path, session::encodePkgText(form)));
                    const session::PkgTextReadResult open = opened(path, script.platform);
                    ASSERT_EQ(open.status, session::PkgTextReadResult::Status::Ok);
                    const makesis::BuildOutput built = standIns.build(form);
                    const bool openTakes = open.compile.refusedLineCount == 0;
                    EXPECT_EQ(built.errors.empty(), openTakes)
                        << "the open names " << qPrintable(open.compile.refusedLineList()) << "\nmakesis says "
                        << qPrintable(errorsOf(built));
                    // The changed line named is a line makesis refuses.
                    if (open.compile.refusedLines.contains(changed[i].text.trimmed())) {
                        EXPECT_TRUE(std::any_of(built.errors.begin(), built.errors.end(),
                                                [&](const makesis::BuildError &e) { return e.line == int(i + 1); }))
                            << qPrintable(errorsOf(built));
                    }
                    if (!openTakes || !built.errors.empty())
                        continue;
                    ++taken;
                    session::SessionState s = open.candidate;
                    ASSERT_TRUE(commands::saveSession(s, commands::SaveCommand::Save, "1.0").written);
                    const QString saved = session::decodePkgText(cvtest::readFile(path));
                    const QString whole = comparable(saved, script.platform);
                    for (const Line &l : changed)
                        EXPECT_TRUE(whole.contains(comparable(l.text, script.platform), Qt::CaseInsensitive))
                            << "lost: " << qPrintable(l.text) << "\nsaved:\n" << qPrintable(saved);
                    const makesis::BuildOutput rebuilt = standIns.build(saved);
                    ASSERT_TRUE(rebuilt.errors.empty()) << qPrintable(errorsOf(rebuilt));
                    EXPECT_EQ(packageDigest(rebuilt.sis, script.platform).toStdString(),
                              packageDigest(built.sis, script.platform).toStdString());
                }
            }
        }
    }
    // Most strays break their line; some are words a line takes (a stray
    // in a comment or a quoted text).
    EXPECT_GT(forms, 1000);
    EXPECT_GT(taken, 0);
}
