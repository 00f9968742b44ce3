// makesis's memory on a long PKG file, as a multiple of a floor taken in
// the same run: the decoded text the build starts from. Each script is
// decoded (the floor), or decoded and built, in a child process of its
// own, whose peak resident size is taken before and after the work; the
// ratio holds whatever the allocator or a sanitizer adds to both. Scripts
// of NULs, of blank lines of each line break, of comment lines (";" alone
// too, and inside a condition block), of file lines (past the readers'
// bounds, so refused before any source is read), of file lines under sixty
// condition blocks, of lone quotes and a run of "(" (refused at once), of
// IF / ENDIF pairs and of blocks of sixty IFs around a file line (past the
// readers' bounds on condition nodes and records), in both formats. Fails
// when one costs more than its limit times the floor, or more than 20
// bytes a byte of script: text without statements (the compiler's copy of
// the text, its indexes, a header whose tail runs to the end) three to
// four; file lines and condition lines, which cost a node each (a few
// dozen bytes with its statement) up to the bound they are refused at
// (the older format's 65,535 records, Symbian 9's 500,000 files and
// 200,000 condition nodes), about four and a half (older format) to five
// and a half (Symbian 9), under the condition blocks one and a half more
// (the body's copy and indexes). Comments kept as nodes, a text copied in
// steps or the header's tail copied per step cost twice as much, an index
// entry per line, character or opaque view more (a line of one character
// costs the int of a list sixteen times its two bytes of text); a parse
// that runs on past its bound costs ten times as much.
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
// No shape may cost more bytes of memory a byte of script, whatever the
// floor.
constexpr double kMaxBytesPerByte = 20.0;

long peakKib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A PKG file of about kSize bytes: a header and `before`, then `line` again
// and again, then `after`.
QByteArray pkgFile(const QByteArray &line, const QByteArray &before, const QByteArray &after)
{
    QByteArray b("&EN\r\n#{\"Bench\"},(0x10203040),1,0,0\r\n");
    b.reserve(kSize + line.size());
    b += before;
    while (b.size() + after.size() < kSize)
        b += line;
    b += after;
    return b;
}

QByteArray repeated(const QByteArray &line, int times)
{
    QByteArray b;
    for (int i = 0; i < times; ++i)
        b += line;
    return b;
}

// The peak's growth in bytes while the file is decoded (and built, with
// `build`), in a child; -1 when the child failed.
qint64 growth(const QByteArray &line, const QByteArray &before, const QByteArray &after, int platform, bool build)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const QByteArray bytes = pkgFile(line, before, after);
        const long before = peakKib();
        makesis::BuildInput in;
        in.text = session::decodePkgText(bytes);
        in.pkgFolder = QStringLiteral("/bench");
        in.targetPlatform = platform;
        in.readFile = [](const QString &) { return std::optional<QByteArray>(QByteArray()); };
        if (build)
            makesis::buildPackage(in);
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
    const QByteArray fileLine = QByteArrayLiteral("\"a.txt\"-\"!:\\a.txt\"\r\n");
    const struct
    {
        const char *name;
        QByteArray line;
        double limit; // older format, and Symbian 9 unless given below
        QByteArray before, after;
        double limitSymbian9 = 0;
    } cases[] = {
        {"NULs", QByteArray(4096, '\0'), 5.0},
        {"blank LF lines", QByteArrayLiteral("\n"), 5.0},
        {"blank CR lines", QByteArrayLiteral("\r"), 5.0},
        {"blank CR LF lines", QByteArrayLiteral("\r\n"), 3.5},
        {"comment lines", QByteArrayLiteral("; a comment line as long as many are\r\n"), 3.5},
        {"short comment lines", QByteArrayLiteral(";\r\n"), 5.5},
        {"file lines", fileLine, 5.0, {}, {}, 6.5},
        {"file lines under 60 condition blocks", fileLine, 6.5, repeated("IF option1\r\n", 60),
         repeated("ENDIF\r\n", 60), 7.5},
        {"lone quote lines", QByteArrayLiteral("\"\r\n"), 4.5},
        {"a run of (", QByteArrayLiteral("("), 3.5},
        {"lines of ; alone (LF)", QByteArrayLiteral(";\n"), 4.0},
        {"IF / ENDIF pairs", QByteArrayLiteral("IF 1\r\nENDIF\r\n"), 3.5},
        {"sixty IFs around a file line", repeated("IF 1\r\n", 60) + fileLine + repeated("ENDIF\r\n", 60), 3.5},
        {"comment lines under a condition block", QByteArrayLiteral(";\r\n"), 4.8, "IF 1\r\n", "ENDIF\r\n"},
    };
    bool ok = true;
    for (const auto &c : cases) {
        const qint64 floor = growth(c.line, c.before, c.after, 0, false);
        for (int platform : {0, 1}) {
            const qint64 grown = growth(c.line, c.before, c.after, platform, true);
            const double ratio = double(grown) / double(floor);
            const double perByte = double(grown) / double(kSize);
            const double limit = platform == 1 && c.limitSymbian9 > 0 ? c.limitSymbian9 : c.limit;
            const bool pass = floor > 0 && grown >= 0 && ratio <= limit && perByte <= kMaxBytesPerByte;
            ok = ok && pass;
            std::printf("%s, %s: %lld bytes of memory for %lld bytes of PKG file (%.2f x), %.2f x the decoded text "
                        "(limit %.1f) %s\n",
                        c.name, platform ? "Symbian 9" : "older format", (long long)grown, (long long)kSize, perByte,
                        ratio, limit, pass ? "ok" : "FAILED");
        }
    }
    return ok ? 0 : 1;
}
