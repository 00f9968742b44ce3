// Every outside tool as someone runs it: an output named as one of the
// run's own inputs (or as another output), in any spelling of that file,
// is refused with a message and a failure exit, and every file stays as it
// was. A package signed or unsigned in place is still allowed. makekeys
// writes its private keys for their owner only and reads a password at a
// terminal without showing it.
#include "PseudoTerminal.h"
#include "TestKeys.h"
#include "TestSupport.h"

#include "sis/sisx/writer/SisxWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct ToolRun
{
    int exitCode = -1;
    QString out, err;
};

ToolRun runTool(const QString &folder, const QString &tool, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setChildProcessModifier([] { ::umask(022); });
    p.start(cvtest::binDir() + QLatin1Char('/') + tool, args);
    EXPECT_TRUE(p.waitForStarted());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Every entry below folder: files with their bytes, links with where they lead.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        const QString name = f.filePath().mid(folder.size());
        if (f.isSymLink())
            m.insert(name, "-> " + f.symLinkTarget().toUtf8());
        else if (f.isFile())
            m.insert(name, cvtest::readFile(f.filePath()));
        else
            m.insert(name, "<folder>");
    }
    return m;
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A 1 x 1 24-bit BMP file.
QByteArray tinyBmp()
{
    QByteArray b("BM");
    auto le = [&](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    le(58, 4), le(0, 4), le(54, 4);
    le(40, 4), le(1, 4), le(1, 4), le(1, 2), le(24, 2), le(0, 4), le(4, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
    b.append("\x10\x20\x30\x00", 4);
    return b;
}

QByteArray samplePackage()
{
    namespace w = sisx::writer;
    w::Package pkg = w::basicPackage(0xA0005678, QStringLiteral("Out Test"));
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\t.exe"), QByteArray(200, 'q'));
    return w::encodeSisx(pkg);
}

// The ways one file is named: the input's own text, "./", "..", a doubled
// separator and a symbolic link (made in the folder as the spelling is asked).
enum class Spelling { Same, Dot, DotDot, Double, Link };

QString spelled(const QString &work, const QString &path, Spelling s)
{
    switch (s) {
    case Spelling::Same: return path;
    case Spelling::Dot: return "./" + path;
    case Spelling::DotDot: return "sub/../" + path;
    case Spelling::Double: return path.contains('/') ? QString(path).replace("/", "//") : ".//" + path;
    case Spelling::Link: {
        const QString link = "link." + QFileInfo(path).fileName();
        QFile::link(work + path, work + link);
        return link;
    }
    }
    return path;
}

// One folder of inputs for every tool.
QString makeInputs(const QString &work)
{
    QDir().mkpath(work + "sub");
    QDir().mkpath(work + "files");
    const cvtest::KeyFiles k = cvtest::makeKeyFiles(work, "k", cvtest::KeyKind::Dsa, "Signer");
    QFile::rename(k.key, work + "k.key");
    QFile::rename(k.cert, work + "k.cer");
    cvtest::writeFile(work + "in.sis", samplePackage());
    cvtest::writeFile(work + "files/a.dat", "the source's bytes");
    cvtest::writeFile(work + "app.pkg",
                      "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n\"files/a.dat\"-\"!:\\data\\a.dat\"\r\n");
    cvtest::writeFile(work + "a.bmp", tinyBmp());
    const ToolRun mbm = runTool(work, "bmconv", {"in.mbm", "/c24a.bmp"});
    EXPECT_EQ(mbm.exitCode, 0) << qPrintable(mbm.out);
    return work;
}

} // namespace

TEST(ToolOutputs, AnOutputThatIsAnInputInAnySpellingIsRefusedAndEveryFileStays)
{
    struct Case
    {
        const char *what;
        const char *tool;
        QStringList before;   // arguments before the output
        const char *output;   // the file the output is named as
        QStringList after;
    };
    const QString dname = "CN=Jo CO=EN";
    const Case cases[] = {
        {"makekeys: the certificate is the new key", "makekeys", {"-cert", "-password", "pw", "-dname", dname, "s.key"},
         "s.key", {}},
        {"makekeys: the request is the key", "makekeys", {"-req", "-dname", dname, "k.key", "k.cer"}, "k.key", {}},
        {"makekeys: the request is the certificate", "makekeys", {"-req", "-dname", dname, "k.key", "k.cer"}, "k.cer",
         {}},
        {"signsis: the signed output is the key", "signsis", {"-cd", "-o", "-s", "in.sis"}, "k.key", {"k.cer", "k.key"}},
        {"signsis: the signed output is the certificate", "signsis", {"-cd", "-o", "-s", "in.sis"}, "k.cer",
         {"k.cer", "k.key"}},
        {"makesis: the package is the PKG file", "makesis-sisx", {"app.pkg"}, "app.pkg", {}},
        {"makesis: the package is a source file", "makesis-sisx", {"app.pkg"}, "files/a.dat", {}},
        {"makesis (older format): the package is a source file", "makesis-legacy", {"app.pkg"}, "files/a.dat", {}},
        {"bmconv: the MBM file is its source bitmap", "bmconv", {}, "a.bmp", {"/c24a.bmp"}},
        {"bmconv /u: a bitmap unpacked over the MBM file", "bmconv", {"/u", "in.mbm"}, "in.mbm", {}},
    };
    const Spelling spellings[] = {Spelling::Same, Spelling::Dot, Spelling::DotDot, Spelling::Double, Spelling::Link};
    const char *const names[] = {"same text", "./", "..", "doubled /", "symbolic link"};
    int n = 0;
    for (const Case &c : cases) {
        for (int s = 0; s < 5; ++s) {
            SCOPED_TRACE(std::string(c.what) + ", spelled with " + names[s]);
            const QString work = makeInputs(cvtest::testDir() + QStringLiteral("/row %1/").arg(++n));
            const QString output = spelled(work, c.output, spellings[s]);
            const QMap<QString, QByteArray> before = snapshot(work);
            const ToolRun r = runTool(work, c.tool, c.before + QStringList{output} + c.after);
            EXPECT_NE(r.exitCode, 0) << qPrintable(r.out);
            EXPECT_TRUE(r.err.contains("same file")) << qPrintable(r.err);
            EXPECT_TRUE(r.err.contains(output)) << "the message names the output: " << qPrintable(r.err);
            EXPECT_EQ(snapshot(work), before) << "nothing written, every input byte-identical";
        }
    }
}

TEST(ToolOutputs, APackageIsStillSignedAndUnsignedInPlace)
{
    const QString work = makeInputs(cvtest::testDir() + "/work/");
    const ToolRun signedRun = runTool(work, "signsis", {"-cd", "-o", "-s", "in.sis", "./in.sis", "k.cer", "k.key"});
    EXPECT_EQ(signedRun.exitCode, 0) << qPrintable(signedRun.out);
    EXPECT_TRUE(signedRun.out.contains("Issued by")) << qPrintable(signedRun.out);
    const ToolRun unsignedRun = runTool(work, "signsis", {"-u", "-o", "in.sis", "sub/../in.sis"});
    EXPECT_EQ(unsignedRun.exitCode, 0) << qPrintable(unsignedRun.out);
    EXPECT_TRUE(unsignedRun.out.contains("No primary signatures")) << qPrintable(unsignedRun.out);
}

// Under umask 022 a new key, and one that replaces a key others could read,
// are the owner's only; the certificate and the request keep the usual mode.
TEST(ToolOutputs, MakekeysWritesPrivateKeysForTheirOwnerOnly)
{
    const QString work = cvtest::testDir() + "/keys/";
    QDir().mkpath(work);
    cvtest::writeFile(work + "old.key", "readable by all");
    ASSERT_TRUE(QFile::setPermissions(work + "old.key", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                             | QFile::ReadOther));
    for (const char *key : {"new.key", "old.key"}) {
        SCOPED_TRACE(key);
        const ToolRun r = runTool(work, "makekeys", {"-cert", "-len", "512", "-dname", "CN=Jo CO=EN", key, "my.cer"});
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
        EXPECT_EQ(modeOf(work + key), 0600u);
        EXPECT_EQ(modeOf(work + "my.cer"), 0644u);
    }
    const ToolRun req = runTool(work, "makekeys", {"-req", "-dname", "CN=Jo CO=EN", "old.key", "my.cer", "my.p10"});
    ASSERT_EQ(req.exitCode, 0) << qPrintable(req.out + req.err);
    EXPECT_EQ(modeOf(work + "my.p10"), 0644u);
    const QStringList left = QDir(work).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({"my.cer", "my.p10", "new.key", "old.key"})) << "no temporary file stays";
}

