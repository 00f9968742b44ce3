// Every outside tool as someone runs it: an output named as one of the
// run's own inputs (or as another output), in any spelling of that file,
// is refused with a message and a failure exit, and every file stays as it
// was. A package signed or unsigned in place is still allowed. makekeys
// writes its private keys for their owner only and reads a password at a
// terminal without showing it.
#include "FileSizeLimit.h"
#include "FolderSnapshot.h"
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
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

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

using cvtest::snapshot;

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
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
    // A package of every file a build reads: a source, the logo, an
    // embedded package and the signature line's key and certificate.
    cvtest::writeFile(work + "files/logo.png", "the logo's bytes");
    cvtest::writeFile(work + "signed.pkg",
                      "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n%{\"Vendor\"}\r\n:\"Vendor\"\r\n"
                      "=\"files/logo.png\",\"image/png\",\"\"\r\n@\"in.sis\",(0xA0005678)\r\n"
                      "\"files/a.dat\"-\"!:\\data\\a.dat\"\r\n*\"k.key\",\"k.cer\"\r\n");
    cvtest::writeFile(work + "signed-old.pkg", "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n"
                                              "\"files/a.dat\"-\"!:\\data\\a.dat\"\r\n*\"k.key\",\"k.cer\"\r\n");
    cvtest::writeFile(work + "a.bmp", cvtest::tinyBmp());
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
        {"makesis: the package is the signature line's key", "makesis-sisx", {"signed.pkg"}, "k.key", {}},
        {"makesis: the package is the signature line's certificate", "makesis-sisx", {"signed.pkg"}, "k.cer", {}},
        {"makesis: the package is the logo", "makesis-sisx", {"signed.pkg"}, "files/logo.png", {}},
        {"makesis: the package is an embedded package", "makesis-sisx", {"signed.pkg"}, "in.sis", {}},
        {"makesis (older format, a stub): the package is the signature line's key", "makesis-legacy",
         {"-s", "signed-old.pkg"}, "k.key", {}},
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

