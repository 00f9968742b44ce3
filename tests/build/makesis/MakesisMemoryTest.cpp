// What a build holds per node of a long script of condition lines: its
// node, its stored condition and its bytes in the package, not a model of
// each block kept beside the package and copied into the block around it
// (Symbian 9), nor a record the size of a file's for each line (older
// format). Each build runs in a child process of its own, whose peak
// resident size is taken before and after the build; the bound, in bytes a
// byte of script, is about a third above what the build takes, and well
// below what such a build takes (forty to sixty). Memory only: nothing is
// timed.
#include "ChildPeak.h"
#include "Patience.h"

#include "build/makesis/PackageBuilder.h"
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

// Builds the script in a child; what its peak grew by while it did.
Peak buildInChild(const QByteArray &script, int platform)
{
    return childpeak::inChild<Peak>([&] {
               const long before = childpeak::peakKib();
               makesis::BuildInput in;
               in.text = session::decodePkgText(script);
               in.pkgFolder = QStringLiteral("/nowhere");
               in.targetPlatform = platform;
               in.readFile = [](const QString &) { return std::optional<QByteArray>(QByteArray("data")); };
               const bool built = !makesis::buildPackage(in).sis.isEmpty();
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
    // Scripts of about a megabyte (the older format's, of its records, about
    // half of one).
    const struct
    {
        const char *shape;
        int platform;
        QByteArray script;
    } cases[] = {
        {"ELSEIF lines, Symbian 9", 1, header + "IF 1\r\n" + QByteArray("ELSEIF 1\r\n").repeated(100000) + "ENDIF\r\n"},
        {"IF / ENDIF pairs, Symbian 9", 1, header + QByteArray("IF 1\r\nENDIF\r\n").repeated(80000)},
        {"sixty IFs around a file line, Symbian 9", 1, header + sixtyIfs.repeated(1000)},
        {"IF / ENDIF pairs, older format", 0, header + QByteArray("IF 1\r\nENDIF\r\n").repeated(32000)},
        {"sixty IFs around a file line, older format", 0, header + sixtyIfs.repeated(500)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        const Peak peak = buildInChild(c.script, c.platform);
        EXPECT_TRUE(peak.built);
        EXPECT_LE(peak.bytesPerByte, 30.0);
    }
}
