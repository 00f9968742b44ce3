// Parser costs on texts full of leading characters whose statements never
// close: an unclosed "{" (the language-dependent file, text and embedded SIS
// parsers), "%{" (localized vendor names), "#{" (the header's names) and
// ":" or "=" with an unclosed quote (unique vendor, logo); and on runs of
// "{" before one block that almost makes a statement. Each text is
// parsed at every leading character, as the compile's walk does, and then
// compiled whole. Each call costs about its own statement's length, so the
// time grows with the text's length: doubling the text about doubles it.
// The same holds for texts full of quoted texts that hold statement
// characters, which every parser reads a second time with its quoted texts
// opaque, and for lines that each leave a quote unclosed.

#include "CpuTime.h"

#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/Parsers.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cv::parsers;

namespace {

struct Case {
    const char *name;
    QString unit;     // repeated to the wanted length
    QString tail;     // once, after the repeated units
    int languages;    // LanguageCount during the calls
    int platform;
};

// The parsers the walk tries at each leading character.
struct Leading {
    QChar c;
    std::vector<ParserFunction> parsers;
};

const std::vector<Leading> &leadingParsers()
{
    static const std::vector<Leading> table{
        {u'{', {LangFileCode, LangTextCode, LangSISCode}},
        {u'%', {LocalVendorCode}},
        {u'#', {HeaderCode}},
        {u':', {UniqueVendorCode}},
        {u'=', {LogoCode}},
        {u'"', {TextCode, FileCode, RemoveCode, FileMIMECode}},
        {u'(', {DependencyCode}},
        {u'[', {DependencyCode}},
        {u'@', {EmbeddedSISCode}},
        {u'*', {KeyCode}},
        {u'!', {OptionCode}},
        {u';', {CommentCode}},
        {u'+', {CapCode, PropertyCode}},
    };
    return table;
}

// Calls every parser at every one of its leading characters; the CPU time
// (one thread), the least of three runs, so that other work on the machine
// does not pass for growth.
double parseEverywhereOnce(const QString &text, int languages, int platform)
{
    const ScriptText script(text);
    PackageState state;
    state.LanguageCount = languages;
    for (int i = 0; i < languages; ++i) {
        state.LanguageCodes << QStringLiteral("EN");
        state.LanguageNames << QStringLiteral("British English");
    }
    const qint64 start = bench::cpuNs();
    long accepted = 0;
    for (int pos = 1; pos <= script.length(); ++pos) {
        const QChar c = script.at(pos);
        for (const Leading &l : leadingParsers()) {
            if (l.c != c)
                continue;
            for (ParserFunction parse : l.parsers) {
                PackageState s = state;
                accepted += parse(ParseContext{script, pos, platform, 0}, s).accepted() ? 1 : 0;
            }
        }
    }
    const double secs = double(bench::cpuNs() - start) / 1e9;
    if (accepted < 0)
        std::printf("?");
    return secs;
}

double parseEverywhere(const QString &text, int languages, int platform)
{
    double best = parseEverywhereOnce(text, languages, platform);
    for (int run = 1; run < 3; ++run)
        best = std::min(best, parseEverywhereOnce(text, languages, platform));
    return best;
}

double compileSeconds(const QString &text, int platform)
{
    cv::compiler::ScriptCompiler compiler;
    cv::compiler::CompileInput in;
    in.script = text;
    in.TargetPlatform = platform;
    QElapsedTimer t;
    t.start();
    compiler.compile(in);
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main()
{
    const Case cases[] = {
        {"unclosed {", QStringLiteral("{"), {}, 1, 0},
        {"unclosed {\"a\" (two languages)", QStringLiteral("{\"a\" "), {}, 2, 0},
        {"many { before one }", QStringLiteral("{"), QStringLiteral("}"), 1, 0},
        {"many { before a file block", QStringLiteral("{"), QStringLiteral("\"a\"}-\"t\",XX"), 1, 0},
        {"many { before a text block", QStringLiteral("{"), QStringLiteral("\"a\" x}-\"\",FT"), 1, 0},
        {"many { , before a file block", QStringLiteral("{ "), QStringLiteral(",{\"a\"}-\"t\",FR,XX"), 1, 0},
        {"unclosed %{ (one language)", QStringLiteral("%{\"V\" "), {}, 1, 1},
        {"unclosed %{ (two languages)", QStringLiteral("%{\"V\", "), {}, 2, 1},
        {"unclosed #{", QStringLiteral("#{\"N\", "), {}, 2, 1},
        {"unclosed :\" and =\"", QStringLiteral(":\"v =\"l "), {}, 1, 1},
        {"unclosed @\" and \"", QStringLiteral("@\"a \"b "), {}, 1, 0},
        // Quoted texts full of statement characters, in statements that
        // never close: each is read again with its quoted texts opaque.
        {"unclosed {\"a;b\" (two languages)", QStringLiteral("{\"a;b\" "), {}, 2, 0},
        {"unclosed %{\"a,b\" (two languages)", QStringLiteral("%{\"a,b\", "), {}, 2, 1},
        {"unclosed #{\"a;b\"", QStringLiteral("#{\"a;b\", "), {}, 2, 1},
        {"unclosed !({\"a@b\"", QStringLiteral("!({\"a@b\", "), {}, 2, 0},
        {"unclosed (0x1) names", QStringLiteral("(0x1),1,0,0,{\"a;b\", "), {}, 2, 0},
        {"quoted texts without a target", QStringLiteral("\"a;b\"-\"c@d\" "), {}, 1, 0},
        {"unclosed quotes, one per line", QStringLiteral("\"a;b @\"c\r\n"), {}, 1, 1},
        {"unclosed :\" after quoted ;", QStringLiteral(":\"v;w\" :\"x "), {}, 1, 1},
    };
    int failures = 0;
    for (const Case &c : cases) {
        double previous = 0;
        for (int size : {25 * 1024, 50 * 1024, 100 * 1024}) {
            QString text;
            text.reserve(size + 8);
            while (text.size() < size)
                text += c.unit;
            text += c.tail;
            const double parse = parseEverywhere(text, c.languages, c.platform);
            const double compile = compileSeconds(QStringLiteral("&EN\r\n") + text, c.platform);
            std::printf("%-32s %7lld chars  parse %8.4f s  compile %8.4f s", c.name,
                        static_cast<long long>(text.size()), parse, compile);
            if (previous > 0) {
                const double ratio = parse / previous;
                std::printf("  x%.1f of the previous size", ratio);
                // Quadratic growth would give x4; allow for timer noise on
                // small figures.
                if (ratio > 3.0 && parse > 0.05) {
                    std::printf("  GROWS FASTER THAN THE TEXT");
                    ++failures;
                }
            }
            std::printf("\n");
            previous = parse;
        }
    }
    return failures == 0 ? 0 : 1;
}
