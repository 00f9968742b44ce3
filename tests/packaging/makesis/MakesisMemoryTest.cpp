// What a build holds per node of a long script of condition lines: its
// node, its stored condition and its bytes in the package, not a model of
// each block kept beside the package and copied into the block around it
// (Symbian 9), nor a record the size of a file's for each line (older
// format), nor what the compile freed kept beside the package. Each build
// runs in a child process of its own, with the memory policy the makesis
// program starts with, whose peak resident size is taken before and after
// the build; the bound, in bytes a byte of script, is the one the README
// gives (20, the older format 25), with lines ended by CR LF and by LF
// alone: a line of LF is a byte shorter for the same nodes. Such a build
// once took forty to sixty; one that kept what its compile freed beside
// the package took 20 to 22 for IF / ENDIF pairs with LF and IF lines of
// twenty AND terms. Memory only: nothing is timed.
#include "ChildPeak.h"
#include "Patience.h"

#include "packaging/makesis/PackageBuilder.h"
#include "platform/MemoryReuse.h"
#include "session/PkgTextFile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>


namespace {

struct Peak
{
    bool built = false;
    double bytesPerByte = 0; // the peak's growth a byte of script
};

bool builds(const QByteArray &script, int platform)
{
    makesis::BuildInput in;
    in.text = session::decodePkgText(script);
    in.pkgFolder = QStringLiteral("/nowhere");
    in.targetPlatform = platform;
    in.readFile = [](const QString &) { return std::optional<QByteArray>(QByteArray("data")); };
    return !makesis::buildPackage(in).sis.isEmpty();
}

// Builds the script in a child; what its peak grew by while it did, net of
// the process floor: a small script of the same shape is built first, so
// that the code and tables every build touches once are not counted.
Peak buildInChild(const QByteArray &script, const QByteArray &small, int platform)
{
    return childpeak::inChild<Peak>([&] {
               platform::keepLargeBuffersForReuse();
               builds(small, platform);
               const long before = childpeak::peakKib();
               const bool built = builds(script, platform);
               return Peak{built, double(childpeak::peakKib() - before) * 1024 / double(script.size())};
           })
        .value_or(Peak{});
}

} // namespace

TEST(MakesisMemory, ConditionBlocksCostTheirBytesNotAModelOfEachBlock)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's allocator keeps what is freed: its peak says nothing of what a build holds";
    const QByteArray header("&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n");
    const QByteArray sixtyIfs = QByteArray("IF 1\r\n").repeated(60) + "\"a.txt\"-\"!:\\a.txt\"\r\n"
                                + QByteArray("ENDIF\r\n").repeated(60);
    const QByteArray andLine = "IF 1" + QByteArray(" AND 1").repeated(19) + "\r\n\"a.txt\"-\"!:\\a.txt\"\r\nENDIF\r\n";
    // Scripts of about a megabyte (the older format's, of its records, about
    // half of one), of `times` units each.
    const struct
    {
        const char *shape;
        int platform;
        QByteArray before, unit, after;
        int times;
    } cases[] = {
        {"ELSEIF lines, Symbian 9", 1, "IF 1\r\n", "ELSEIF 1\r\n", "ENDIF\r\n", 100000},
        {"IF / ENDIF pairs, Symbian 9", 1, {}, "IF 1\r\nENDIF\r\n", {}, 80000},
        {"sixty IFs around a file line, Symbian 9", 1, {}, sixtyIfs, {}, 1000},
        {"IF lines of twenty AND terms, Symbian 9", 1, {}, andLine, {}, 5000},
        {"IF / ENDIF pairs, older format", 0, {}, "IF 1\r\nENDIF\r\n", {}, 32000},
        {"sixty IFs around a file line, older format", 0, {}, sixtyIfs, {}, 500},
    };
    for (const auto &c : cases) {
        for (const bool lf : {false, true}) {
            SCOPED_TRACE(std::string(c.shape) + (lf ? ", LF" : ", CR LF"));
            const auto ended = [lf](QByteArray text) { return lf ? text.replace("\r\n", "\n") : text; };
            const Peak peak = buildInChild(ended(header + c.before + c.unit.repeated(c.times) + c.after),
                                           ended(header + c.before + c.unit + c.after), c.platform);
            EXPECT_TRUE(peak.built);
            EXPECT_LE(peak.bytesPerByte, c.platform == 1 ? 20.0 : 25.0);
        }
    }
}

// A line no statement takes is refused with its number and left out of the
// compile: it costs the bytes of that, not a record of its place per pass,
// a mark of its cut and an int in the build's list each (which took a
// script of lone quotes past 23 bytes a byte, with LF alone 29).
TEST(MakesisMemory, RefusedLinesCostTheirBytesNotARecordEach)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's allocator keeps what is freed: its peak says nothing of what a build holds";
    const QByteArray header("&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n");
    for (const int platform : {0, 1}) {
        for (const bool lf : {false, true}) {
            SCOPED_TRACE(std::string(platform ? "Symbian 9" : "older format") + (lf ? ", LF" : ", CR LF"));
            const auto ended = [lf](QByteArray text) { return lf ? text.replace("\r\n", "\n") : text; };
            const Peak peak = buildInChild(ended(header + QByteArray("\"\r\n").repeated(1 << 19)),
                                           ended(header + "\"\r\n"), platform);
            EXPECT_FALSE(peak.built);
            EXPECT_LE(peak.bytesPerByte, 20.0);
        }
    }
}
