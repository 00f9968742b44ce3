/*
 * Turns package bytes into text, runs a script through a fresh compiler and flattens the resulting
 * tree or script into string lists that tests can compare whole.
 */
#include "CompilerTestSupport.h"

#include "platform/TextCodec.h"

namespace cvtest {

using namespace cv::compiler;

QString decodePkg(const QByteArray &b)
{
    if (b.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData() + 2), (b.size() - 2) / 2);
    // Swapped in a copy to the little-endian order the branch above reads; an odd last byte is
    // left out, so 5 bytes after the mark give 2 characters.
    if (b.startsWith("\xFE\xFF")) {
        QByteArray swapped = b.mid(2);
        for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(swapped.constData()), swapped.size() / 2);
    }
    if (b.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(b.mid(3));
    return cp1252::decode(b);
}

QStringList nodeList(const EntryTree &tree)
{
    QStringList out;
    // Tree entries count from 1, so count() itself is a valid index.
    for (int i = 1; i <= tree.count(); ++i) {
        const EntryRecord e = tree.entry(i);
        out << e.id + QLatin1Char('|') + QString::number(tree.depth(i)) + QLatin1Char('|') + e.statement;
    }
    return out;
}

CompileResult compileScript(const QString &script, int platform, const SessionFilters &filters)
{
    ScriptCompiler compiler;
    CompileInput in;
    in.script = script;
    in.TargetPlatform = platform;
    in.filters = filters;
    return compiler.compile(in);
}

QStringList lines(const QString &script)
{
    QStringList l = script.split(QStringLiteral("\r\n"));
    // Only one empty end goes: "a\r\n\r\n" gives "a" and "", and an empty script gives no lines.
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace cvtest
