// makesis's memory on a long PKG file, as a multiple of a floor taken in
// the same run: the decoded text the build starts from. Each script is
// decoded (the floor), or decoded and built into the whole package
// (parse, controller or records, the file written), in a child process of
// its own, whose peak resident size is taken before and after the work;
// the ratio holds whatever the allocator or a sanitizer adds to both.
// Scripts of NULs, of blank lines of each line break, of comment lines (";"
// alone too, and inside a condition block), of lone quotes and a run of "("
// fill 16 MiB: they hold no node, and cost the same share at any size; so
// do file lines, file lines under sixty condition blocks, IF / ENDIF pairs
// and blocks of sixty IFs around a file line past the bounds below, which
// the build refuses at the line that passes them (a parse that runs on
// past its bound costs ten times as much). Scripts of nodes are the
// largest each format builds, just under the bound it stops at (Symbian 9:
// the readers' 200,000 condition nodes and 500,000 files; older format:
// its 65,535 records): file lines, file lines under sixty condition
// blocks, IF / ENDIF pairs, IF lines with AND or EXISTS, one IF with
// ELSEIF lines, and blocks of sixty IFs around a file line. Each shape
// written with CR LF line ends is built again with LF alone: the same nodes
// in a shorter script, so a cost a line weighs more a byte (a build that
// kept the compile's freed text and indexes beside its package went past
// 20 so). Fails when one costs more than its limit times the floor (with
// LF a little more: its floor is smaller), or more bytes a byte of script
// than the README gives: 20, condition lines in the older format 25 (its
// largest scripts, under a megabyte, cost 11 to 16),
// file lines, each its file's description, data and encoding, 60 in
// Symbian 9 and 45 in the older format; or when a script of nodes is not
// built. Text without statements (the compiler's copy of the text, its
// indexes, a header whose tail runs to the end) costs three to four times
// the floor; condition lines their node, their stored condition and the
// package's bytes, five to nine; file lines their files as well, about
// twenty. Comments kept as nodes, a text copied in steps or the header's
// tail copied per step cost twice as much, an index entry per line,
// character or opaque view more (a line of one character costs the int of
// a list sixteen times its two bytes of text); a condition block kept as a
// model of its own, or copied into the block around it, three times as
// much.
#include "ChildPeak.h"
#include "packaging/makesis/PackageBuilder.h"
#include "platform/MemoryReuse.h"
#include "session/PkgTextFile.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr qint64 kSize = 16 * 1024 * 1024;
// The bytes of memory a byte of script any shape may cost, whatever the
// floor (older format, Symbian 9); condition lines and file lines cost
// more in some.
using PerByte = std::array<double, 2>;
constexpr PerByte kMaxBytesPerByte{20.0, 20.0};
constexpr PerByte kMaxBytesPerByteOfConditionLines{25.0, 20.0};
constexpr PerByte kMaxBytesPerByteOfFileLines{45.0, 60.0};
// The floor of a shape with LF alone is its shorter text, while what the
// build holds a line is the same: its ratio to the floor may be this much
// higher.
constexpr double kLfFloorAllowance = 1.3;

// Each shape is built with its lines ended by CR LF, as written below, and
// again by LF alone.
enum class LineEnd { CrLf, Lf };

QByteArray withLineEnd(QByteArray text, LineEnd end)
{
    return end == LineEnd::Lf ? text.replace("\r\n", "\n") : text;
}

