#pragma once
// A line no statement takes, after a statement of each kind, in each place
// a block gives it: one table for the tests of the open (and the save after
// it) and of the Manual Script page, which must name the same line and
// leave out nothing else. The texts are written as a compile writes them
// back, so the text without the line is what the session holds.

#include <QString>
#include <QStringList>

#include <vector>

namespace cvtest {

struct RefusedLineCase {
    QString name;
    QString text;    // the lines, the refused one among them (CR LF after each)
    QString kept;    // the same without the refused line
    QString refused; // the line itself
};

// Statements of a one-language Symbian 9 session that a line after them
// could be taken into: the file kinds with their option tails, and the
// kinds that end where the next statement begins.
inline const QStringList &statementsBeforeALine()
{
    static const QStringList s = {
        QStringLiteral("\"d.txt\"-\"!:\\data\\a.txt\""),
        QStringLiteral("\"a.exe\"-\"!:\\sys\\bin\\a.exe\",FR,RI"),
        QStringLiteral("\"a.htm\"-\"!:\\data\\a.htm\",FM,\"text/html\""),
        QStringLiteral("\"r.txt\"-\"\",FT,TC"),
        QStringLiteral("\"\"-\"!:\\data\\made.txt\",FN"),
        QStringLiteral("{\"en.txt\"}-\"!:\\data\\l.txt\""),
        QStringLiteral("@\"sub.sis\",(0xE0000002)"),
        QStringLiteral("; a comment"),
    };
    return s;
}

// Lines no statement begins: words, and words holding a condition keyword
// that must not end, split or open a block.
inline const QStringList &linesNoStatementBegins()
{
    static const QStringList s = {QStringLiteral("junk last line"), QStringLiteral("junk after endif"),
                                  QStringLiteral("what if it rains else")};
    return s;
}

// <S> stands for the statement, <J> for the refused line.
inline std::vector<RefusedLineCase> refusedLineCases()
{
    const struct {
        const char *name;
        const char *body;
    } places[] = {
        {"root", "<S>\r\n<J>\r\n\"z.txt\"-\"!:\\data\\z.txt\"\r\n"},
        {"inside a block", "IF option1\r\n<S>\r\n<J>\r\n\"y.txt\"-\"!:\\data\\y.txt\"\r\nENDIF\r\n"},
        {"last in a block", "IF option1\r\n\"y.txt\"-\"!:\\data\\y.txt\"\r\n<S>\r\n<J>\r\nENDIF\r\n"},
        {"nested ELSE", "IF option1\r\n\"y.txt\"-\"!:\\data\\y.txt\"\r\nELSE\r\nIF option2\r\n\"w.txt\"-\"!:\\data\\w.txt\"\r\n"
                        "ELSE\r\n<S>\r\n<J>\r\nENDIF\r\nENDIF\r\n"},
        {"after ENDIF", "IF option1\r\n<S>\r\nENDIF\r\n<J>\r\n\"z.txt\"-\"!:\\data\\z.txt\"\r\n"},
    };
    std::vector<RefusedLineCase> out;
    for (const auto &p : places)
        for (const QString &s : statementsBeforeALine())
            for (const QString &j : linesNoStatementBegins()) {
                const QString body = QString::fromLatin1(p.body).replace(QStringLiteral("<S>"), s);
                RefusedLineCase c;
                c.name = QString::fromLatin1(p.name) + QStringLiteral(": ") + s + QStringLiteral(" / ") + j;
                c.text = QString(body).replace(QStringLiteral("<J>"), j);
                c.kept = QString(body).remove(QStringLiteral("<J>\r\n"));
                c.refused = j;
                out.push_back(c);
            }
    return out;
}

} // namespace cvtest
