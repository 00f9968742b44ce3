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

#include <linux/capability.h>
#include <sys/prctl.h>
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

// The settings store's folder taken away and the folder above it made
// read-only, so that the store's folder cannot be made (a configuration
// folder of root's, mode 0755, with no folder of ours in it). Undone when
// this goes. A child process meets it only with cannotOverride() in its
// modifier, also when the test runs as root.
class UnmakeableFolder
{
public:
    explicit UnmakeableFolder(const QString &store)
        : m_folder(QFileInfo(store).absolutePath()), m_above(QFileInfo(m_folder).absolutePath())
    {
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_above);
        m_made = !QFileInfo::exists(m_folder)
                 && QFile::setPermissions(m_above, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                       | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                       | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    ~UnmakeableFolder()
    {
        QFile::setPermissions(m_above, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    UnmakeableFolder(const UnmakeableFolder &) = delete;
    UnmakeableFolder &operator=(const UnmakeableFolder &) = delete;

    bool made() const { return m_made; }
    QString folder() const { return m_folder; }
    bool folderExists() const { return QFileInfo::exists(m_folder); }

    // In a child's modifier (before its exec): root's powers over file
    // modes are gone for the program, as for a user without them.
    static void cannotOverride()
    {
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }

private:
    QString m_folder;
    QString m_above;
    bool m_made = false;
};

} // namespace cvtest