// A PKG file: a header and `before`, then `line` `times` times (0: until
// the file holds about kSize bytes), then `after`.
QByteArray pkgFile(QByteArray line, QByteArray before, QByteArray after, qint64 times, LineEnd end)
{
    QByteArray b = withLineEnd("&EN\r\n#{\"Bench\"},(0x10203040),1,0,0\r\n", end);
    line = withLineEnd(line, end);
    before = withLineEnd(before, end);
    after = withLineEnd(after, end);
    b.reserve(times > 0 ? b.size() + before.size() + times * line.size() + after.size() : kSize + line.size());
    b += before;
    for (qint64 i = 0; times > 0 ? i < times : b.size() + after.size() < kSize; ++i)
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

struct Growth
{
    qint64 bytes = -1; // the peak's growth; -1 when the child failed
    qint64 scriptBytes = 0;
    bool built = false; // a package came out
};

// Decodes the file, and builds it with `build`; whether a package came out.
bool decodeAndBuild(const QByteArray &bytes, int platform, bool build)
{
    makesis::BuildInput in;
    in.text = session::decodePkgText(bytes);
    in.pkgFolder = QStringLiteral("/bench");
    in.targetPlatform = platform;
    in.readFile = [](const QString &) { return std::optional<QByteArray>(QByteArray()); };
    return build && !makesis::buildPackage(in).sis.isEmpty();
}

// The peak's growth while the file is decoded (and built, with `build`),
// in a child, net of the process floor: the same work on a file of the
// shape's lines once goes first, so that the code and tables any such work
// touches once are not counted.
Growth growth(const QByteArray &line, const QByteArray &before, const QByteArray &after, qint64 times, LineEnd end,
              int platform, bool build)
{
    return childpeak::inChild<Growth>([&] {
               decodeAndBuild(pkgFile(line, before, after, 1, end), platform, build);
               const QByteArray bytes = pkgFile(line, before, after, times, end);
               const long before = childpeak::peakKib();
               const bool built = decodeAndBuild(bytes, platform, build);
               return Growth{qint64(childpeak::peakKib() - before) * 1024, qint64(bytes.size()), built};
           })
        .value_or(Growth{});
}

} // namespace

