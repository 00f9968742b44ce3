#include "platform/windowdir/WindowDirectory.h"

#include "platform/Folders.h"

#include "platform/files/FileWriter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace windowdir {

namespace {

constexpr int kEntryVersion = 1;
// A request larger than this is dropped (a command box text is one path).
constexpr qint64 kMaxRequest = 16 * 1024 * 1024;
// A text is taken only this long before the sender's limit at the latest
// (a fifth of a short limit), so that the answer still reaches a sender that
// is about to give up.
constexpr int kAnswerMarginMs = 500;
// An entry larger than this is no entry our writer made: read as none.
constexpr qint64 kMaxEntry = 4 * 1024 * 1024;
// Connections the listening socket holds before they are taken.
constexpr int kListenBacklog = 256;
// An answer line to an offer larger than this is no answer of ours.
constexpr qint64 kMaxAnswer = 64 * 1024;

WindowDirectory *g_instance = nullptr;
bool g_ownInstance = false;

QString entryPath(const QString &root, const QString &id) { return root + QLatin1Char('/') + id + QStringLiteral(".entry"); }
QString lockPath(const QString &root, const QString &id) { return root + QLatin1Char('/') + id + QStringLiteral(".lock"); }


// A folder that is this user's alone as it stands: a folder, not a link to
// one, owned by the user, and closed to everyone else. Nothing is changed:
// a folder that was ever open to others may hold what they planted there.
bool isUsersOwnDir(const QString &path)
{
    struct stat st;
    const QByteArray p = QFile::encodeName(path);
    return ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
           && (st.st_mode & 077) == 0;
}

// A base folder made here when missing, then used only when it is the
// user's own (another user may have made it first under a name anyone can
// guess).
bool usableBase(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isUsersOwnDir(path);
}

QString sanitize(const QString &text)
{
    QString out;
    for (QChar c : text) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-');
        out += ok ? c : QLatin1Char('_');
    }
    if (out.size() > 40) {
        const QByteArray h = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
        out = out.left(16) + QLatin1Char('-') + QString::fromLatin1(h);
    }
    return out;
}

// The graphical session this process belongs to: a copy in another login
// (another display) never shares the folder.
QString displayKey()
{
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return QStringLiteral("wayland-") + sanitize(wayland);
    QString x = qEnvironmentVariable("DISPLAY");
    if (!x.isEmpty()) {
        // ":0" and ":0.0" are the same display.
        const int colon = x.lastIndexOf(QLatin1Char(':'));
        const int dot = x.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
        if (colon >= 0 && dot > colon)
            x.truncate(dot);
        return QStringLiteral("x11-") + sanitize(x);
    }
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    if (!session.isEmpty())
        return QStringLiteral("session-") + sanitize(session);
    return QStringLiteral("nodisplay");
}

QString uidText() { return QString::number(::getuid()); }

// An entry file as its owner wrote it; another program may have put
// anything there, so the read is bounded and anything else is no object.
QJsonObject readEntryFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxEntry)
        return {};
    // As much as the file holds (and a byte to see it grew), never the
    // bound itself: a read of the bound takes its megabytes at once, which
    // a start under a tight memory limit may not have.
    const QByteArray bytes = f.read(f.size() + 1);
    if (bytes.size() > kMaxEntry)
        return {};
    return QJsonDocument::fromJson(bytes).object();
}

// Whether a lock file that would not open is no owner's lock: missing, or
// a link in its place (an owner makes a plain file). Any other failure (no
// descriptor left, say) tells nothing: its owner may be alive and holding it.
bool lockIsGone(int openErrno)
{
    return openErrno == ENOENT || openErrno == ELOOP;
}

bool fitsSocketPath(const QString &path)
{
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

QString roleName(WindowRole r)
{
    switch (r) {
    case WindowRole::Main: return QStringLiteral("main");
    case WindowRole::Application: return QStringLiteral("application");
    case WindowRole::Other: break;
    }
    return QStringLiteral("other");
}

WindowRole roleFromName(const QString &s)
{
    if (s == QLatin1String("main"))
        return WindowRole::Main;
    if (s == QLatin1String("application"))
        return WindowRole::Application;
    return WindowRole::Other;
}

WindowInfo infoFromJson(const QJsonObject &o, const QString &id, qint64 pid, const QString &program)
{
    WindowInfo w;
    w.handle = WindowHandle{id, quint32(o.value(QStringLiteral("n")).toInteger())};
    w.className = o.value(QStringLiteral("class")).toString();
    w.text = o.value(QStringLiteral("text")).toString();
    w.visible = o.value(QStringLiteral("visible")).toBool();
    w.role = roleFromName(o.value(QStringLiteral("role")).toString());
    w.pid = pid;
    w.program = program;
    const QJsonArray kids = o.value(QStringLiteral("children")).toArray();
    for (const QJsonValue &k : kids)
        w.children.append(infoFromJson(k.toObject(), id, pid, program));
    return w;
}

const WindowInfo *findIn(const QList<WindowInfo> &list, quint32 number)
{
    for (const WindowInfo &w : list) {
        if (w.handle.number == number)
            return &w;
        if (const WindowInfo *hit = findIn(w.children, number))
            return hit;
    }
    return nullptr;
}

// The sibling list holding a window, or null.
const QList<WindowInfo> *siblingsOf(const QList<WindowInfo> &list, quint32 number)
{
    for (const WindowInfo &w : list)
        if (w.handle.number == number)
            return &list;
    for (const WindowInfo &w : list)
        if (const QList<WindowInfo> *hit = siblingsOf(w.children, number))
            return hit;
    return nullptr;
}

} // namespace

