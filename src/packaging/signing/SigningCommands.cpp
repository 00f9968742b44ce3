/*
 * Composes the signsis and makekeys commands, as shell text and as argument lists, and wraps the
 * signsis text into batch specs for the tool runner. Folder and file name are joined as they
 * stand, so a tool folder must end in "/". In the signsis text each path passes through
 * shellQuote(), while the argument lists carry plain values. Signing and unsigning redirect to the
 * same result file, so one run's report has to be read before the next run starts.
 */
#include "packaging/signing/SigningCommands.h"

#include "packaging/signing/SigningTables.h"

namespace build::signing {

using toolrun::shellQuote;

namespace {

// Brings its own leading blank, so callers can append it straight after the last argument.
QString resultRedirect(const QString &toolFolder, const QString &result)
{
    return QStringLiteral(" > ") + shellQuote(toolFolder + result);
}

toolrun::ToolBatchSpec order(const QString &toolFolder, const QString &batch, const QString &line,
                            const QString &tempFolder)
{
    // The working folder is what lets "./signsis" and the bare package name of the listing
    // resolve.
    toolrun::ToolBatchSpec s;
    s.batchPath = toolFolder + batch;
    s.workingFolder = toolFolder;
    s.toolLine = line;
    s.tempFolder = tempFolder;
    return s;
}

} // namespace

QMap<QString, QString> keyPasswordEnvironment(const QString &password)
{
    return {{QLatin1String(kKeyPasswordVariable), password}};
}

QString signToolLine(const SignCommand &c)
{
    QString line = QStringLiteral("./signsis") + (c.rsa ? QStringLiteral(" -cr -o -s ") : QStringLiteral(" -cd -o -s "));
    line += shellQuote(c.toolFolder + c.input) + QLatin1Char(' ') + shellQuote(c.toolFolder + c.output)
            + QLatin1Char(' ') + shellQuote(c.toolFolder + c.certificate) + QLatin1Char(' ')
            + shellQuote(c.toolFolder + c.key) + QLatin1Char(' ');
    return line + resultRedirect(c.toolFolder, files::kSignResult);
}

QStringList signArguments(const SignCommand &c)
{
    // Same order as in signToolLine(): input, output, certificate, key. No quoting here, as quotes
    // in a list element would become part of the path.
    QStringList args{c.rsa ? QStringLiteral("-cr") : QStringLiteral("-cd"), QStringLiteral("-o"), QStringLiteral("-s"),
                     c.toolFolder + c.input, c.toolFolder + c.output, c.toolFolder + c.certificate,
                     c.toolFolder + c.key};
    return args;
}

toolrun::ToolBatchSpec signBatchSpec(const SignCommand &c, const QString &tempFolder)
{
    toolrun::ToolBatchSpec s = order(c.toolFolder, files::kSignBatch, signToolLine(c), tempFolder);
    s.environment = keyPasswordEnvironment(c.password);
    return s;
}

QString unsignToolLine(const QString &toolFolder, const QString &input, const QString &output)
{
    return QStringLiteral("./signsis -u -o ") + shellQuote(toolFolder + input) + QLatin1Char(' ')
           + shellQuote(toolFolder + output) + resultRedirect(toolFolder, files::kSignResult);
}

toolrun::ToolBatchSpec unsignBatchSpec(const QString &toolFolder, const QString &input, const QString &output,
                                       const QString &tempFolder)
{
    // The command names no key, so the spec's environment stays at its default, unlike in
    // signBatchSpec().
    return order(toolFolder, files::kUnsignBatch, unsignToolLine(toolFolder, input, output), tempFolder);
}

QString listToolLine(const QString &toolFolder)
{
    // The package is named without a folder: the batch runs in the tool folder.
    return QStringLiteral("./signsis  -o ") + shellQuote(files::kListCopy)
           + resultRedirect(toolFolder, files::kListResult);
}

toolrun::ToolBatchSpec listBatchSpec(const QString &toolFolder, const QString &tempFolder)
{
    return order(toolFolder, files::kListBatch, listToolLine(toolFolder), tempFolder);
}

QString makekeysDname(const MakekeysFields &f)
{
    // All five tags are written even for empty fields: with just a common name "a" the result is
    // "CN=a OU= OR= CO= EM=".
    return QStringLiteral("CN=") + f.commonName + QStringLiteral(" OU=") + f.unit + QStringLiteral(" OR=")
           + f.organisation + QStringLiteral(" CO=") + f.countryCode + QStringLiteral(" EM=") + f.email;
}

QString makekeysLine(const MakekeysFields &f)
{
    QString line = f.request ? QStringLiteral("makekeys -req  -v ") : QStringLiteral("makekeys -cert  -v ");
    // A request works on an existing key, so it takes no length. For a new key without a chosen
    // length an extra blank stands in its place.
    if (!f.request)
        line += f.keyLength ? QStringLiteral("-len ") + *f.keyLength + QLatin1Char(' ') : QStringLiteral(" ");
    // Request mode: the password that opens the existing key.
    if (!f.password.isEmpty())
        line += QStringLiteral("-password ") + f.password + QLatin1Char(' ');
    line += QStringLiteral("-dname \"") + makekeysDname(f) + QStringLiteral("\" ");
    if (f.request)
        return line + f.key + QLatin1Char(' ') + f.certificate + QLatin1Char(' ') + f.requestFile;
    return line + f.key + QLatin1Char(' ') + f.certificate + QLatin1Char(' ');
}

QStringList makekeysArguments(const MakekeysFields &f)
{
    QStringList args{f.request ? QStringLiteral("-req") : QStringLiteral("-cert"), QStringLiteral("-v")};
    // Without a chosen length the option is left out altogether; the blank makekeysLine() puts
    // there would be an argument of its own here.
    if (!f.request && f.keyLength)
        args << QStringLiteral("-len") << *f.keyLength;
    // The whole name is one element, so it needs none of the quotes makekeysLine() puts around it.
    args << QStringLiteral("-dname") << makekeysDname(f) << f.key << f.certificate;
    if (f.request)
        args << f.requestFile;
    return args;
}

} // namespace build::signing
