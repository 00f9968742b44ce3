#pragma once
// Helpers of the parser tests: scripts are written with "\n" and converted to
// the CR LF line ends the parsers expect.

#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/StatementTables.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>

namespace parsertest {

// "\n" to CR LF (text already holding CR LF is left as it is).
inline QString crlf(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\n', QStringLiteral("\r\n"));
    return t;
}

// Calls one parser on `text` at 1-based `position`.
inline cv::parsers::ParseResult parseAt(cv::parsers::ParserFunction parser, const QString &text, int position,
                                        cv::parsers::PackageState &state, int targetPlatform = 0,
                                        int entryNodeCount = 0)
{
    const cv::parsers::ScriptText script(text);
    const cv::parsers::ParseContext ctx{script, position, targetPlatform, entryNodeCount};
    return parser(ctx, state);
}

// A state as left by a languages statement of `count` languages.
inline cv::parsers::PackageState withLanguages(int count)
{
    cv::parsers::PackageState st;
    st.LanguageCount = count;
    for (int i = 0; i < count; ++i) {
        st.LanguageCodes << QStringLiteral("EN");
        st.LanguageNames << QStringLiteral("British English");
    }
    return st;
}

// An accepted statement that stores nothing: the statement text, the end
// position (the length of `through`, the prefix of the text that ends there)
// and an untouched package state.
inline void expectAcceptedWithoutState(cv::parsers::ParserFunction parser, const char *name, int languages,
                                       int targetPlatform, const QString &text, const QString &statement,
                                       const QString &through)
{
    cv::parsers::PackageState st = withLanguages(languages);
    const cv::parsers::PackageState before = st;
    ASSERT_TRUE(text.startsWith(through)) << name;
    const cv::parsers::ParseResult r = parseAt(parser, text, 1, st, targetPlatform);
    EXPECT_EQ(r.statement, statement) << name;
    EXPECT_EQ(r.ParseEndPosition, through.size()) << name;
    EXPECT_EQ(st, before) << name << ": nothing of the package state is written";
}

// Makes control characters visible in failure messages.
inline std::string shown(const QString &s)
{
    QString t = s;
    t.replace(u'\r', QStringLiteral("<CR>"));
    t.replace(u'\n', QStringLiteral("<LF>"));
    t.replace(u'\t', QStringLiteral("<TAB>"));
    return t.toStdString();
}

} // namespace parsertest

// Readable QString values in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << parsertest::shown(s) << '"';
}