QString WindowHandle::toString() const
{
    return isNull() ? QString() : instance + QLatin1Char(':') + QString::number(number);
}

WindowHandle WindowHandle::fromString(const QString &text)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    bool ok = false;
    const quint32 n = text.mid(colon + 1).toUInt(&ok);
    return ok ? WindowHandle{text.left(colon), n} : WindowHandle{};
}

QString WindowDirectory::defaultRoot()
{
    // The session's runtime folder, else a folder of the temp folder, else
    // one in the user's cache folder; each only when it is the user's own.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || !isUsersOwnDir(base)) {
        base = QDir::tempPath() + QStringLiteral("/velmoratech-") + uidText();
        if (!usableBase(base)) {
            const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
            base = cache + QStringLiteral("/velmoratech-runtime");
            if (cache.isEmpty() || !QDir::isAbsolutePath(cache) || !QDir().mkpath(cache) || !usableBase(base))
                return {};
        }
    }
    const QString root = base + QStringLiteral("/velmoratech-windows-") + displayKey();
    return folders::ensurePrivateFolder(root) ? root : QString();
}

WindowDirectory *WindowDirectory::instance()
{
    if (!g_instance) {
        const QString program = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
        g_instance = new WindowDirectory(defaultRoot(), program);
        g_ownInstance = true;
        // Withdraw the entry while the application still exists.
        qAddPostRoutine([] {
            if (g_ownInstance) {
                delete g_instance;
                g_instance = nullptr;
                g_ownInstance = false;
            }
        });
    }
    return g_instance;
}

void WindowDirectory::setInstance(WindowDirectory *directory)
{
    if (g_ownInstance)
        delete g_instance;
    g_ownInstance = false;
    g_instance = directory;
}

WindowDirectory::WindowDirectory(const QString &root, const QString &program, QObject *parent)
    : QObject(parent), m_root(root), m_program(program)
{
    m_id = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
           + QString::number(QRandomGenerator::system()->generate64(), 16);
}

WindowDirectory::~WindowDirectory()
{
    if (m_server) {
        m_server->close();
        delete m_server;
    }
    if (m_lockFd >= 0) {
        // Entry first, lock last: an entry never outlives its lock unnoticed.
        QFile::remove(entryPath(m_root, m_id));
        if (!m_socketPath.isEmpty())
            QFile::remove(m_socketPath);
        dropSocketFolder();
        QFile::remove(lockPath(m_root, m_id));
        ::close(m_lockFd);
    }
    // The claims last: their next holder finds this program's entry gone.
    for (const auto &[name, fd] : m_claims)
        ::close(fd);
    if (g_instance == this) {
        g_instance = nullptr;
        g_ownInstance = false;
    }
}