// Each tool on a disk that fills as it writes (a one-byte file size limit,
// set as `ulimit -f` sets it, SIGXFSZ at its default): the run fails with
// the file's name and the system's reason, never says "Created" or
// "Success.", and the output written before by the same command stays
// byte-identical, with nothing left beside it.
TEST(ToolOutputs, AWriteCutShortFailsTheRunAndKeepsTheOldOutput)
{
    struct Case
    {
        const char *what;
        const char *tool;
        QStringList args;
        const char *output;
        const char *named = nullptr;   // the file the message names, when not the output
    };
    const QString dname = "CN=Jo CO=EN";
    const Case cases[] = {
        {"makesis", "makesis-sisx", {"app.pkg", "out.sis"}, "out.sis"},
        {"makesis, older format", "makesis-legacy", {"app.pkg", "out.sis"}, "out.sis"},
        {"signsis -s", "signsis", {"-cd", "-o", "-s", "in.sis", "out.sis", "k.cer", "k.key"}, "out.sis"},
        {"signsis -s in place", "signsis", {"-cd", "-s", "in.sis", "in.sis", "k.cer", "k.key"}, "in.sis"},
        {"signsis -u", "signsis", {"-u", "in.sis", "un.sis"}, "un.sis"},
        {"bmconv", "bmconv", {"out.mbm", "/c24a.bmp"}, "out.mbm"},
        {"bmconv /u", "bmconv", {"/u", "in.mbm", "out.bmp"}, "out.bmp"},
        {"makekeys -cert over a certificate", "makekeys",
         {"-cert", "-len", "512", "-password", "pw", "-dname", dname, "new.key", "k.cer"}, "k.cer", "new.key"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString work = makeInputs(cvtest::testDir() + QStringLiteral("/full %1/").arg(++n));
        if (QByteArray(c.what) == "signsis -u") {
            const ToolRun signedRun = runTool(work, "signsis", {"-cd", "-s", "in.sis", "in.sis", "k.cer", "k.key"});
            ASSERT_EQ(signedRun.exitCode, 0) << qPrintable(signedRun.out);
        }
        if (QByteArray(c.tool) != "makekeys") {
            const ToolRun first = runTool(work, c.tool, c.args);
            ASSERT_EQ(first.exitCode, 0) << qPrintable(first.out + first.err);
        }
        const QMap<QString, QByteArray> before = snapshot(work);
        ASSERT_FALSE(before.value(c.output).isEmpty());

        QProcess p;
        p.setWorkingDirectory(work);
        p.setChildProcessModifier([] {
            ::umask(022);
            cvtest::limitFileSize(1);
        });
        p.start(cvtest::binDir() + QLatin1Char('/') + c.tool, c.args);
        ASSERT_TRUE(p.waitForStarted());
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "not killed by the size limit's signal";
        EXPECT_NE(p.exitCode(), 0) << qPrintable(said);
        EXPECT_FALSE(said.contains("Created") || said.contains("Success.")) << qPrintable(said);
        EXPECT_TRUE(said.contains("File too large")) << "the system's reason: " << qPrintable(said);
        EXPECT_TRUE(said.contains(c.named ? c.named : c.output)) << "the file named: " << qPrintable(said);
        EXPECT_EQ(snapshot(work), before) << "the old output byte-identical, nothing beside it";
    }
}

// A killed makesis leaves its empty work folder; the next run removes those
// of its own naming whose run has ended, and nothing else.
TEST(ToolOutputs, MakesisRemovesTheWorkFoldersOfEndedRuns)
{
    const QString work = makeInputs(cvtest::testDir() + "/work/");
    const QString tmp = cvtest::testDir() + "/tmp/";
    QDir().mkpath(tmp);
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QString dead = QString::number(ended);
    const QString live = QString::number(::getpid());
    struct Entry
    {
        QString name;
        bool removed;
    };
    const Entry entries[] = {
        {"MKS" + dead + "-a1B2c3", true},        // an ended run's
        {"MKS" + live + "-a1B2c4", false},       // a run still going
        {"MKS" + dead + "-a1B2c5/kept", false},  // not empty
        {"MKSfolder", false},                    // not our naming
    };
    for (const Entry &e : entries) {
        QDir().mkpath(tmp + e.name);
        const QByteArray folder = QFile::encodeName(tmp + e.name.section('/', 0, 0));
        const struct timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimes(folder.constData(), old);
    }
    QProcess p;
    p.setWorkingDirectory(work);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp);
    p.setProcessEnvironment(env);
    p.start(cvtest::binDir() + "/makesis-sisx", {"app.pkg", "out.sis"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    for (const Entry &e : entries)
        EXPECT_EQ(QFileInfo::exists(tmp + e.name), !e.removed) << qPrintable(e.name);
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3) << "the run's own folder gone";
}

namespace {

// A tool run with one of its calls on files of its folder failed
// (tests/support/FailingCalls.c): kinds "look", "read" or "rmdir"; at 0
// fails none and counts them.
struct FailedRun
{
    int exitCode = -1;
    QString said;         // standard output and error
    QString failedCall;   // "pread /t/work/k.key"
    int counted = 0;
};

FailedRun runWithFailure(const QString &work, const QString &under, const QString &tool, const QStringList &args,
                         const char *kinds, int at)
{
    const QString count = cvtest::testDir() + "/failing-calls.count";
    QFile::remove(count);
    QFile::remove(count + ".failed");
    QProcess p;
    p.setWorkingDirectory(work);
    p.setChildProcessModifier([] { ::umask(022); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", CV_FAILING_CALLS);
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    env.insert("CV_FAIL_UNDER", under);
    env.insert("CV_FAIL_KINDS", kinds);
    env.insert("CV_FAIL_AT", QString::number(at));
    env.insert("CV_FAIL_COUNT", count);
    env.insert("CORVANE_TEST_BUILD_TIME", "1700000000");
    p.setProcessEnvironment(env);
    p.start(cvtest::binDir() + QLatin1Char('/') + tool, args);
    EXPECT_TRUE(p.waitForStarted());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    FailedRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    r.failedCall = QString::fromUtf8(cvtest::readFile(count + ".failed")).trimmed();
    r.counted = cvtest::readFile(count).trimmed().toInt();
    return r;
}

// The folder as the snapshot holds it again: changed files rewritten,
// new ones removed.
void putBack(const QString &work, const QMap<QString, QByteArray> &was)
{
    const QMap<QString, QByteArray> now = snapshot(work);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (was.contains(it.key()))
            continue;
        if (it.value() == "<folder>")
            QDir(work + it.key()).removeRecursively();
        else
            QFile::remove(work + it.key());
    }
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        if (it.value() == "<folder>")
            QDir().mkpath(work + it.key());
        else if (now.value(it.key()) != it.value())
            cvtest::writeFile(work + it.key(), it.value());
    }
}

} // namespace

// Every look (stat, lstat, fstat, fstatat, statx) and every read (read,
// pread) each tool makes on the files of its folder fails in turn with
// EIO, counted from a run without a fault. Where the output is named as
// one of the run's inputs (refused without a fault), no failed call lets
// the write through: the run fails and every file stays. Where the output
// is a file of its own, a failed look or read of an input is a failure
// that says the system's reason, never the end of a file, a missing
// header or "not a regular file"; and no run ends 0 with an input changed.
// They used to skip the same-file check when a look failed (the source,
// the certificate or the bitmap replaced, exit 0) and took a failed read
// for a missing header.
TEST(ToolOutputs, ALookOrAReadThatFailsIsAFailureThatNamesItsReason)
{
    const QString dname = "CN=Jo CO=EN";
    struct Case
    {
        const char *what;
        const char *tool;
        QStringList args;
        bool clash;            // the output is an input: refused without a fault
        QStringList inputs;    // the files the run reads
    };
    const Case cases[] = {
        {"makesis: the package over its source", "makesis-sisx", {"app.pkg", "files/a.dat"}, true, {}},
        {"makesis (older format): the package over its source", "makesis-legacy", {"app.pkg", "files/a.dat"}, true, {}},
        {"signsis: the package over the certificate", "signsis", {"-cd", "-o", "-s", "in.sis", "k.cer", "k.cer", "k.key"},
         true, {}},
        {"makekeys: the key and the certificate one file", "makekeys",
         {"-cert", "-len", "512", "-password", "pw", "-dname", dname, "k.key", "k.key"}, true, {}},
        {"bmconv: the MBM file over its bitmap", "bmconv", {"a.bmp", "/c24a.bmp"}, true, {}},
        {"bmconv /u: a bitmap over the MBM file", "bmconv", {"/u", "in.mbm", "in.mbm"}, true, {}},
        {"makesis: a package of every kind of input", "makesis-sisx", {"signed.pkg", "out.sis"}, false,
         {"signed.pkg", "files/a.dat", "files/logo.png", "in.sis"}},
        {"makesis (older format): a signed package", "makesis-legacy", {"signed-old.pkg", "out.sis"}, false,
         {"signed-old.pkg", "files/a.dat", "k.key", "k.cer"}},
        {"signsis: a signed package", "signsis", {"-cd", "-o", "-s", "in.sis", "out.sis", "k.cer", "k.key"}, false,
         {"in.sis", "k.cer", "k.key"}},
        {"makekeys: a request for a key", "makekeys", {"-req", "-dname", dname, "k.key", "k.cer", "out.p10"}, false,
         {"k.key", "k.cer"}},
        {"bmconv: a bitmap", "bmconv", {"out.mbm", "/c24a.bmp"}, false, {"a.bmp"}},
        {"bmconv /u: a bitmap unpacked", "bmconv", {"/u", "in.mbm", "o1.bmp"}, false, {"in.mbm"}},
    };
    int row = 0;
    for (const Case &c : cases) {
        const QString work = makeInputs(cvtest::testDir() + QStringLiteral("/failing %1/").arg(++row));
        const QMap<QString, QByteArray> before = snapshot(work);
        const FailedRun good = runWithFailure(work, work, c.tool, c.args, "look,read", 0);
        ASSERT_EQ(good.exitCode == 0, !c.clash) << c.what << ": " << good.said.toStdString();
        ASSERT_GT(good.counted, 0) << c.what;
        putBack(work, before);
        for (int at = 1; at <= good.counted; ++at) {
            const FailedRun r = runWithFailure(work, work, c.tool, c.args, "look,read", at);
            SCOPED_TRACE(QStringLiteral("%1: call %2 of %3 fails: %4 (exit %5): %6")
                             .arg(c.what)
                             .arg(at)
                             .arg(good.counted)
                             .arg(r.failedCall)
                             .arg(r.exitCode)
                             .arg(r.said.trimmed().right(300))
                             .toStdString());
            if (r.failedCall.isEmpty())
                continue;   // a run that took another way made fewer calls
            if (c.clash) {
                EXPECT_NE(r.exitCode, 0);
                EXPECT_TRUE(r.said.contains("Input/output error") || r.said.contains("same file"));
                // Nor is a lock file the run made left behind.
                EXPECT_EQ(snapshot(work), before) << "a file of the run changed";
            } else {
                bool ofAnInput = false;
                for (const QString &in : c.inputs)
                    ofAnInput = ofAnInput || r.failedCall.endsWith(QLatin1Char(' ') + work + in);
                if (ofAnInput) {
                    EXPECT_NE(r.exitCode, 0);
                    EXPECT_TRUE(r.said.contains("Input/output error"));
                }
                QMap<QString, QByteArray> after = snapshot(work);
                for (const QString &in : c.inputs)
                    EXPECT_EQ(after.value(in), before.value(in)) << "the input " << in.toStdString() << " changed";
            }
            putBack(work, before);
        }
    }
}

// Every lock and every folder listing each tool takes in its output's
// folder fails in turn with EIO. The run fails saying the system's reason,
// and the folder is as it was: no output, no lock file left. They used to
// go on unlocked, or take a folder they could not list for one without
// interrupted sets, and end 0.
TEST(ToolOutputs, ALockOrAListingThatFailsInTheOutputFolderStopsTheRun)
{
    struct Case
    {
        const char *what;
        const char *tool;
        QStringList args;
    };
    const Case cases[] = {
        {"makesis", "makesis-sisx", {"app.pkg", "out.sis"}},
        {"makesis (older format)", "makesis-legacy", {"signed-old.pkg", "out.sis"}},
        {"signsis", "signsis", {"-cd", "-o", "-s", "in.sis", "out.sis", "k.cer", "k.key"}},
        {"makekeys", "makekeys", {"-cert", "-len", "512", "-password", "pw", "-dname", "CN=Jo CO=EN", "n.key", "n.cer"}},
        {"bmconv", "bmconv", {"out.mbm", "/c24a.bmp"}},
        {"bmconv /u", "bmconv", {"/u", "in.mbm", "o1.bmp"}},
    };
    int row = 0;
    for (const Case &c : cases) {
        const QString work = makeInputs(cvtest::testDir() + QStringLiteral("/locking %1/").arg(++row));
        const QMap<QString, QByteArray> before = snapshot(work);
        // The folder itself counts: a listing is a call on it.
        const QString folder = work.chopped(1);
        const FailedRun good = runWithFailure(work, folder, c.tool, c.args, "lock,list", 0);
        ASSERT_EQ(good.exitCode, 0) << c.what << ": " << good.said.toStdString();
        ASSERT_GT(good.counted, 0) << c.what;
        putBack(work, before);
        for (int at = 1; at <= good.counted; ++at) {
            const FailedRun r = runWithFailure(work, folder, c.tool, c.args, "lock,list", at);
            SCOPED_TRACE(QStringLiteral("%1: call %2 of %3 fails: %4: %5")
                             .arg(c.what)
                             .arg(at)
                             .arg(good.counted)
                             .arg(r.failedCall, r.said.trimmed().right(300))
                             .toStdString());
            if (r.failedCall.isEmpty())
                continue;   // a run that took another way made fewer calls
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.said.contains("Input/output error"));
            EXPECT_EQ(snapshot(work), before) << "the folder changed";
            putBack(work, before);
        }
    }
}

