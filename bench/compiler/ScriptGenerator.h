#pragma once
// Generated PKG scripts of a given size for the compile benchmark (and the
// test that checks they compile to themselves): a Symbian 9 header and a
// realistic mix of statements, flat or in nested condition blocks.

#include <QString>

namespace cvbench {

inline QString scriptHead()
{
    return QStringLiteral(
        "; generated script\r\n&EN,FR\r\n"
        "#{\"Bench\",\"Bench FR\"},(0xE0001234),1,2,3,TYPE=SA\r\n"
        "%{\"Vendor\",\"Vendor FR\"}\r\n:\"Vendor\"\r\n"
        "[0x101F7961], 0, 0, 0, {\"Series60ProductID\",\"Series60ProductID\"}\r\n"
        "(0x10001234), 1, 0, 0, {\"Other\",\"Other FR\"}\r\n"
        "!({\"Option1\",\"Option1 FR\"},{\"Option2\",\"Option2 FR\"})\r\n");
}

// Statement i of the mix (one line, CR LF ended).
inline QString mixedStatement(int i)
{
    const QString n = QString::number(i);
    switch (i % 10) {
    case 0: return "; file group " + n + "\r\n";
    case 1: return "\"data\\file" + n + ".txt\"-\"!:\\private\\e0001234\\file" + n + ".txt\"\r\n";
    case 2: return "\"bin\\app" + n + ".exe\"-\"!:\\sys\\bin\\app" + n + ".exe\", FR, RI\r\n";
    case 3: return "\"text\\readme" + n + ".txt\"-\"\", FT, TC\r\n";
    case 4: return "{\"lang\\en" + n + ".rsc\" \"lang\\fr" + n + ".rsc\"}-\"!:\\resource\\apps\\r" + n + ".rsc\"\r\n";
    case 5: return "\"\"-\"!:\\private\\e0001234\\created" + n + ".dat\", FN\r\n";
    case 6: return "\"doc\\manual" + n + ".html\"-\"!:\\data\\manual" + n + ".html\", FM, \"text/html\"\r\n";
    case 7: return "@\"sub" + n + ".sis\",(0x8000" + QString::number(1000 + i % 9000) + ")\r\n";
    case 8: return "+(0=1,1=2)\r\n";
    default: return "\"icons\\icon" + n + ".mif\"-\"!:\\resource\\apps\\icon" + n + ".mif\"\r\n";
    }
}

// A flat script of at least `size` characters.
inline QString flatScript(int size)
{
    QString s = scriptHead();
    s.reserve(size + 200);
    for (int i = 0; s.size() < size; ++i)
        s += mixedStatement(i);
    return s;
}

// A script of nested condition blocks (depth 1 to 4, each level with IF,
// ELSEIF, ELSE and ENDIF and statements in every part, also after an inner
// block) of at least `size` characters.
inline QString nestedScript(int size)
{
    QString s = scriptHead();
    s.reserve(size + 2000);
    int i = 0;
    auto block = [&](auto &&self, int depth, int maxDepth) -> void {
        const QString indent(depth, QLatin1Char('\t'));
        s += indent + "IF option" + QString::number(1 + i % 2) + "\r\n";
        s += indent + mixedStatement(i++);
        if (depth + 1 < maxDepth)
            self(self, depth + 1, maxDepth);
        s += indent + mixedStatement(i++);
        s += indent + "ELSEIF exists(\"c:\\sys\\bin\\x" + QString::number(i) + ".exe\")\r\n";
        s += indent + mixedStatement(i++);
        s += indent + "ELSE\r\n";
        s += indent + mixedStatement(i++);
        s += indent + "ENDIF\r\n";
    };
    for (int b = 0; s.size() < size; ++b) {
        block(block, 0, 1 + b % 4);
        s += mixedStatement(i++);
    }
    return s;
}

} // namespace cvbench