bool WindowDirectory::claim(const QString &name)
{
    if (m_claims.count(name))
        return true;
    if (m_root.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || !folders::ensurePrivateFolder(m_root))
        return false;
    // Close-on-exec: a program we start must not hold our claim. The file
    // stays when its holder ends (a removal would race with the next
    // holder's open); the lock alone says who holds it.
    const QByteArray path = QFile::encodeName(m_root + QLatin1Char('/') + sanitize(name) + QStringLiteral(".claim"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_claims.emplace(name, fd);
    return true;
}

void WindowDirectory::dropSocketFolder()
{
    if (!m_socketFolder.isEmpty())
        ::rmdir(QFile::encodeName(m_socketFolder).constData());
    m_socketFolder.clear();
}

bool WindowDirectory::ensureOpen()
{
    if (m_lockFd >= 0)
        return true;
    if (m_openFailed || m_root.isEmpty() || !folders::ensurePrivateFolder(m_root)) {
        m_openFailed = true;
        return false;
    }
    // Close-on-exec: a program we start must not keep our lock alive.
    const QByteArray lp = QFile::encodeName(lockPath(m_root, m_id));
    const int fd = ::open(lp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        m_openFailed = true;
        return false;
    }
    m_lockFd = fd;
    m_started = QDateTime::currentMSecsSinceEpoch();
    m_dirty = true;

    // The socket lives beside the entry unless that path is too long for a
    // socket address; then in a short folder of its own, of a name nobody
    // can know (or make) beforehand, checked as the root is.
    const QString name = m_id + QStringLiteral(".sock");
    if (fitsSocketPath(m_root + QLatin1Char('/') + name))
        m_socketPath = m_root + QLatin1Char('/') + name;
    for (const QString &base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        if (!m_socketPath.isEmpty())
            break;
        QByteArray folder = QFile::encodeName(base + QStringLiteral("/cvw-XXXXXX"));
        if (!fitsSocketPath(QFile::decodeName(folder) + QLatin1Char('/') + name) || !::mkdtemp(folder.data()))
            continue;
        if (!isUsersOwnDir(QFile::decodeName(folder))) {
            ::rmdir(folder.constData());
            continue;
        }
        m_socketFolder = QFile::decodeName(folder);
        m_socketPath = m_socketFolder + QLatin1Char('/') + name;
    }
    if (!m_socketPath.isEmpty()) {
        QLocalServer::removeServer(m_socketPath);
        m_server = new QLocalServer;
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        // Many starts at once each connect while this program may be busy
        // for a moment: room for them all in the listening queue, where
        // each is connected at once and waits to be taken.
        m_server->setListenBacklogSize(kListenBacklog);
        connect(m_server, &QLocalServer::newConnection, this, &WindowDirectory::onNewConnection);
        if (!m_server->listen(m_socketPath)) {
            delete m_server;
            m_server = nullptr;
            m_socketPath.clear();
            dropSocketFolder();
        }
    }
    writeEntry();
    return true;
}

WindowHandle WindowDirectory::publish(const WindowHandle &parent, WindowRole role, const QString &className,
                                      const QString &text, bool visible, WindowEndpoint *endpoint)
{
    if (!ensureOpen())
        return {};
    quint32 parentNumber = 0;
    if (!parent.isNull()) {
        if (parent.instance != m_id || !m_windows.count(parent.number))
            return {};
        parentNumber = parent.number;
    }
    const quint32 n = m_next++;
    Local w;
    w.parent = parentNumber;
    w.role = parentNumber ? WindowRole::Other : role;
    w.className = className;
    w.text = text;
    w.visible = visible;
    w.endpoint = endpoint;
    m_windows.emplace(n, w);
    m_dirty = true;
    writeEntry();
    return WindowHandle{m_id, n};
}

void WindowDirectory::update(const WindowHandle &window, const QString &className, const QString &text, bool visible)
{
    if (window.instance != m_id)
        return;
    auto it = m_windows.find(window.number);
    if (it == m_windows.end())
        return;
    Local &w = it->second;
    if (w.className == className && w.text == text && w.visible == visible)
        return;
    w.className = className;
    w.text = text;
    w.visible = visible;
    m_dirty = true;
    writeEntry();
}

void WindowDirectory::setWindowText(const WindowHandle &window, const QString &text)
{
    if (window.instance != m_id)
        return;
    auto it = m_windows.find(window.number);
    if (it != m_windows.end())
        update(window, it->second.className, text, it->second.visible);
}

void WindowDirectory::withdraw(const WindowHandle &window)
{
    if (window.instance != m_id || !m_windows.count(window.number))
        return;
    QList<quint32> doomed{window.number};
    for (qsizetype i = 0; i < doomed.size(); ++i)
        for (const auto &[n, w] : m_windows)
            if (w.parent == doomed[i])
                doomed.append(n);
    for (quint32 n : doomed)
        m_windows.erase(n);
    m_dirty = true;
    writeEntry();
}

void WindowDirectory::setEnding(bool ending)
{
    if (m_ending == ending)
        return;
    m_ending = ending;
    m_dirty = true;
    writeEntry();
    if (!ending)
        return;
    // A held offer not yet begun would be dropped with this program: its
    // sender is told to wait for the end (or for this program to go on
    // after all) and takes it back. One being dealt with gets its answer,
    // or sees the connection close when this program is gone.
    for (const std::weak_ptr<Offer> &weak : m_offers) {
        const std::shared_ptr<Offer> offer = weak.lock();
        if (!offer || !offer->isOpen() || offer->m_state == Offer::State::Begun)
            continue;
        offer->handBack();
    }
}

void Offer::handBack()
{
    QJsonObject reply;
    reply.insert(QStringLiteral("ok"), false);
    reply.insert(QStringLiteral("ending"), true);
    answer(reply);
    m_handedBack = true;
}

void WindowDirectory::setOfferHandler(const WindowHandle &window, OfferHandler handler)
{
    if (window.instance != m_id)
        return;
    auto it = m_windows.find(window.number);
    if (it != m_windows.end())
        it->second.offerHandler = std::move(handler);
}

bool Offer::isOpen() const
{
    return m_state != State::Answered && m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void Offer::answer(const QJsonObject &reply)
{
    if (m_state == State::Answered)
        return;
    m_state = State::Answered;
    if (!m_socket)
        return;
    QLocalSocket *socket = m_socket;
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
        socket->disconnectFromServer();
    }
}

void Offer::stillWaiting()
{
    if (m_state != State::Queued && m_state != State::Begun)
        return;
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        m_socket->write(QByteArrayLiteral("{\"waiting\":true}\n"));
        m_socket->flush();
    }
}

bool Offer::queue()
{
    if (m_state != State::Offered || !isOpen())
        return false;
    // Taken only while the sender will still hear of it: a sender that has
    // given up has said the file was not handed over.
    if (m_until > 0 && QDateTime::currentMSecsSinceEpoch() > m_until) {
        QJsonObject reply;
        reply.insert(QStringLiteral("ok"), false);
        answer(reply);
        return false;
    }
    m_state = State::Queued;
    m_socket->write(QByteArrayLiteral("{\"queued\":true}\n"));
    m_socket->flush();
    return true;
}

void Offer::done()
{
    QJsonObject reply;
    reply.insert(QStringLiteral("ok"), true);
    answer(reply);
}

void Offer::refuse(const QString &why)
{
    QJsonObject reply;
    reply.insert(QStringLiteral("ok"), false);
    reply.insert(QStringLiteral("why"), why);
    answer(reply);
}

void Offer::cancel()
{
    QJsonObject reply;
    reply.insert(QStringLiteral("ok"), false);
    reply.insert(QStringLiteral("cancelled"), true);
    answer(reply);
}

void WindowDirectory::tellStillWaiting()
{
    std::erase_if(m_offers, [](const std::weak_ptr<Offer> &w) {
        const auto held = w.lock();
        return !held || !held->isOpen();
    });
    for (const std::weak_ptr<Offer> &weak : m_offers)
        if (const std::shared_ptr<Offer> offer = weak.lock())
            offer->stillWaiting();
    if (m_offers.empty() && m_stillWaiting)
        m_stillWaiting->stop();
}

int WindowDirectory::activationCount(const WindowHandle &window) const
{
    if (window.instance != m_id)
        return 0;
    auto it = m_windows.find(window.number);
    return it == m_windows.end() ? 0 : it->second.activations;
}

WindowDirectory::Batch::~Batch()
{
    if (--m_d->m_batchDepth == 0)
        m_d->writeEntry();
}

void WindowDirectory::writeEntry()
{
    if (m_batchDepth > 0 || !m_dirty || m_lockFd < 0)
        return;
    // Children in publish order; top-level windows main first, then the
    // application window, then the others.
    std::function<QJsonArray(quint32)> childrenOf = [&](quint32 parent) {
        QJsonArray out;
        for (int pass = 0; pass < (parent ? 1 : 3); ++pass) {
            for (const auto &[n, w] : m_windows) {
                if (w.parent != parent)
                    continue;
                if (!parent && int(w.role) != pass)
                    continue;
                QJsonObject o;
                o.insert(QStringLiteral("n"), qint64(n));
                o.insert(QStringLiteral("class"), w.className);
                o.insert(QStringLiteral("text"), w.text);
                o.insert(QStringLiteral("visible"), w.visible);
                o.insert(QStringLiteral("role"), roleName(w.role));
                const QJsonArray kids = childrenOf(n);
                if (!kids.isEmpty())
                    o.insert(QStringLiteral("children"), kids);
                out.append(o);
            }
        }
        return out;
    };
    QJsonObject entry;
    entry.insert(QStringLiteral("version"), kEntryVersion);
    entry.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    entry.insert(QStringLiteral("program"), m_program);
    entry.insert(QStringLiteral("socket"), m_socketPath);
    entry.insert(QStringLiteral("started"), m_started);
    entry.insert(QStringLiteral("ending"), m_ending);
    entry.insert(QStringLiteral("windows"), childrenOf(0));

    // Written whole and renamed over the old entry: a reader sees the old
    // or the new entry, never a torn one. Not synced to disk: an entry only
    // describes the windows of a running program (its lock tells whether it
    // lives), and a sync can hold the program's start for milliseconds.
    const QString path = entryPath(m_root, m_id);
    if (fileid::replaceFile(path, QJsonDocument(entry).toJson(QJsonDocument::Compact), fileid::WriteOptions{0600, false}))
        m_dirty = false;
}

bool WindowDirectory::isLive(const QString &id) const
{
    if (id == m_id)
        return m_lockFd >= 0;
    const QByteArray lp = QFile::encodeName(lockPath(m_root, id));
    const int fd = ::open(lp.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return !lockIsGone(errno);
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void WindowDirectory::removeStale(const QString &id) const
{
    const QByteArray lp = QFile::encodeName(lockPath(m_root, id));
    const int fd = ::open(lp.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && !lockIsGone(errno))
        return; // not looked at: its owner may hold it
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd); // its owner came back to life: not stale after all
        return;
    }
    {
        const QString socket = readEntryFile(entryPath(m_root, id)).value(QStringLiteral("socket")).toString();
        // Only a socket of a dead instance, named by its id.
        struct stat st;
        if (!socket.isEmpty() && socket.endsWith(QLatin1Char('/') + id + QStringLiteral(".sock"))
            && ::lstat(QFile::encodeName(socket).constData(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            QFile::remove(socket);
            // Its own short folder goes with it (only when empty).
            const QString folder = QFileInfo(socket).path();
            if (folder != m_root && QFileInfo(folder).fileName().startsWith(QLatin1String("cvw-")))
                ::rmdir(QFile::encodeName(folder).constData());
        }
    }
    QFile::remove(entryPath(m_root, id));
    QFile::remove(lockPath(m_root, id));
    if (fd >= 0)
        ::close(fd);
}

QList<WindowInfo> WindowDirectory::readEntry(const QString &id) const
{
    if (m_root.isEmpty() || id.isEmpty() || id.contains(QLatin1Char('/')))
        return {};
    if (!isLive(id)) {
        if (id != m_id)
            removeStale(id);
        return {};
    }
    const QJsonObject entry = readEntryFile(entryPath(m_root, id));
    if (entry.value(QStringLiteral("version")).toInt() != kEntryVersion)
        return {};
    const qint64 pid = entry.value(QStringLiteral("pid")).toInteger();
    const QString program = entry.value(QStringLiteral("program")).toString();
    QList<WindowInfo> out;
    const QJsonArray windows = entry.value(QStringLiteral("windows")).toArray();
    for (const QJsonValue &v : windows)
        out.append(infoFromJson(v.toObject(), id, pid, program));
    return out;
}

QList<WindowInfo> WindowDirectory::topLevelWindows() const
{
    if (m_root.isEmpty())
        return {};
    // Instances in the order they started (oldest first), each with its own
    // windows in its own order.
    struct Item { qint64 started; QString id; };
    QList<Item> items;
    const QStringList files = QDir(m_root).entryList({QStringLiteral("*.entry")}, QDir::Files | QDir::Hidden);
    for (const QString &file : files) {
        const QString id = file.chopped(6);
        const qint64 started =
            readEntryFile(m_root + QLatin1Char('/') + file).value(QStringLiteral("started")).toInteger();
        items.append({started, id});
    }
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.started != b.started ? a.started < b.started : a.id < b.id;
    });
    QList<WindowInfo> out;
    for (const Item &item : items)
        out.append(readEntry(item.id));
    return out;
}

WindowHandle WindowDirectory::findWindow(const QString &className, const QString &caption,
                                         Qt::CaseSensitivity cs) const
{
    const QList<WindowInfo> windows = topLevelWindows();
    for (const WindowInfo &w : windows) {
        if (!className.isEmpty() && w.className.compare(className, cs) != 0)
            continue;
        if (!caption.isNull() && w.text.compare(caption, cs) != 0)
            continue;
        return w.handle;
    }
    return {};
}

std::optional<WindowInfo> WindowDirectory::info(const WindowHandle &window) const
{
    if (window.isNull())
        return std::nullopt;
    const QList<WindowInfo> windows = readEntry(window.instance);
    if (const WindowInfo *w = findIn(windows, window.number))
        return *w;
    return std::nullopt;
}

QList<WindowInfo> WindowDirectory::children(const WindowHandle &parent) const
{
    const std::optional<WindowInfo> w = info(parent);
    return w ? w->children : QList<WindowInfo>{};
}

bool WindowDirectory::isRunning(const QString &instance) const
{
    return !instance.isEmpty() && !instance.contains(QLatin1Char('/')) && isLive(instance);
}

bool WindowDirectory::isEnding(const QString &instance) const
{
    if (instance == m_id)
        return m_ending;
    if (!isRunning(instance))
        return false;
    return readEntryFile(entryPath(m_root, instance)).value(QStringLiteral("ending")).toBool();
}

WindowHandle WindowDirectory::windowAbove(const WindowHandle &window) const
{
    if (window.isNull())
        return {};
    const QList<WindowInfo> windows = readEntry(window.instance);
    const QList<WindowInfo> *siblings = siblingsOf(windows, window.number);
    if (!siblings)
        return {};
    for (qsizetype i = 1; i < siblings->size(); ++i)
        if (siblings->at(i).handle.number == window.number)
            return siblings->at(i - 1).handle;
    return {};
}

// ---- messages ---------------------------------------------------------------

namespace {
// until: the last moment at which the owner may still act on the request
// and the sender hear of it (ms since the epoch; both ends share the
// machine's clock), 0 for a posted message.
QByteArray requestLine(const QString &op, const WindowHandle &window, const QString &text = {}, qint64 until = 0)
{
    QJsonObject o;
    o.insert(QStringLiteral("op"), op);
    o.insert(QStringLiteral("instance"), window.instance);
    o.insert(QStringLiteral("window"), qint64(window.number));
    o.insert(QStringLiteral("text"), text);
    if (until > 0)
        o.insert(QStringLiteral("until"), until);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// The `until` of a request whose sender waits `limit` ms: a margin before
// the sender gives up, so that an answer sent then still reaches it.
qint64 untilFor(int limit)
{
    return QDateTime::currentMSecsSinceEpoch() + limit - qMin(kAnswerMarginMs, limit / 5);
}
} // namespace

bool WindowDirectory::connectTo(const WindowHandle &window, QLocalSocket &socket, const QByteArray &line,
                                const QDeadlineTimer &deadline)
{
    if (window.isNull() || window.instance.contains(QLatin1Char('/')) || !isLive(window.instance))
        return false;
    const QString socketPath = readEntryFile(entryPath(m_root, window.instance)).value(QStringLiteral("socket")).toString();
    if (socketPath.isEmpty())
        return false;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(qMax<qint64>(0, deadline.remainingTime()))))
        return false;
    socket.write(line);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(qMax<qint64>(0, deadline.remainingTime()))))
            return false;
    return true;
}