// makesis' work folder: a removal that fails once is tried again and the
// package is written; one that keeps failing is said as it is and nothing
// is written; a work folder that cannot be made, or a temp folder that
// cannot be listed for those of ended runs, is a failure (they used to
// throw a good build away with an untrue word, or go on without a word).
TEST(ToolOutputs, MakesisWorkFolderFailuresAreSaidTruly)
{
    const QString work = makeInputs(cvtest::testDir() + "/work/");
    const QString tmp = cvtest::testDir() + "/tmp/";
    QDir().mkpath(tmp);
    struct Case
    {
        const char *kinds, *at;
        bool created;
        const char *said;
    };
    const Case cases[] = {
        {"rmdir", "1", true, ""},
        {"rmdir", "1+", false, "cannot remove the work folder "},
        {"mkdir", "1", false, "cannot make a work folder in "},
        {"list", "1", false, "cannot look in "},
    };
    for (const char *tool : {"makesis-sisx", "makesis-legacy"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, %2 %3").arg(tool, c.kinds, c.at).toStdString());
            QProcess p;
            const QString count = cvtest::testDir() + "/calls.count";
            QFile::remove(count + ".failed");
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TMPDIR", tmp);
            env.insert("LD_PRELOAD", CV_FAILING_CALLS);
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
            env.insert("CV_FAIL_UNDER", tmp.chopped(1));   // the folder itself is listed
            env.insert("CV_FAIL_KINDS", c.kinds);
            env.insert("CV_FAIL_AT", c.at);
            env.insert("CV_FAIL_COUNT", count);
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(work);
            p.start(cvtest::binDir() + QLatin1Char('/') + tool, {"app.pkg", "out.sis"});
            ASSERT_TRUE(p.waitForFinished(120000));
            const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            EXPECT_FALSE(cvtest::readFile(count + ".failed").isEmpty()) << "no call failed";
            EXPECT_EQ(p.exitCode() == 0, c.created) << said.toStdString();
            EXPECT_EQ(said.contains("Created out.sis"), c.created) << said.toStdString();
            EXPECT_EQ(QFileInfo::exists(work + "out.sis"), c.created);
            if (!c.created) {
                EXPECT_TRUE(said.contains(c.said + tmp)) << said.toStdString();
                EXPECT_TRUE(said.contains("Input/output error")) << said.toStdString();
            }
            QFile::remove(work + "out.sis");
            for (const QString &left : QDir(tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                QDir(tmp + left).removeRecursively();
        }
    }
}
