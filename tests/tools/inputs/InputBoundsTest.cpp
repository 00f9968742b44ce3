// makesis (both builders), signsis, makekeys and bmconv named a FIFO, a
// device, a folder or a huge sparse file as any one of their inputs (for
// makesis: the PKG file, or a file a PKG line names): each ends at once,
// in a limited address space, with a message naming that file and a
// failure exit, and writes nothing. They used to wait on the FIFO forever,
// read /dev/zero until killed, and abort (std::bad_alloc) on the sparse
// file.
#include "LimitedRun.h"
#include "Patience.h"
#include "TestKeys.h"
#include "TestSupport.h"

#include "sis/sisx/writer/SisxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString path(const QString &name)
{
    return cvtest::testDir() + QLatin1Char('/') + name;
}

} // namespace

TEST(ToolInputs, NonRegularAndHugeInputsEndWithAMessage)
{
    const QString dir = cvtest::testDir();
    const cvtest::KeyFiles rsa = cvtest::makeKeyFiles(dir, QStringLiteral("rsa"), cvtest::KeyKind::Rsa,
                                                      QStringLiteral("Input Test"));
    sisx::writer::Package pkg = sisx::writer::basicPackage(0xA0005679, QStringLiteral("Inputs"));
    sisx::writer::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\t.exe"),
                          QByteArray(100, 'q'));
    // The bitmap after a palette is never reached: the palette is read first.
    const QString sis = path(QStringLiteral("in.sis")), bmp = path(QStringLiteral("unread.bmp"));
    ASSERT_TRUE(cvtest::writeFile(sis, sisx::writer::encodeSisx(pkg)));

    const QString fifo = path(QStringLiteral("pipe")), folder = path(QStringLiteral("folder")),
                  sparse = path(QStringLiteral("sparse"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(3) << 30));
    }
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("a.txt")), "a"));
    const QString out = path(QStringLiteral("out.sis")), req = path(QStringLiteral("out.p10")),
                  mbm = path(QStringLiteral("out.mbm")), unpacked = path(QStringLiteral("a.bmp"));

    // Each command line with "@" where the bad input goes; for makesis, the
    // PKG file written first with the bad input in place of "<input>".
    const QString pkgFile = path(QStringLiteral("in.pkg"));
    const QString head = QStringLiteral("&EN\r\n#{\"Inputs\"},(0x10203040),1,0,0\r\n");
    const QString file = QStringLiteral("\"a.txt\"-\"!:\\a.txt\"\r\n");
    const struct
    {
        const char *tool;
        QStringList args;
        QString pkg;
    } runs[] = {
        {"makesis-legacy", {QStringLiteral("@"), out}, {}},
        {"makesis-sisx", {QStringLiteral("@"), out}, {}},
        {"makesis-legacy", {pkgFile, out}, head + QStringLiteral("\"<input>\"-\"!:\\b.txt\"\r\n")},
        {"makesis-sisx", {pkgFile, out}, head + QStringLiteral("\"<input>\"-\"!:\\b.txt\"\r\n")},
        {"makesis-legacy", {pkgFile, out}, head + file + QStringLiteral("@\"<input>\",(0x10203041)\r\n")},
        {"makesis-sisx", {pkgFile, out}, head + file + QStringLiteral("@\"<input>\",(0x10203041)\r\n")},
        {"makesis-sisx", {pkgFile, out}, head + QStringLiteral("=\"<input>\",\"image/bmp\",\"\"\r\n") + file},
        {"makesis-legacy", {pkgFile, out}, head + file + QStringLiteral("*\"<input>\",\"%1\"\r\n").arg(rsa.cert)},
        {"makesis-legacy", {pkgFile, out}, head + file + QStringLiteral("*\"%1\",\"<input>\"\r\n").arg(rsa.key)},
        {"signsis", {QStringLiteral("-o"), QStringLiteral("@")}, {}},
        {"signsis", {QStringLiteral("-u"), QStringLiteral("-o"), QStringLiteral("@"), out}, {}},
        {"signsis", {QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), QStringLiteral("@"), out, rsa.cert, rsa.key}, {}},
        {"signsis", {QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), sis, out, QStringLiteral("@"), rsa.key}, {}},
        {"signsis", {QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), sis, out, rsa.cert, QStringLiteral("@")}, {}},
        {"makekeys", {QStringLiteral("-req"), QStringLiteral("-dname"), QStringLiteral("CN=A"), QStringLiteral("@"), rsa.cert, req}, {}},
        {"makekeys", {QStringLiteral("-req"), QStringLiteral("-dname"), QStringLiteral("CN=A"), rsa.key, QStringLiteral("@"), req}, {}},
        {"bmconv", {QStringLiteral("/v"), QStringLiteral("@")}, {}},
        {"bmconv", {QStringLiteral("/u"), QStringLiteral("@"), unpacked}, {}},
        {"bmconv", {QStringLiteral("@")}, {}},
        {"bmconv", {mbm, QStringLiteral("/c24@")}, {}},
        {"bmconv", {QStringLiteral("/p@"), mbm, QStringLiteral("/c8") + bmp}, {}},
    };
    const int kHangMs = cvtest::patience(120000);
    for (const QString &bad : {fifo, QStringLiteral("/dev/zero"), folder, sparse}) {
        for (const auto &r : runs) {
            QStringList args = r.args;
            for (QString &a : args)
                a.replace(QLatin1Char('@'), bad);
            if (!r.pkg.isEmpty())
                ASSERT_TRUE(cvtest::writeFile(pkgFile, QString(r.pkg).replace(QLatin1String("<input>"), bad).toUtf8()));
            SCOPED_TRACE(QStringLiteral("%1 %2\n%3").arg(QLatin1String(r.tool), args.join(QLatin1Char(' ')), r.pkg).toStdString());
            limitedrun::Child c;
            ASSERT_TRUE(c.start(cvtest::binDir() + QLatin1Char('/') + QLatin1String(r.tool), args, dir,
                                qint64(2000000) * 1024));
            // The refusal is judged by what the tool did; the limit only
            // catches one that waits on the FIFO or reads the device forever.
            if (!c.finish(kHangMs)) {
                ADD_FAILURE() << "still running after " << kHangMs / 1000 << " s";
                continue;
            }
            EXPECT_GT(c.exitCode, 0) << "killed by a signal, or said it succeeded";
            const QString said = QString::fromUtf8(c.out + c.err);
            EXPECT_TRUE(said.contains(bad)) << "no message names the file:\n" << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("Out of memory"))) << said.toStdString();
            for (const QString &o : {out, req, mbm, unpacked})
                EXPECT_FALSE(QFileInfo::exists(o)) << o.toStdString();
        }
    }
}
