/*
 * Turns a MakesisCommand into a shell line, an argument list and a batch order; the batch text and
 * the order share makesisToolLine, while makesisArguments repeats its options by hand, so the two
 * must change together.
 */
#include "packaging/BuildBatch.h"

#include <QDir>
#include <QFileInfo>

namespace build {

using toolrun::shellQuote;

QString makesisToolLine(const MakesisCommand &c)
{
    QString line = QStringLiteral("./makesis -v ");
    if (c.stub)
        line += QStringLiteral(" -s ");
    if (!c.searchFolder.isEmpty())
        line += QStringLiteral(" -d ") + shellQuote(c.searchFolder) + QLatin1Char(' ');
    line += shellQuote(c.pkgPath()) + QLatin1Char(' ') + shellQuote(c.sisPath()) + QStringLiteral("  > ")
            + shellQuote(c.resultPath());
    return line;
}

QStringList makesisArguments(const MakesisCommand &c)
{
    // Paths stay unquoted here, as each is an argument of its own that no shell splits.
    QStringList args{QStringLiteral("-v")};
    if (c.stub)
        args << QStringLiteral("-s");
    if (!c.searchFolder.isEmpty())
        args << QStringLiteral("-d") << c.searchFolder;
    args << c.pkgPath() << c.sisPath();
    return args;
}

QString sessionSourceFolder(const QString &sessionFilePath)
{
    // A relative or empty path gives "", which leaves -d out of the command; "/work/app/a.pkg"
    // gives "/work/app".
    if (!QDir::isAbsolutePath(sessionFilePath))
        return {};
    return QFileInfo(sessionFilePath).absolutePath();
}

QString makesisBatchText(const MakesisCommand &c)
{
    return toolrun::batchText(c.toolFolder, makesisToolLine(c));
}

toolrun::ToolBatchSpec makesisBatchSpec(const MakesisCommand &c, const QString &tempFolder)
{
    toolrun::ToolBatchSpec s;
    // Joined without a separator, so toolFolder must already end in "/".
    s.batchPath = c.toolFolder + c.batchName();
    s.workingFolder = c.toolFolder;
    s.toolLine = makesisToolLine(c);
    s.tempFolder = tempFolder;
    if (c.passesPassword())
        s.environment.insert(QLatin1String(kPasswordVariable), c.keyPassword);
    return s;
}

} // namespace build