std::optional<QByteArray> WindowDirectory::request(const WindowHandle &window, const QByteArray &line, bool wantReply,
                                                   int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    if (!connectTo(window, socket, line, deadline))
        return std::nullopt;
    if (!wantReply) {
        socket.disconnectFromServer();
        return QByteArray();
    }
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (socket.bytesAvailable() == 0
            && !socket.waitForReadyRead(int(qMax<qint64>(0, deadline.remainingTime()))))
            return std::nullopt;
        reply += socket.readAll();
        if (reply.size() > kMaxRequest)
            return std::nullopt;
    }
    socket.disconnectFromServer();
    return reply.left(reply.indexOf('\n'));
}

bool WindowDirectory::sendSetText(const WindowHandle &window, const QString &text, int timeoutMs)
{
    return sendText(window, text, timeoutMs) == SendOutcome::Taken;
}

SendOutcome WindowDirectory::sendText(const WindowHandle &window, const QString &text, int timeoutMs)
{
    if (window.instance == m_id) {
        // A window of our own: delivered at once, as a sent message is.
        if (!m_windows.count(window.number))
            return SendOutcome::NoAnswer;
        if (m_ending)
            return SendOutcome::Ending;
        deliver(window.number, QStringLiteral("settext"), text);
        return SendOutcome::Taken;
    }
    const auto o = askOwner(window, QStringLiteral("settext"), text, timeoutMs);
    if (!o)
        return SendOutcome::NoAnswer;
    if (o->value(QStringLiteral("ok")).toBool())
        return SendOutcome::Taken;
    return o->value(QStringLiteral("ending")).toBool() ? SendOutcome::Ending : SendOutcome::NoAnswer;
}

