#include "FailureReport.h"

#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace toolreport {

namespace {

// The errno of the first write on standard output that failed.
int g_outputError = 0;

void keepOutputError(int err)
{
    if (!g_outputError)
        g_outputError = err ? err : EIO;
}

} // namespace

bool errorFollowsOutput()
{
    // Two terminals (a console that shows each stream apart) are before
    // the same eyes as one.
    if (::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1)
        return true;
    struct stat out {}, err {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev
           && out.st_ino == err.st_ino;
}

bool inputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

void tell(const char *tool, const QString &text)
{
    const QString prefix = QLatin1String(tool) + QStringLiteral(": ");
    const QByteArray bytes = (text.startsWith(prefix) ? text : prefix + text).toUtf8() + '\n';
    // Whatever the output has buffered goes first, so that where both
    // streams meet the lines keep their order.
    std::fflush(stdout);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void tellAlso(const char *tool, const QString &text)
{
    if (!errorFollowsOutput())
        tell(tool, text);
}

void writeOutput(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        keepOutputError(errno);
    if (std::fflush(stdout) != 0)
        keepOutputError(errno);
}

int endOutput(const char *tool, int code)
{
    if (std::fflush(stdout) != 0)
        keepOutputError(errno);
    // A failed write that the stream took without saying why.
    if (std::ferror(stdout))
        keepOutputError(EIO);
    if (!g_outputError)
        return code;
    tell(tool, QStringLiteral("cannot write the output: ") + QString::fromLocal8Bit(std::strerror(g_outputError)));
    return code == 0 ? 1 : code;
}

QString lastLine(const QByteArray &output)
{
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString line = *it;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            return line;
    }
    return QString();
}

} // namespace toolreport
