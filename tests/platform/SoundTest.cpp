/*
 * Checks that a sound is played by a program found on PATH, without holding up the caller, and
 * that nothing happens when the player or the sound file is missing. A shell script takes the
 * player's place and logs its process id and arguments, which is how the tests learn what was
 * started. PATH belongs to the whole process, so both tests keep the old value and put it back at
 * the end.
 */
#include "platform/Sound.h"

#include "Patience.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

namespace {

// A stand-in player on a PATH of its own: logs its pid and arguments, then
// keeps "playing" until it is stopped.
QString installFakePlayer(const QString &name)
{
    const QString bin = cvtest::testDir() + QStringLiteral("/fakebin");
    QDir().mkpath(bin);
    const QString log = cvtest::testDir() + QStringLiteral("/player.log");
    const QString script = bin + QLatin1Char('/') + name;
    // exec keeps the process id that $$ logged, so that id names the sleeping process itself.
    // sleep needs its full path because PATH will hold just the fake folder.
    cvtest::writeFile(script, QStringLiteral("#!/bin/sh\necho \"$$ $*\" >> '%1'\nexec /bin/sleep 30\n").arg(log).toUtf8());
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", bin.toUtf8());
    return log;
}

// Polls until the log has enough lines or patience runs out, then returns what is there, so
// callers must check the size.
QStringList waitForLines(const QString &log, int count)
{
    QElapsedTimer t;
    t.start();
    QStringList lines;
    while (t.elapsed() < cvtest::kPatienceMs) {
        lines = QString::fromUtf8(cvtest::readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() >= count)
            break;
        QThread::msleep(20);
    }
    return lines;
}

bool running(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    // The program name in brackets may itself hold brackets, so the state letter is taken after
    // the last one: "12 (sleep) S 1" gives S. A process that ended but was not yet waited for
    // shows Z and counts as stopped.
    return stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

TEST(Sound, PlaysInTheBackgroundAndANewSoundCutsOffTheLast)
{
    const QString oldPath = QString::fromUtf8(qgetenv("PATH"));
    const QString log = installFakePlayer(QStringLiteral("aplay"));
    const QString wav = cvtest::testDir() + QStringLiteral("/err.wav");
    ASSERT_TRUE(cvtest::writeFile(wav, "RIFF"));
    ASSERT_TRUE(sound::findPlayer().endsWith("/aplay"));

    ASSERT_TRUE(sound::PlayWave(wav));
    QStringList lines = waitForLines(log, 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" -q ") + wav)) << lines[0].toStdString();
    const qint64 first = lines[0].section(' ', 0, 0).toLongLong();
    EXPECT_TRUE(running(first));

    ASSERT_TRUE(sound::PlayWave(wav));
    lines = waitForLines(log, 2);
    ASSERT_EQ(lines.size(), 2);
    const qint64 second = lines[1].section(' ', 0, 0).toLongLong();
    QElapsedTimer t;
    t.start();
    // The end of the first player may take a moment to show, so poll before checking.
    while (running(first) && t.elapsed() < cvtest::kPatienceMs)
        QThread::msleep(20);
    EXPECT_FALSE(running(first));
    EXPECT_TRUE(running(second));
    ::kill(pid_t(second), SIGTERM);
    qputenv("PATH", oldPath.toUtf8());
}

TEST(Sound, SilentlyNothingWithoutAPlayerOrAFile)
{
    const QString oldPath = QString::fromUtf8(qgetenv("PATH"));
    const QString empty = cvtest::testDir() + QStringLiteral("/nobin");
    QDir().mkpath(empty);
    const QString wav = cvtest::testDir() + QStringLiteral("/click.wav");
    ASSERT_TRUE(cvtest::writeFile(wav, "RIFF"));
    qputenv("PATH", empty.toUtf8());
    EXPECT_EQ(sound::findPlayer(), QString());
    EXPECT_FALSE(sound::PlayWave(wav));

    const QString log = installFakePlayer(QStringLiteral("pw-play"));
    EXPECT_FALSE(sound::PlayWave(cvtest::testDir() + QStringLiteral("/missing.wav")));
    // Gives a player started by mistake time to write its log.
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(log));
    qputenv("PATH", oldPath.toUtf8());
}