std::optional<QJsonObject> WindowDirectory::ask(const WindowHandle &window, const QString &op, const QString &text,
                                                int timeoutMs)
{
    auto o = askOwner(window, op, text, timeoutMs);
    if (!o || !o->value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return o;
}

std::optional<QJsonObject> WindowDirectory::askOwner(const WindowHandle &window, const QString &op,
                                                     const QString &text, int timeoutMs)
{
    const auto reply = request(window, requestLine(op, window, text, untilFor(qMax(0, timeoutMs))), true, timeoutMs);
    if (!reply)
        return std::nullopt;
    return QJsonDocument::fromJson(*reply).object();
}

bool WindowDirectory::post(const WindowHandle &window, const QString &op, const QString &text)
{
    if (window.instance == m_id) {
        // A window of our own: delivered from the event loop, as a posted message is.
        const quint32 n = window.number;
        QTimer::singleShot(0, this, [this, n, op, text] { deliver(n, op, text); });
        return m_windows.count(n) > 0;
    }
    return request(window, requestLine(op, window, text), false, kPostTimeoutMs).has_value();
}

OfferAnswer WindowDirectory::offerText(const WindowHandle &window, const QString &text, int timeoutMs,
                                       int silenceMs, const std::function<void()> &queued)
{
    OfferAnswer out;
    if (window.instance == m_id)
        return out; // offers go to other programs
    const int limit = qMax(0, timeoutMs);
    QDeadlineTimer deadline(limit);
    const auto left = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    QLocalSocket socket;
    if (!connectTo(window, socket, requestLine(QStringLiteral("offer"), window, text, untilFor(limit)), deadline)) {
        out.lineClosed = socket.state() != QLocalSocket::ConnectedState;
        return out;
    }

    // Answer lines until the final one: "queued" once, "waiting" now and
    // then, then the outcome. Each line gives the owner its time again.
    QByteArray buffer;
    for (;;) {
        const qsizetype nl = buffer.indexOf('\n');
        if (nl < 0) {
            if (buffer.size() > kMaxAnswer)
                return out;
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left())) {
                // Silent for too long, or hung up: a wait that ended before
                // its time was ended by the line.
                out.lineClosed = !deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState;
                return out;
            }
            buffer += socket.readAll();
            continue;
        }
        const QJsonObject o = QJsonDocument::fromJson(buffer.left(nl)).object();
        buffer.remove(0, nl + 1);
        if (o.value(QStringLiteral("queued")).toBool() && !out.queued) {
            out.queued = true;
            deadline = QDeadlineTimer(qMax(0, silenceMs));
            if (queued)
                queued();
            continue;
        }
        if (o.value(QStringLiteral("waiting")).toBool()) {
            if (out.queued)
                deadline = QDeadlineTimer(qMax(0, silenceMs));
            continue;
        }
        if (o.value(QStringLiteral("ok")).toBool()) {
            out.outcome = SendOutcome::Taken;
        } else if (o.value(QStringLiteral("ending")).toBool()) {
            out.outcome = SendOutcome::Ending;
        } else if (o.value(QStringLiteral("cancelled")).toBool()) {
            out.outcome = SendOutcome::Cancelled;
        } else if (o.contains(QStringLiteral("why"))) {
            out.outcome = SendOutcome::Refused;
            // Said on a terminal: one bounded line, without control characters.
            const QString why = o.value(QStringLiteral("why")).toString().left(1024);
            for (const QChar c : why)
                out.why += c.isPrint() ? c : QLatin1Char(' ');
            out.why = out.why.simplified();
        }
        socket.disconnectFromServer();
        return out;
    }
}

