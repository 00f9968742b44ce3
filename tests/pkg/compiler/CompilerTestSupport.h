#pragma once
// Helpers shared by the compiler tests and the print utility.

#include "pkg/compiler/ScriptCompiler.h"

#include <QString>
#include <QStringList>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << "{\n";
    for (const QString &s : l)
        *os << "  \"" << s.toStdString() << "\"\n";
    *os << "}";
}

namespace cvtest {

// PKG text as the PKG reader gives it: UTF-16 (either order) or UTF-8 after a
// byte-order mark, else Windows-1252.
QString decodePkg(const QByteArray &bytes);

// One line per node: tag (or the condition kind), depth, node text.
//   "Copy File|0|\"a\"-\"!:\\b\""   "IF|0|IF exists(\"c:\\x\")"
QStringList nodeList(const cv::compiler::EntryTree &tree);

// Compiles with every filter on, nothing held.
cv::compiler::CompileResult compileScript(const QString &script, int platform,
                                          const cv::compiler::SessionFilters &filters = {});

// The script's lines (CR LF separated), the last empty one dropped.
QStringList lines(const QString &script);

} // namespace cvtest
