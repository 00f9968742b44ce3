/*
 * These helpers locate fixtures and built programs, read and write test files, and give a running
 * test its own folders. The listener that installIsolation registers creates a temporary root when
 * a test starts, points the environment and the working folder into it, and deletes it when the
 * test ends. The shared state is g_testRoot: the listener sets and clears it, and testDir reads
 * it.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

namespace cvtest {

namespace {
std::unique_ptr<QTemporaryDir> g_testRoot;

QString sourceDir()
{
    QByteArray env = qgetenv("CV_SOURCE_DIR");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    return QStringLiteral(CV_SOURCE_DIR_DEFAULT);
}
} // namespace

QString fixturesDir()
{
    QDir dir(sourceDir() + QStringLiteral("/../shared/fixtures"));
    if (!dir.exists())
        return {};
    return dir.canonicalPath();
}

QString fixture(const QString &relative)
{
    QString root = fixturesDir();
    // Without a fixture root the result stays empty, since joining would give a path from the
    // filesystem root. Whether the file itself exists is not checked.
    return root.isEmpty() ? QString() : root + QLatin1Char('/') + relative;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray withoutLockWaits(const QByteArray &said, const QByteArray &program)
{
    const QByteArray wait = program + ": waiting for another program writing in ";
    QByteArray kept;
    for (const QByteArray &line : said.split('\n'))
        if (!line.startsWith(wait))
            kept += line + '\n';
    // split yields one piece more than there are newlines, so the loop adds one newline too many:
    // "a\nb\n" becomes "a\nb\n\n" until this chop.
    kept.chop(1);
    return kept;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

bool rewriteKeepingTime(const QString &path, const QByteArray &bytes)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat before {};
    // The times are taken before the write changes them, and a missing file ends here with nothing
    // created. writeFile has closed the file by the time it returns, so no late flush can move the
    // time again after utimensat.
    if (::stat(p.constData(), &before) != 0 || !writeFile(path, bytes))
        return false;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, p.constData(), times, 0) == 0;
}

QString binDir()
{
    QByteArray env = qgetenv("CV_BIN_DIR");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    return QStringLiteral(CV_BIN_DIR_DEFAULT);
}

QString testDir()
{
    // Outside a running test there is no root, so the general temporary folder serves instead.
    return g_testRoot ? g_testRoot->path() : QDir::tempPath();
}

int filesBelow(const QString &root)
{
    int n = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// Every test gets fresh HOME, XDG and TMPDIR folders, so that settings,
// work folders and window directories never leak from one test to the next.
class IsolationListener : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        g_testRoot = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/cvt-XXXXXX"));
        const QString root = g_testRoot->path();
        const char *vars[][2] = {{"HOME", "home"},          {"XDG_CONFIG_HOME", "config"},
                                 {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
                                 {"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", "tmp"}};
        for (auto &v : vars) {
            QString p = root + QLatin1Char('/') + QLatin1String(v[1]);
            QDir().mkpath(p);
            QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv(v[0], p.toUtf8());
        }
        qputenv("CORVANE_NONINTERACTIVE", "1");
        // Work that falls back to the working folder (undo snapshots of a
        // window whose tool folder a test left empty) stays in the test's
        // own folder too, not in a build folder tests share under ctest -j.
        m_startFolder = QDir::currentPath();
        QDir::setCurrent(root);
    }
    // The working folder is left before it is deleted, and the path is copied first because reset
    // destroys the object holding it.
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QDir::setCurrent(m_startFolder);
        if (g_testRoot) {
            const QString path = g_testRoot->path();
            g_testRoot.reset(); // removes the folder
            QDir(path).removeRecursively();
        }
    }

private:
    QString m_startFolder;
};

// Call this before RUN_ALL_TESTS; googletest takes ownership of the listener and deletes it.
void installIsolation()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new IsolationListener);
}

QByteArray tinyBmp()
{
    QByteArray b("BM");
    auto le = [&](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    // 58 bytes in all: a 14-byte file header, a 40-byte info header and 4 bytes of pixels, which
    // therefore begin at 54.
    le(58, 4), le(0, 4), le(54, 4);
    le(40, 4), le(1, 4), le(1, 4), le(1, 2), le(24, 2), le(0, 4), le(4, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
    // One pixel takes 3 bytes, padded to 4 because BMP rows are multiples of four. The explicit
    // length keeps the final zero byte.
    b.append("\x10\x20\x30\x00", 4);
    return b;
}

} // namespace cvtest
