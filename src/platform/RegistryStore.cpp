#include "platform/RegistryStore.h"

#include "platform/Folders.h"
#include "platform/files/FileLooks.h"
#include "platform/files/FileWriter.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Entry
{
    QString path; // as first created
    std::optional<QString> value;
};

// Keyed by the case-folded path; sorted, so parents precede their children.
using Tree = std::map<QString, Entry>;

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == '%')
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString unescape(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size()) {
            bool ok = false;
            const int v = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(v));
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// The canonical form of a key path, or "" when it is not a valid one.
QString normalise(const QString &keyPath)
{
    QStringList names = keyPath.split(QLatin1Char('\\'));
    if (names.size() > 1 && names.last().isEmpty())
        names.removeLast();
    for (const QString &n : names)
        if (n.isEmpty())
            return QString();
    return names.join(QLatin1Char('\\'));
}

QString foldKey(const QString &normalised)
{
    return normalised.toCaseFolded();
}

Tree parse(const QByteArray &bytes)
{
    Tree tree;
    Entry *current = nullptr;
    const QString text = QString::fromUtf8(bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('['))) {
            // A damaged key line ends the key before it, so that the value
            // lines after it are not taken for that key's.
            current = nullptr;
            if (line.size() < 2 || !line.endsWith(QLatin1Char(']')))
                continue;
            const QString path = normalise(unescape(line.mid(1, line.size() - 2)));
            if (path.isEmpty())
                continue;
            Entry &e = tree[foldKey(path)];
            if (e.path.isEmpty())
                e.path = path;
            current = &e;
        } else if (current && line.startsWith(QLatin1String("@="))) {
            current->value = unescape(line.mid(2));
        }
    }
    return tree;
}

