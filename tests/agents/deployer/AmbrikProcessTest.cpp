// Ambrik as a real program: started the way Corvane starts it.
#include "agents/deployer/Payloads.h"

#include "platform/RegistryStore.h"
#include "Patience.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

QString ambrik()
{
    return cvtest::binDir() + QStringLiteral("/Ambrik");
}

struct Result
{
    bool finished;
    int exitCode;
    QString err;
    qint64 ms;
};

Result run(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(ambrik(), args);
    const bool finished = p.waitForFinished(cvtest::kPatienceMs);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    return {finished, p.exitCode(), QString::fromUtf8(p.readAllStandardError()), t.elapsed()};
}

} // namespace

TEST(AmbrikProgram, UnrecognisedCommandNeverBlocksWithoutADisplay)
{
    ASSERT_TRUE(QFileInfo(ambrik()).isExecutable()) << ambrik().toStdString();
    // As the test harness starts it, and with nothing but the missing display
    // telling it that no one can answer.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    bare.remove("CORVANE_NONINTERACTIVE");
    bare.remove("QT_QPA_PLATFORM");
    bare.remove("DISPLAY");
    bare.remove("WAYLAND_DISPLAY");
    for (const QProcessEnvironment &env : {QProcessEnvironment::systemEnvironment(), bare}) {
        for (const QStringList &args : {QStringList{"foo"}, QStringList{}, QStringList{"init", "now"}}) {
            const Result r = run(args, env);
            EXPECT_TRUE(r.finished) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Unrecognised command"))) << r.err.toStdString();
        }
    }
}

TEST(AmbrikProgram, InitWritesThePayloadsAndTwoRunsAtOnceAgree)
{
    QProcess a, b;
    a.start(ambrik(), {"init"});
    b.start(ambrik(), {"INIT"});
    ASSERT_TRUE(a.waitForFinished(cvtest::kPatienceMs));
    ASSERT_TRUE(b.waitForFinished(cvtest::kPatienceMs));
    // Either run may meet the other at the folder's lock and say that it
    // waits (under the sanitizers they often do): that line alone, never
    // any other word.
    for (QProcess *p : {&a, &b}) {
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        const QByteArray err = p->readAllStandardError();
        EXPECT_EQ(cvtest::withoutLockWaits(err, "Ambrik"), "") << err.toStdString();
    }
    const QString windows = cvtest::testDir() + "/data/VelmoraTech/";
    const QString tool = windows + "Corvane/bin/";
    for (const auto &[path, type] : {std::pair{tool + "err.wav", "ERRWAV"}, {tool + "click.wav", "CLICKWAV"},
                                      {windows + "sisx.ico", "SISXICO"}, {windows + "cpf.ico", "CPFICO"}})
        EXPECT_EQ(cvtest::readFile(path), payloads::load(type).value_or("?")) << path.toStdString();
    EXPECT_EQ(AppSettings::GetSetting("Corvane", "dir", "folder"), windows + "Corvane/");
    EXPECT_TRUE(QFileInfo(cvtest::testDir() + "/cache/VelmoraTech/tmp/Corvane").isDir());
}