bool WindowDirectory::postCancelMode(const WindowHandle &window)
{
    return post(window, QStringLiteral("cancelmode"));
}

bool WindowDirectory::postClose(const WindowHandle &window)
{
    return post(window, QStringLiteral("close"));
}

bool WindowDirectory::postActivate(const WindowHandle &window, const QString &token)
{
    return post(window, QStringLiteral("activate"), token);
}

bool WindowDirectory::postKeystrokes(const WindowHandle &window, const QString &keys)
{
    return post(window, QStringLiteral("keys"), keys);
}

std::optional<QString> WindowDirectory::queryText(const WindowHandle &window, int timeoutMs)
{
    if (window.instance == m_id) {
        auto it = m_windows.find(window.number);
        if (it == m_windows.end())
            return std::nullopt;
        return it->second.endpoint ? it->second.endpoint->text() : it->second.text;
    }
    const auto o = ask(window, QStringLiteral("gettext"), {}, timeoutMs);
    if (!o)
        return std::nullopt;
    return o->value(QStringLiteral("text")).toString();
}

std::optional<int> WindowDirectory::queryActivations(const WindowHandle &window, int timeoutMs)
{
    if (window.instance == m_id) {
        if (!m_windows.count(window.number))
            return std::nullopt;
        return activationCount(window);
    }
    const auto o = ask(window, QStringLiteral("activations"), {}, timeoutMs);
    if (!o)
        return std::nullopt;
    return o->value(QStringLiteral("count")).toInt();
}

