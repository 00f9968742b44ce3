// makesis's memory on a long PKG file, as a multiple of the file's size:
// each script is read, decoded and built in a child process of its own,
// whose peak resident size is taken before and after the work. Scripts of
// NULs, of comment lines and of file lines (past the readers' bounds, so
// refused before any source is read), in both formats. Fails when one
// costs more than its limit times the file: text without statements (the
// decoded text, the compiler's indexes and the builder's line map) about
// sixteen times, a script of short statements, one tree node each, about
// thirty-five. An index of the parsers by character position cost eight
// times more.
#include "build/makesis/PackageBuilder.h"
#include "platform/MemoryReuse.h"
#include "session/PkgTextFile.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kSize = 16 * 1024 * 1024;

long peakKib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A PKG file of about kSize bytes: a header, then `line` again and again.
QByteArray pkgFile(const QByteArray &line)
{
    QByteArray b("&EN\r\n#{\"Bench\"},(0x10203040),1,0,0\r\n");
    b.reserve(kSize + line.size());
    while (b.size() < kSize)
        b += line;
    return b;
}

// The peak's growth in bytes while the file is decoded and built, in a
// child; -1 when the child failed.
qint64 growth(const QByteArray &line, int platform)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const QByteArray bytes = pkgFile(line);
        const long before = peakKib();
        makesis::BuildInput in;
        in.text = session::decodePkgText(bytes);
        in.pkgFolder = QStringLiteral("/bench");
        in.targetPlatform = platform;
        in.readFile = [](const QString &) { return std::optional<QByteArray>(QByteArray()); };
        const makesis::BuildOutput out = makesis::buildPackage(in);
        const qint64 grown = qint64(peakKib() - before) * 1024;
        const qint64 answer[2] = {grown, qint64(bytes.size())};
        ssize_t written = write(fds[1], answer, sizeof answer);
        _exit(written == sizeof answer ? 0 : 1);
    }
    close(fds[1]);
    qint64 answer[2] = {-1, 0};
    const ssize_t got = read(fds[0], answer, sizeof answer);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof answer || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return answer[0];
}

} // namespace

int main()
{
    // The memory policy the makesis program itself starts with.
    platform::keepLargeBuffersForReuse();
    const struct
    {
        const char *name;
        QByteArray line;
        double limit;
    } cases[] = {
        {"NULs", QByteArray(4096, '\0'), 19.0},
        {"comment lines", QByteArrayLiteral("; a comment line as long as many are\r\n"), 19.0},
        {"file lines", QByteArrayLiteral("\"a.txt\"-\"!:\\a.txt\"\r\n"), 38.0},
    };
    bool ok = true;
    for (const auto &c : cases) {
        for (int platform : {0, 1}) {
            const qint64 grown = growth(c.line, platform);
            const double ratio = double(grown) / double(kSize);
            const bool pass = grown >= 0 && ratio <= c.limit;
            ok = ok && pass;
            std::printf("%s, %s: %lld bytes of memory for %lld bytes of PKG file, %.2f x (limit %.1f) %s\n", c.name,
                        platform ? "Symbian 9" : "older format", (long long)grown, (long long)kSize, ratio, c.limit,
                        pass ? "ok" : "FAILED");
        }
    }
    return ok ? 0 : 1;
}
