// bmconv's arguments and limits, run in the test's own process where a
// limit is set small or an answer needs no file, and as the real program
// otherwise.

#include "Bmconv.h"
#include "BmconvRun.h"
#include "TestSupport.h"
#include "converter/mbm/Bmp.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <vector>

namespace {

using mbmtest::ToolRun;
using mbmtest::runBmconv;

QString path(const QString &name)
{
    return cvtest::testDir() + QLatin1Char('/') + name;
}

bool writeBmp(const QString &name, const std::vector<quint32> &px, int w, int h)
{
    return cvtest::writeFile(path(name), mbm::encodeBmp(px, w, h, false, 0, 0));
}

} // namespace

// Paths beginning with "/" (absolute paths) are arguments like any other:
// the output, the file to list or unpack and the files it unpacks to, a
// command file standing alone and a palette file. An output such as
// /pnofolder/o.mbm is an output, not a palette option, as no such palette
// file exists and a depth option follows it. The usage text says so. An
// absolute output or command file used to be "unknown option".
TEST(BmconvArguments, AbsolutePathsAreArguments)
{
    ASSERT_TRUE(writeBmp(QStringLiteral("a.bmp"), std::vector<quint32>(6, 0xFF336699), 3, 2));
    QByteArray pal;
    for (int k = 0; k < 256; ++k)
        pal += "0x00" + QByteArray::number(0x336699 + k, 16).rightJustified(6, '0').toUpper() + "\r\n";
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("pal.txt")), pal));
    const QString a = path(QStringLiteral("a.bmp"));
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("cmd.txt")), "\"" + path(QStringLiteral("o2.mbm")).toLocal8Bit()
                                                                      + "\" /c24" + a.toLocal8Bit() + "\r\n"));
    const struct {
        const char *what;
        QStringList args;
        const char *made;
    } runs[] = {
        {"output", {path(QStringLiteral("o1.mbm")), QStringLiteral("/c24") + a}, "o1.mbm"},
        {"listing", {QStringLiteral("/v"), path(QStringLiteral("o1.mbm"))}, nullptr},
        {"unpack", {QStringLiteral("/u"), path(QStringLiteral("o1.mbm")), path(QStringLiteral("u1.bmp"))}, "u1.bmp"},
        {"command file", {path(QStringLiteral("cmd.txt"))}, "o2.mbm"},
        {"palette", {QStringLiteral("/p") + path(QStringLiteral("pal.txt")), path(QStringLiteral("o3.mbm")), QStringLiteral("/c8") + a},
         "o3.mbm"},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.what);
        const ToolRun t = runBmconv(r.args);
        EXPECT_EQ(t.code, 0) << t.out.constData();
        EXPECT_FALSE(t.out.startsWith("Error")) << t.out.constData();
        if (r.made) {
            EXPECT_TRUE(QFile::exists(path(QLatin1String(r.made))));
        }
    }
    QByteArray out;
    EXPECT_EQ(bmconv::run({QStringLiteral("/pnofolder/o.mbm"), QStringLiteral("/c24") + a}, &out), 1);
    EXPECT_TRUE(out.startsWith("Error: cannot write /pnofolder/o.mbm: ")) << out.constData();
    out.clear();
    EXPECT_EQ(bmconv::run({QStringLiteral("/pnopal.txt"), QStringLiteral("o4.mbm"), QStringLiteral("/c8") + a}, &out), 1);
    EXPECT_TRUE(out.startsWith("Error: cannot open palette file nopal.txt")) << out.constData();
    const ToolRun help = runBmconv({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains("Paths may begin with \"/\" too")) << help.out.constData();
}

// A store whose size would pass what its 32-bit offsets reach is refused
// before anything is written, as soon as its size is known to pass: run
// with the largest store set to the exact size of a two-bitmap store, it is
// written; one byte less, it is refused with one line and no file. Such a
// set used to be written with its offsets wrapped and "Success.".
TEST(BmconvArguments, StoresPastTheirOffsetsAreRefused)
{
    ASSERT_TRUE(writeBmp(QStringLiteral("a.bmp"), std::vector<quint32>(6, 0xFF336699), 3, 2));
    ASSERT_TRUE(writeBmp(QStringLiteral("b.bmp"), std::vector<quint32>(20, 0xFF102030), 4, 5));
    const QStringList sources{QStringLiteral("/c24a.bmp"), QStringLiteral("/c24b.bmp")};
    const ToolRun full = runBmconv(QStringList{QStringLiteral("full.mbm")} + sources);
    ASSERT_EQ(full.code, 0) << full.out.constData();
    const qint64 size = QFileInfo(path(QStringLiteral("full.mbm"))).size();
    QByteArray out;
    const QString exact = path(QStringLiteral("exact.mbm")), over = path(QStringLiteral("over.mbm"));
    QStringList args = QStringList{exact} + sources;
    for (QString &s : args)
        if (s.startsWith(QLatin1String("/c24")))
            s = QStringLiteral("/c24") + path(s.mid(4));
    EXPECT_EQ(bmconv::run(args, &out, size), 0) << out.constData();
    EXPECT_EQ(cvtest::readFile(exact), cvtest::readFile(path(QStringLiteral("full.mbm"))));
    out.clear();
    args[0] = over;
    EXPECT_EQ(bmconv::run(args, &out, size - 1), 1);
    EXPECT_EQ(out, QStringLiteral("Error: %1 would be larger than a multi-bitmap file can be (%2 bytes)\r\n")
                       .arg(over)
                       .arg(size - 1)
                       .toLocal8Bit());
    EXPECT_FALSE(QFile::exists(over));
}