int main()
{
    // The memory policy the makesis program itself starts with.
    platform::keepLargeBuffersForReuse();
    const QByteArray fileLine = QByteArrayLiteral("\"a.txt\"-\"!:\\a.txt\"\r\n");
    const QByteArray sixtyIfs = repeated("IF 1\r\n", 60) + fileLine + repeated("ENDIF\r\n", 60);
    // The largest script of each shape of nodes: lines (or blocks) of
    // `nodes` condition nodes and `records` older-format records each.
    constexpr qint64 kMaxConditionNodes = 200000, kMaxRecords = 65535, kMaxFiles = 500000;
    const auto largest = [](qint64 nodes, qint64 records, qint64 files = 0) {
        return std::array<qint64, 2>{kMaxRecords / records,
                                     std::min(nodes > 0 ? kMaxConditionNodes / nodes : kMaxFiles,
                                              files > 0 ? kMaxFiles / files : kMaxFiles)};
    };
    const struct
    {
        const char *name;
        QByteArray line;
        double limit; // older format, and Symbian 9 unless given below
        QByteArray before, after;
        double limitSymbian9 = 0;
        std::array<qint64, 2> times{}; // the lines of the largest script, per format; 0: kSize bytes
        PerByte perByte = kMaxBytesPerByte;
    } cases[] = {
        {"NULs", QByteArray(4096, '\0'), 5.0},
        {"blank LF lines", QByteArrayLiteral("\n"), 5.0},
        {"blank CR lines", QByteArrayLiteral("\r"), 5.0},
        {"blank CR LF lines", QByteArrayLiteral("\r\n"), 3.5},
        {"comment lines", QByteArrayLiteral("; a comment line as long as many are\r\n"), 3.5},
        {"short comment lines", QByteArrayLiteral(";\r\n"), 5.5},
        {"lone quote lines", QByteArrayLiteral("\"\r\n"), 4.5},
        {"a run of (", QByteArrayLiteral("("), 3.5},
        {"lines of ; alone (LF)", QByteArrayLiteral(";\n"), 4.0},
        {"comment lines under a condition block", QByteArrayLiteral(";\r\n"), 4.8, "IF 1\r\n", "ENDIF\r\n"},
        // Past the bounds: refused at the line that passes them, before any
        // source is read.
        {"file lines past the bounds", fileLine, 5.0, {}, {}, 6.5},
        {"file lines under 60 condition blocks past the bounds", fileLine, 6.5, repeated("IF option1\r\n", 60),
         repeated("ENDIF\r\n", 60), 7.5},
        {"IF / ENDIF pairs past the bounds", QByteArrayLiteral("IF 1\r\nENDIF\r\n"), 3.5},
        {"sixty IFs around a file line past the bounds", sixtyIfs, 3.5},
        {"file lines", fileLine, 25.0, {}, {}, 30.0, largest(0, 1, 1), kMaxBytesPerByteOfFileLines},
        {"file lines under 60 condition blocks", fileLine, 25.0, repeated("IF option1\r\n", 60),
         repeated("ENDIF\r\n", 60), 30.0, {kMaxRecords - 120, kMaxFiles}, kMaxBytesPerByteOfFileLines},
        {"IF / ENDIF pairs", QByteArrayLiteral("IF 1\r\nENDIF\r\n"), 11.0, {}, {}, 10.0, largest(1, 2),
         kMaxBytesPerByteOfConditionLines},
        {"IF lines with AND", QByteArrayLiteral("IF 1 AND 2\r\nENDIF\r\n"), 11.0, {}, {}, 10.0, largest(3, 2),
         kMaxBytesPerByteOfConditionLines},
        {"IF lines with EXISTS", QByteArrayLiteral("IF EXISTS(\"c:\\x\")\r\nENDIF\r\n"), 11.0, {}, {}, 10.0,
         largest(1, 2), kMaxBytesPerByteOfConditionLines},
        {"ELSEIF lines", QByteArrayLiteral("ELSEIF 1\r\n"), 11.0, "IF 1\r\n", "ENDIF\r\n", 10.0,
         {kMaxRecords - 2, kMaxConditionNodes - 1}, kMaxBytesPerByteOfConditionLines},
        {"sixty IFs around a file line", sixtyIfs, 11.0, {}, {}, 10.0, largest(60, 121, 1),
         kMaxBytesPerByteOfConditionLines},
    };
    bool ok = true;
    for (const auto &c : cases) {
        for (const LineEnd end : {LineEnd::CrLf, LineEnd::Lf}) {
            // A shape without a CR LF is the same with LF.
            if (end == LineEnd::Lf && !(c.line + c.before + c.after).contains("\r\n"))
                continue;
            for (int platform : {0, 1}) {
                const qint64 times = c.times[std::size_t(platform)];
                const Growth floor = growth(c.line, c.before, c.after, times, end, platform, false);
                const Growth grown = growth(c.line, c.before, c.after, times, end, platform, true);
                const double ratio = double(grown.bytes) / double(floor.bytes);
                const double perByte = double(grown.bytes) / double(std::max<qint64>(grown.scriptBytes, 1));
                const double limit = (platform == 1 && c.limitSymbian9 > 0 ? c.limitSymbian9 : c.limit)
                    * (end == LineEnd::Lf ? kLfFloorAllowance : 1.0);
                const double perByteLimit = c.perByte[std::size_t(platform)];
                const bool pass = floor.bytes > 0 && grown.bytes >= 0 && ratio <= limit && perByte <= perByteLimit
                    && (times == 0 || grown.built);
                ok = ok && pass;
                std::printf("%s%s, %s: %lld bytes of memory for %lld bytes of PKG file (%.2f x, limit %.0f), %.2f x "
                            "the decoded text (limit %.1f)%s %s\n",
                            c.name, end == LineEnd::Lf ? " (LF)" : "", platform ? "Symbian 9" : "older format",
                            (long long)grown.bytes, (long long)grown.scriptBytes, perByte, perByteLimit, ratio, limit,
                            times == 0 || grown.built ? "" : ", not built", pass ? "ok" : "FAILED");
            }
        }
    }
    return ok ? 0 : 1;
}
