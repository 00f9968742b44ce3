#pragma once
// What a test puts in the settings file's place so that it cannot be used
// (a FIFO, a folder, a link to /dev/zero), the reason the program gives
// for each, and whether the thing is still there as it was put.
//
//   for (const cvtest::UnusableStore &u : cvtest::unusableStores()) {
//       ASSERT_TRUE(u.put(store));
//       ... "cannot be used: " + u.why ...
//       EXPECT_TRUE(u.stillThere(store));
//       cvtest::UnusableStore::takeAway(store);
//   }

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace cvtest {

struct UnusableStore
{
    const char *name;
    QString why;
    mode_t kind; // as lstat() sees it

    bool put(const QString &store) const
    {
        QDir().mkpath(QFileInfo(store).path());
        switch (kind) {
        case S_IFIFO: return ::mkfifo(QFile::encodeName(store).constData(), 0600) == 0;
        case S_IFDIR: return QDir().mkpath(store);
        case S_IFLNK: return QFile::link(QStringLiteral("/dev/zero"), store);
        }
        return false;
    }
    bool stillThere(const QString &store) const
    {
        struct stat st;
        return ::lstat(QFile::encodeName(store).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
    }
    static void takeAway(const QString &store)
    {
        if (QFileInfo(store).isDir() && !QFileInfo(store).isSymLink())
            QDir(store).removeRecursively();
        else
            QFile::remove(store);
    }
};

inline QList<UnusableStore> unusableStores()
{
    return {
        {"a FIFO", QStringLiteral("it is a FIFO, not a file"), S_IFIFO},
        {"a folder", QStringLiteral("it is a folder, not a file"), S_IFDIR},
        {"a link to /dev/zero", QStringLiteral("it is a device, not a file"), S_IFLNK},
    };
}

} // namespace cvtest