QByteArray serialise(const Tree &tree)
{
    QString out = QStringLiteral(
        "# Settings tree of the VelmoraTech programs. \"[key path]\" starts a key, \"@=\" gives its\n"
        "# unnamed value; %XX stands for \"%\" and control characters. Keep the file UTF-8.\n");
    for (const auto &[folded, e] : tree) {
        out += QLatin1Char('[') + escape(e.path) + QStringLiteral("]\n");
        if (e.value)
            out += QStringLiteral("@=") + escape(*e.value) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

bool exists(const Tree &tree, const QString &folded)
{
    auto it = tree.lower_bound(folded);
    if (it == tree.end())
        return false;
    if (it->first == folded)
        return true;
    // A stored descendant implies the key.
    return it->first.startsWith(folded + QLatin1Char('\\'));
}

// A store larger than this is no store of ours: read as unreadable.
constexpr qint64 kMaxStoreBytes = 64 * 1024 * 1024;

// What stands in the store's place when it is not a regular file.
QString notAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

// The store's bytes: empty when there is no store yet, nullopt when a store
// is there but cannot be read (no permission, a folder, a FIFO or a device
// in its place, a read error), so that a change never replaces settings it
// could not see; *why then says which. Only a regular file is read, and no
// more than its size.
std::optional<QByteArray> readStore(const QString &file, QString *why = nullptr)
{
    const auto unreadable = [why](const QString &reason) -> std::optional<QByteArray> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const QByteArray name = QFile::encodeName(file);
    // O_NONBLOCK: a FIFO in the store's place would hold the open (and the
    // start) until some writer came.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return QByteArray();
        // A socket cannot be opened at all: say what it is rather than ENXIO.
        struct stat st;
        if (fileid::lookAt(AT_FDCWD, name.constData(), st, true) == 0 && !S_ISREG(st.st_mode))
            return unreadable(notAFile(st.st_mode));
        return unreadable(QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat st;
    if (const int error = fileid::lookAt(fd, "", st)) {
        ::close(fd);
        return unreadable(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxStoreBytes) {
        ::close(fd);
        if (!S_ISREG(st.st_mode))
            return unreadable(notAFile(st.st_mode));
        return unreadable(QStringLiteral("it is larger than %1 MiB").arg(kMaxStoreBytes / (1024 * 1024)));
    }
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < st.st_size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(st.st_size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return unreadable(QString::fromLocal8Bit(std::strerror(error)));
        }
        if (n == 0)
            break; // shortened meanwhile: what is there
        got += n;
    }
    ::close(fd);
    bytes.truncate(qsizetype(got));
    return bytes;
}

// For reading: a store that cannot be read serves no values.
QByteArray readAll(const QString &file)
{
    return readStore(file).value_or(QByteArray());
}

// Holds an exclusive lock on "<file>.lock" for its lifetime.
class FileLock
{
public:
    explicit FileLock(const QString &file)
    {
        const QByteArray name = QFile::encodeName(file + QStringLiteral(".lock"));
        // Never through a link: a link at the name is replaced by the lock.
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0 && errno == ELOOP && ::unlink(name.constData()) == 0)
            m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0) {
            int rc;
            do {
                rc = ::flock(m_fd, LOCK_EX);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Runs one change under the lock: change(tree) returns whether the change
// applies (and whether it modified anything through *dirty).
template <typename Change>
bool modify(const QString &file, Change change, QString *why = nullptr)
{
    const auto failed = [&](const QString &reason) {
        if (why)
            *why = QStringLiteral("Cannot write %1: %2").arg(file, reason);
        return false;
    };
    if (!folders::ensureFolder(QFileInfo(file).absolutePath(), 0700))
        return failed(QStringLiteral("its folder cannot be made"));
    FileLock lock(file);
    if (!lock.locked())
        return failed(QStringLiteral("its lock file %1.lock cannot be made").arg(file));
    const std::optional<QByteArray> bytes = readStore(file);
    if (!bytes)
        return false;
    Tree tree = parse(*bytes);
    bool dirty = false;
    if (!change(tree, dirty))
        return false;
    if (!dirty)
        return true;
    // A failed write (a full disk) keeps the whole old store.
    const fileid::WriteResult written = fileid::replaceFile(file, serialise(tree));
    if (!written && why)
        *why = written.message();
    return written.ok;
}

// Sets a key's unnamed value; a missing key is created only when `create`
// is set, otherwise the call fails.
bool storeValue(const QString &file, const QString &keyPath, const QString &value, bool create, QString *why)
{
    const QString path = normalise(keyPath);
    if (path.isEmpty())
        return false;
    const QString folded = foldKey(path);
    return modify(file, [&](Tree &tree, bool &dirty) {
        if (!create && !exists(tree, folded))
            return false;
        Entry &e = tree[folded];
        if (e.path.isEmpty())
            e.path = path; // new, or the key existed only through its sub-keys
        if (e.value != value) {
            e.value = value;
            dirty = true;
        }
        return true;
    }, why);
}

} // namespace

RegistryStore::RegistryStore(const QString &filePath)
    : m_file(filePath)
{
}

RegistryStore RegistryStore::currentUser()
{
    return RegistryStore(folders::configHome() + QStringLiteral("/VelmoraTech/registry.txt"));
}

RegistryStore RegistryStore::perApplication()
{
    return RegistryStore(folders::configHome() + QStringLiteral("/VelmoraTech/appsettings.txt"));
}

QString RegistryStore::whyUnreadable() const
{
    QString why;
    readStore(m_file, &why);
    return why;
}

QString RegistryStore::whyNoFolder() const
{
    return folders::whyCannotMake(QFileInfo(m_file).absolutePath());
}

QString RegistryStore::whyUnwritable() const
{
    if (const QString why = whyNoFolder(); !why.isEmpty())
        return QStringLiteral("its folder %1 cannot be made: %2").arg(QFileInfo(m_file).absolutePath(), why);
    const auto reason = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    // As the user, not as whoever the program may run as.
    const auto writable = [](const QByteArray &path, int mode) {
        return ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0 || errno == ENOENT;
    };
    const QByteArray file = QFile::encodeName(m_file);
    // The writer keeps a file it may not write as it is.
    if (!writable(file, W_OK))
        return reason();
    const QByteArray lock = QFile::encodeName(m_file + QStringLiteral(".lock"));
    struct stat st{};
    if (const int looked = fileid::lookAt(AT_FDCWD, lock.constData(), st); looked && !fileid::nothingThere(looked))
        return QStringLiteral("its lock file %1.lock cannot be looked at: %2")
            .arg(m_file, QString::fromLocal8Bit(std::strerror(looked)));
    else if (!looked && S_ISDIR(st.st_mode))
        return QStringLiteral("its lock file %1.lock is a folder").arg(m_file);
    if (!writable(lock, R_OK | W_OK))
        return QStringLiteral("its lock file %1.lock cannot be opened: %2").arg(m_file, reason());
    // Every change is a new file renamed into the folder.
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!writable(QFile::encodeName(folder), W_OK | X_OK))
        return QStringLiteral("its folder %1 takes no new file: %2").arg(folder, reason());
    return {};
}

QString RegistryStore::startNotice(const QString &programName) const
{
    QString notice;
    // A folder that cannot be made first: no file is there whose reading
    // could fail ("Not a directory" of a file that does not exist).
    if (const QString why = whyNoFolder(); !why.isEmpty())
        notice = QStringLiteral("The settings folder %1 cannot be made: %2.\r\n"
                                "%3 runs on its default settings; settings changed now are not kept.")
                     .arg(QFileInfo(m_file).absolutePath(), why, programName);
    else if (const QString why = whyUnreadable(); !why.isEmpty())
        notice = QStringLiteral("The settings file %1 cannot be used: %2.\r\n"
                                "%3 runs on its default settings and leaves the file as it is; "
                                "settings changed now are not kept.")
                     .arg(m_file, why, programName);
    else if (const QString why = whyUnwritable(); !why.isEmpty())
        notice = QStringLiteral("The settings file %1 cannot be written: %2.\r\n"
                                "%3 runs on the settings it holds; settings changed now are not kept.")
                     .arg(m_file, why, programName);
    if (notice.isEmpty())
        return notice;
    // What else of the user's folders cannot be made, mostly for the same
    // reason (a home that takes nothing): said in this one box, so that the
    // tools written at the start do not say it again.
    for (const folders::UnmadeFolder &u : folders::unmadeProgramFolders())
        notice += QStringLiteral("\r\nThe folder %1, for %2's tools and work files, cannot be made either: %3; "
                                 "what needs them fails.")
                      .arg(u.folder, programName, u.why);
    return notice;
}

bool RegistryStore::keyExists(const QString &keyPath) const
{
    const QString path = normalise(keyPath);
    return !path.isEmpty() && exists(parse(readAll(m_file)), foldKey(path));
}

bool RegistryStore::createKey(const QString &keyPath)
{
    const QString path = normalise(keyPath);
    if (path.isEmpty())
        return false;
    const QString folded = foldKey(path);
    // Most keys exist already: look without the lock first.
    if (exists(parse(readAll(m_file)), folded))
        return true;
    return modify(m_file, [&](Tree &tree, bool &dirty) {
        if (!exists(tree, folded)) {
            tree[folded] = Entry{path, std::nullopt};
            dirty = true;
        }
        return true;
    });
}

std::optional<QString> RegistryStore::queryValue(const QString &keyPath) const
{
    const QString path = normalise(keyPath);
    if (path.isEmpty())
        return std::nullopt;
    const Tree tree = parse(readAll(m_file));
    auto it = tree.find(foldKey(path));
    if (it == tree.end())
        return std::nullopt;
    return it->second.value;
}

RegistryStore::Snapshot RegistryStore::snapshot() const
{
    Snapshot snap;
    const Tree tree = parse(readAll(m_file));
    for (const auto &[folded, entry] : tree) {
        snap.m_keys.insert(folded, entry.value);
        // A key that exists only through its sub-keys exists too.
        for (QString parent = folded; parent.contains(QLatin1Char('\\'));) {
            parent.truncate(parent.lastIndexOf(QLatin1Char('\\')));
            if (snap.m_keys.contains(parent))
                break;
            snap.m_keys.insert(parent, std::nullopt);
        }
    }
    return snap;
}

std::optional<QString> RegistryStore::Snapshot::queryValue(const QString &keyPath) const
{
    const QString path = normalise(keyPath);
    if (path.isEmpty())
        return std::nullopt;
    return m_keys.value(foldKey(path), std::nullopt);
}

bool RegistryStore::Snapshot::keyExists(const QString &keyPath) const
{
    const QString path = normalise(keyPath);
    return !path.isEmpty() && m_keys.contains(foldKey(path));
}

bool RegistryStore::setValue(const QString &keyPath, const QString &value, QString *why)
{
    return storeValue(m_file, keyPath, value, false, why);
}

bool RegistryStore::createAndSetValue(const QString &keyPath, const QString &value, QString *why)
{
    return storeValue(m_file, keyPath, value, true, why);
}

namespace AppSettings {

namespace {
QString keyPath(const QString &app, const QString &section, const QString &key)
{
    return app + QLatin1Char('\\') + section + QLatin1Char('\\') + key;
}
} // namespace

QString GetSetting(const QString &app, const QString &section, const QString &key, const QString &defaultValue)
{
    return RegistryStore::perApplication().queryValue(keyPath(app, section, key)).value_or(defaultValue);
}

bool SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value)
{
    return RegistryStore::perApplication().createAndSetValue(keyPath(app, section, key), value);
}

} // namespace AppSettings