// ---- owner: answering messages on the event loop ------------------------------

void WindowDirectory::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_pending.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // A message posted just before the sender hung up is still taken.
            if (!m_pending.contains(socket))
                return;
            QByteArray &buf = m_pending[socket];
            buf += socket->readAll();
            const int nl = buf.indexOf('\n');
            if (nl >= 0)
                handleRequest(buf.left(nl), false, nullptr);
            m_pending.remove(socket);
            socket->deleteLater();
        });
        auto onReady = [this, socket] {
            if (!m_pending.contains(socket))
                return;
            QByteArray &buf = m_pending[socket];
            buf += socket->readAll();
            const int nl = buf.indexOf('\n');
            if (nl < 0) {
                if (buf.size() > kMaxRequest) {
                    m_pending.remove(socket);
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            const QByteArray line = buf.left(nl);
            m_pending.remove(socket);
            const std::optional<QByteArray> reply =
                handleRequest(line, socket->state() == QLocalSocket::ConnectedState, socket);
            if (!reply)
                return; // held: answered later, the socket goes when it closes
            if (!reply->isEmpty() && socket->state() == QLocalSocket::ConnectedState) {
                socket->write(*reply + '\n');
                socket->flush();
            }
            socket->disconnectFromServer();
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, this, onReady);
        if (socket->bytesAvailable() > 0)
            onReady();
    }
}

