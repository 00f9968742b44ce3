// The outside tools as someone runs them from a terminal or with all their
// output in one file: every failure reaches standard error, and where
// standard output and standard error meet it is said once (signsis said
// its marker twice there: on the output, and again before the reason). makesis, kept
// waiting at a terminal for a key password, says what it waits for.
#include "PseudoTerminal.h"
#include "TestKeys.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>


namespace {

struct ToolRun
{
    int exitCode = -1;
    QString out; // standard output, or both streams when merged
    QString err;
};

ToolRun runTool(const QString &tool, const QStringList &args, bool merged)
{
    QProcess p;
    p.setWorkingDirectory(cvtest::testDir());
    p.setProcessChannelMode(merged ? QProcess::MergedChannels : QProcess::SeparateChannels);
    p.start(cvtest::binDir() + QLatin1Char('/') + tool, args);
    EXPECT_TRUE(p.waitForStarted());
    p.closeWriteChannel(); // nothing typed: end of input
    EXPECT_TRUE(p.waitForFinished(60000));
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    if (!merged)
        r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const char *const kHeader = "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n\"a.txt\"-\"!:\\a.txt\"\r\n";

// A legacy-format script signed with an encrypted key; `key` is its KEY=.
void writeSignedScript(const QString &name, const QByteArray &key)
{
    const QString dir = cvtest::testDir() + QLatin1Char('/');
    cvtest::makeKeyFiles(dir, QStringLiteral("my"), cvtest::KeyKind::Rsa, QStringLiteral("Signer"), "secret");
    cvtest::writeFile(dir + QStringLiteral("a.txt"), "a");
    cvtest::writeFile(dir + name, QByteArray(kHeader) + "*\"my.key\",\"my.cer\"" + key + "\r\n");
}

} // namespace

TEST(ToolFailures, AreToldOnStandardErrorAndOnceWhereBothStreamsMeet)
{
    writeSignedScript(QStringLiteral("k.pkg"), ",KEY=\"wrong\"");
    cvtest::writeFile(cvtest::testDir() + QStringLiteral("/bad.pkg"),
                      QByteArray(kHeader) + "\"missing.txt\"-\"!:\\m.txt\"\r\n");
    const struct Case {
        const char *tool;
        QStringList args;
        int exitCode;
        const char *told; // in the failure told on standard error
    } cases[] = {
        {"makesis-legacy", {"k.pkg", "k.sis"}, 2, "password"},
        {"makesis-legacy", {"bad.pkg", "bad.sis"}, 1, "missing.txt"},
        {"signsis", {"-o", "missing.sis"}, 1, "SISfile error"},
        {"signsis", {"-x", "-o", "p.sis"}, 1, "unexpected arguments"},
        {"makekeys", {"-cert", "-dname", "CN=A CO=EN", "k.key"}, 1, "wrong number of files"},
        {"bmconv", {"/v", "missing.mbm"}, 1, "missing.mbm"},
        {"bmconv", {}, 1, "no arguments"},
    };
    for (const Case &c : cases) {
        const QString tool = QLatin1String(c.tool);
        SCOPED_TRACE((tool + QLatin1Char(' ') + c.args.join(QLatin1Char(' '))).toStdString());
        const ToolRun apart = runTool(tool, c.args, false);
        EXPECT_EQ(apart.exitCode, c.exitCode) << qPrintable(apart.out);
        QString told = apart.err;
        ASSERT_TRUE(told.startsWith(tool.section(u'-', 0, 0) + QStringLiteral(": ")))
            << qPrintable(told);
        ASSERT_TRUE(told.endsWith(u'\n'));
        told.chop(1);
        EXPECT_FALSE(told.contains(u'\n')) << "one line: " << qPrintable(told);
        EXPECT_TRUE(told.contains(QLatin1String(c.told))) << qPrintable(told);

        // Both streams into one: the failure is there, once; a reason
        // that begins with the marker of the output follows it alone.
        const ToolRun together = runTool(tool, c.args, true);
        EXPECT_EQ(together.exitCode, c.exitCode);
        QString reason = told.mid(told.indexOf(QStringLiteral(": ")) + 2);
        const QStringList lines = apart.out.split(QStringLiteral("\n"), Qt::SkipEmptyParts);
        for (QString line : lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.trimmed().isEmpty())
                continue;
            if (reason.startsWith(line + QStringLiteral(": ")))
                reason = reason.mid(line.size() + 2);
            EXPECT_EQ(together.out.count(line), apart.out.count(line)) << "said once: " << qPrintable(together.out);
        }
        EXPECT_EQ(together.out.count(reason), 1) << qPrintable(together.out);
    }
}

namespace {

// A terminal of its own for a stream of a tool: what the tool wrote there,
// as the terminal shows it.
struct StreamTerminal
{
    int master = -1, terminal = -1;
    StreamTerminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~StreamTerminal()
    {
        if (terminal >= 0)
            ::close(terminal);
        if (master >= 0)
            ::close(master);
    }
    QByteArray shown() const
    {
        QByteArray out;
        pollfd pf{master, POLLIN, 0};
        char buffer[512];
        ssize_t n = 0;
        while (::poll(&pf, 1, 200) > 0 && (pf.revents & POLLIN) && (n = ::read(master, buffer, sizeof buffer)) > 0)
            out.append(buffer, qsizetype(n));
        return out;
    }
};

} // namespace

