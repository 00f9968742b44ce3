#include "pkg/compiler/StatementCheck.h"

#include "pkg/parsers/StatementGrammar.h"

namespace cv::compiler {

namespace {

QString fileFault(const QString &statement, bool languageDependent)
{
    const parsers::FileStatement f = parsers::fileStatement(statement, languageDependent);
    if (!f.ok)
        return QStringLiteral("the file statement cannot be read");
    if (!f.options.bad.isEmpty())
        return QStringLiteral("unknown file option");
    return {};
}

} // namespace

QString statementFault(EntryKind kind, const QString &statement)
{
    using K = EntryKind;
    switch (kind) {
    case K::Comment: case K::If: case K::ElseIf: case K::Else: case K::EndIf: case K::Other:
        return {};
    default:
        break;
    }
    if (!parsers::quotesPair(statement))
        return QStringLiteral("a quote is left open");
    switch (kind) {
    case K::Languages:
        for (const std::optional<qint64> &v : parsers::languageNumbers(statement))
            if (!v)
                return QStringLiteral("unknown language code");
        return {};
    case K::Header:
        return parsers::headerVersionFault(statement);
    case K::Capabilities:
    case K::Properties:
        return parsers::keyValuePairs(statement) ? QString()
                                                 : QStringLiteral("a property is not written as key=value");
    case K::CopyFile: case K::ExecuteFile: case K::OpenFile: case K::ShowText: case K::RemovedFile:
        return fileFault(statement, false);
    case K::CopyLangFile: case K::ExecuteLangFile: case K::OpenLangFile: case K::ShowLangText:
        return fileFault(statement, true);
    default:
        return {};
    }
}

} // namespace cv::compiler