std::optional<QByteArray> WindowDirectory::handleRequest(const QByteArray &line, bool senderWaits,
                                                        QLocalSocket *socket)
{
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    const QString op = o.value(QStringLiteral("op")).toString();
    const quint32 n = quint32(o.value(QStringLiteral("window")).toInteger());
    const QString text = o.value(QStringLiteral("text")).toString();
    const bool known = o.value(QStringLiteral("instance")).toString() == m_id && m_windows.count(n) > 0;
    QJsonObject reply;
    reply.insert(QStringLiteral("ok"), known);
    if (op == QLatin1String("settext")) {
        // Taken only while the sender will still hear of it: a sender that
        // has given up has said the text was not taken.
        const qint64 until = o.value(QStringLiteral("until")).toInteger();
        const bool late = !senderWaits || (until > 0 && QDateTime::currentMSecsSinceEpoch() > until);
        if (known && m_ending) {
            reply.insert(QStringLiteral("ok"), false);
            reply.insert(QStringLiteral("ending"), true);
        } else if (known && late) {
            reply.insert(QStringLiteral("ok"), false);
        } else if (known) {
            deliver(n, op, text); // the entry is rewritten before the answer
        }
    } else if (op == QLatin1String("offer")) {
        const qint64 until = o.value(QStringLiteral("until")).toInteger();
        const bool late = !senderWaits || !socket || (until > 0 && QDateTime::currentMSecsSinceEpoch() > until);
        // Offers whose senders have gone or been answered are let go.
        std::erase_if(m_offers, [](const std::weak_ptr<Offer> &w) {
            const auto held = w.lock();
            return !held || !held->isOpen();
        });
        const OfferHandler handler = known ? m_windows.at(n).offerHandler : OfferHandler{};
        if (!handler || late) {
            reply.insert(QStringLiteral("ok"), false);
        } else if (m_ending) {
            reply.insert(QStringLiteral("ok"), false);
            reply.insert(QStringLiteral("ending"), true);
        } else {
            // The handler bounds what it holds: it queues the text or
            // refuses it, saying why.
            auto offer = std::make_shared<Offer>();
            offer->m_text = text;
            offer->m_until = until;
            offer->m_socket = socket;
            // The socket goes once the answer is out or the sender has hung up.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            m_offers.push_back(offer);
            handler(offer);
            // Held: its sender hears now and then that it still waits, once queued.
            if (offer->isOpen()) {
                if (!m_stillWaiting) {
                    m_stillWaiting = new QTimer(this);
                    m_stillWaiting->setInterval(kStillWaitingMs);
                    connect(m_stillWaiting, &QTimer::timeout, this, &WindowDirectory::tellStillWaiting);
                }
                if (!m_stillWaiting->isActive())
                    m_stillWaiting->start();
            }
            return std::nullopt;
        }
    } else if (op == QLatin1String("gettext")) {
        if (known) {
            const Local &w = m_windows.at(n);
            reply.insert(QStringLiteral("text"), w.endpoint ? w.endpoint->text() : w.text);
        }
    } else if (op == QLatin1String("activations")) {
        reply.insert(QStringLiteral("count"), activationCount(WindowHandle{m_id, n}));
    } else {
        if (known)
            deliver(n, op, text);
        return QByteArray(); // posted: no answer
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

void WindowDirectory::deliver(quint32 number, const QString &op, const QString &text)
{
    auto it = m_windows.find(number);
    if (it == m_windows.end())
        return;
    WindowEndpoint *endpoint = it->second.endpoint;
    if (op == QLatin1String("settext")) {
        if (endpoint)
            endpoint->setText(text);
        // The endpoint normally reports the new text itself; make sure the
        // entry holds it before the sender is answered.
        auto again = m_windows.find(number);
        if (again != m_windows.end()) {
            WindowEndpoint *still = again->second.endpoint;
            update(WindowHandle{m_id, number}, again->second.className, still ? still->text() : text,
                   again->second.visible);
        }
    } else if (op == QLatin1String("activate")) {
        ++it->second.activations;
        if (endpoint)
            endpoint->activate(text);
    } else if (op == QLatin1String("cancelmode")) {
        if (endpoint)
            endpoint->cancelMode();
    } else if (op == QLatin1String("close")) {
        if (endpoint)
            endpoint->close();
    } else if (op == QLatin1String("keys")) {
        if (endpoint)
            endpoint->keystrokes(text);
    }
}

} // namespace windowdir