// Output and errors each on a terminal of their own, as a console that
// shows the two apart: a failure the output says is said there once, not
// again on the other terminal (bmconv and signsis said each on both).
TEST(ToolFailures, AreSaidOnceWhereOutputAndErrorsAreBothTerminals)
{
    const struct
    {
        const char *tool;
        QStringList args;
        const char *said;
    } cases[] = {
        {"bmconv", {"/v", "missing.mbm"}, "missing.mbm"},
        {"signsis", {"-o", "missing.sis"}, "SISfile error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tool);
        StreamTerminal out, err;
        ASSERT_TRUE(out.terminal >= 0 && err.terminal >= 0);
        QProcess p;
        p.setWorkingDirectory(cvtest::testDir());
        const int o = out.terminal, e = err.terminal;
        p.setChildProcessModifier([o, e] {
            ::dup2(o, STDOUT_FILENO);
            ::dup2(e, STDERR_FILENO);
        });
        p.start(cvtest::binDir() + QLatin1Char('/') + QLatin1String(c.tool), c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        const QByteArray shownOut = out.shown(), shownErr = err.shown();
        EXPECT_TRUE(shownOut.contains(c.said)) << shownOut.toStdString();
        EXPECT_EQ(shownErr.count(c.said), 0) << shownErr.toStdString();
    }
}

TEST(ToolFailures, MakesisAtATerminalSaysItWaitsForTheKeyPassword)
{
    writeSignedScript(QStringLiteral("k.pkg"), "");
    cvtest::PseudoTerminal t;
    ASSERT_TRUE(t.isOpen());
    // Standard input is the terminal; the output and errors are read apart.
    QProcess p;
    p.setWorkingDirectory(cvtest::testDir());
    t.attach(p);
    p.start(cvtest::binDir() + QStringLiteral("/makesis-legacy"), {"k.pkg", "k.sis"});
    ASSERT_TRUE(p.waitForStarted());
    t.started();
    QString err;
    const auto errorsSay = [&](const QString &what) {
        for (int i = 0; i < 300 && !err.contains(what); ++i) {
            p.waitForReadyRead(100);
            err += QString::fromUtf8(p.readAllStandardError());
            t.drainEcho();
        }
        return err.contains(what);
    };
    const auto type = [&](const char *line) { return t.type(line); };

    EXPECT_TRUE(errorsSay("makesis: the private key")) << qPrintable(err);
    EXPECT_TRUE(err.contains("my.key") && err.contains("type it and press Enter")) << qPrintable(err);
    ASSERT_TRUE(type("nope\n"));
    EXPECT_TRUE(errorsSay("not correct: type it again")) << qPrintable(err);
    ASSERT_TRUE(type("secret\n"));
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(err);
    // The output, which the build watches, holds none of it.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              "Processing k.pkg...\r\nWriting digital signature\r\nCreated k.sis\n");
}

namespace {

// A folder with what every tool's run below reads.
QString toolInputs(const QString &folder)
{
    QDir().mkpath(folder);
    cvtest::writeFile(folder + "a.txt", "a");
    cvtest::writeFile(folder + "app.pkg", kHeader);
    cvtest::writeFile(folder + "a.bmp", cvtest::tinyBmp());
    cvtest::makeKeyFiles(folder.chopped(1), "k", cvtest::KeyKind::Dsa, "Signer");
    EXPECT_TRUE(QFile::exists(folder + "k.key") && QFile::exists(folder + "k.cer"));
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(cvtest::binDir() + "/makesis-sisx", {"app.pkg", "app.sis"});
    EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAll().constData();
    return folder;
}

// The tool's exit code with its standard output into the file `out`; its
// standard error in *err.
int runInto(const QString &folder, const QString &tool, const QStringList &args, const QString &out, QString *err)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setStandardOutputFile(out);
    p.start(cvtest::binDir() + QLatin1Char('/') + tool, args);
    EXPECT_TRUE(p.waitForStarted());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// A run whose output cannot be written (a full disk, here /dev/full) has
// not told its caller what it did: each tool ends with 1 and says so on
// standard error, where a good run into a file ends with 0. They ended
// with 0 as if all had been said.
TEST(ToolFailures, AnOutputThatCannotBeWrittenFailsTheRun)
{
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const struct Case {
        const char *tool;
        QStringList args;
    } cases[] = {
        {"makesis-legacy", {"app.pkg", "out.sis"}},
        {"makesis-sisx", {"app.pkg", "out.sis"}},
        {"makesis-sisx", {"--help"}},
        {"signsis", {"-cd", "-o", "-s", "app.sis", "signed.sis", "k.cer", "k.key"}},
        {"signsis", {"-o", "app.sis"}},
        {"makekeys", {"-v", "-cert", "-len", "512", "-password", "pw", "-dname", "CN=Jo CO=EN", "n.key", "n.cer"}},
        {"bmconv", {"out.mbm", "/c24a.bmp"}},
    };
    int row = 0;
    for (const Case &c : cases) {
        const QString tool = QLatin1String(c.tool);
        SCOPED_TRACE((tool + QLatin1Char(' ') + c.args.join(QLatin1Char(' '))).toStdString());
        ++row;
        QString err;
        const QString good = toolInputs(cvtest::testDir() + QStringLiteral("/good %1/").arg(row));
        ASSERT_EQ(runInto(good, tool, c.args, good + "said.txt", &err), 0) << qPrintable(err);
        ASSERT_FALSE(cvtest::readFile(good + "said.txt").isEmpty()) << "the run has an output to lose";

        const QString full = toolInputs(cvtest::testDir() + QStringLiteral("/full %1/").arg(row));
        EXPECT_EQ(runInto(full, tool, c.args, "/dev/full", &err), 1);
        EXPECT_EQ(err.toStdString(), (tool.section(u'-', 0, 0) + ": cannot write the output: No space left on device\n").toStdString());
    }
}