// At a terminal the password is read without being shown; the questions
// and the line end after each answer still are.
TEST(ToolOutputs, MakekeysDoesNotShowThePasswordTypedAtATerminal)
{
    const QString work = cvtest::testDir() + "/";
    cvtest::PseudoTerminal t;
    ASSERT_TRUE(t.isOpen());
    QProcess p;
    p.setWorkingDirectory(work);
    t.attach(p);
    p.start(cvtest::binDir() + "/makekeys", {"-cert", "-len", "512", "-dname", "CN=Jo CO=EN", "t.key", "t.cer"});
    ASSERT_TRUE(p.waitForStarted());
    t.started();
    QByteArray shown;   // what the terminal shows of the typing
    QByteArray out;
    const auto waitFor = [&](int prompts) {
        for (int i = 0; i < 300 && out.count("Enter password: ") < prompts; ++i) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
            shown += t.echo();
        }
        return out.count("Enter password: ") >= prompts;
    };
    for (int i = 0; i < 200 && !out.contains("(y/n)?"); ++i) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("(y/n)?")) << out.constData();
    ASSERT_TRUE(t.type("y\n"));
    ASSERT_TRUE(waitFor(1)) << out.constData();
    ASSERT_TRUE(t.type("hunter22\n"));
    ASSERT_TRUE(waitFor(2)) << out.constData();
    ASSERT_TRUE(t.type("hunter22\n"));
    ASSERT_TRUE(p.waitForFinished(60000));
    shown += t.echo();
    EXPECT_EQ(p.exitCode(), 0) << out.constData();
    EXPECT_TRUE(shown.contains("y")) << "an answer that is no password is shown: " << shown.constData();
    EXPECT_FALSE(shown.contains("hunter22")) << shown.constData();
    EXPECT_GE(shown.count('\n'), 3) << "each Enter still ends its line";
    EXPECT_TRUE(cvtest::readFile(work + "t.key").contains("ENCRYPTED")) << "the password was taken";
}
