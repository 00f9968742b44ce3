#include "platform/files/FileSetWriter.h"

#include "platform/files/FileWriterFault.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fileid {

// One file of a set as its journal records it.
struct FileSetReplacement::Entry
{
    QByteArray target;   // absolute
    QByteArray temp;     // the new file's name until its rename
    QByteArray keep;     // the old file's second name; empty: there was none
    quint64 newDevice = 0, newInode = 0;
    quint64 oldDevice = 0, oldInode = 0;
};

namespace {

using Entry = FileSetReplacement::Entry;

QMutex g_setLock;
testing::WriteFault g_removeFault;
testing::SetStep g_stepHook;
RecoveryReporter g_reporter;
QSet<QString> g_recoveredFolders;

constexpr char kJournalHead[] = "corvane file set 1";
// A journal names a few paths per file: far below this even for the
// thousands of bitmaps of one MBM file.
constexpr qint64 kMaxJournalBytes = 16 * 1024 * 1024;

QString reasonOf(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

QString nameOf(const QByteArray &native)
{
    return QFile::decodeName(native);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// "A", "A and B", "A, B and C"
QString listed(const QStringList &names)
{
    QString text;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
        text += names[i];
    }
    return text;
}

void reachStep(int &counter)
{
    testing::SetStep hook;
    {
        QMutexLocker locker(&g_setLock);
        hook = g_stepHook;
    }
    if (hook)
        hook(counter);
    ++counter;
}

bool identityOf(const QByteArray &path, quint64 &device, quint64 &inode)
{
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return true;
}

enum class Holds { New, Old, Nothing, Other };

// What the target's name holds now, by identity, never by its bytes.
Holds holds(const Entry &e)
{
    quint64 device = 0, inode = 0;
    if (!identityOf(e.target, device, inode))
        return Holds::Nothing;
    if (device == e.newDevice && inode == e.newInode)
        return Holds::New;
    if (!e.keep.isEmpty() && device == e.oldDevice && inode == e.oldInode)
        return Holds::Old;
    return Holds::Other;
}

// The second name still holds the old file (and nothing that took the
// name since).
bool keptIsOld(const Entry &e)
{
    quint64 device = 0, inode = 0;
    return !e.keep.isEmpty() && identityOf(e.keep, device, inode) && device == e.oldDevice && inode == e.oldInode;
}

void removeTemporary(const Entry &e)
{
    quint64 device = 0, inode = 0;
    if (identityOf(e.temp, device, inode) && device == e.newDevice && inode == e.newInode)
        ::unlink(e.temp.constData());
}

// 0, or why the kept copy of the old file could not be removed.
int removeKept(const Entry &e)
{
    testing::WriteFault fault;
    {
        QMutexLocker locker(&g_setLock);
        fault = g_removeFault;
    }
    if (fault)
        if (const int injected = fault(nameOf(e.target)))
            return injected;
    if (::unlink(e.keep.constData()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

QString keptNotRemoved(const Entry &e, int errnum)
{
    return QStringLiteral("the old copy of %1 (%2) could not be removed: %3")
        .arg(nameOf(e.target), nameOf(e.keep), reasonOf(errnum));
}

// Rolls one file forward: the new file has its name, the old copy goes.
QString finishEntry(const Entry &e)
{
    if (keptIsOld(e))
        if (const int err = removeKept(e))
            return keptNotRemoved(e, err);
    removeTemporary(e);
    return {};
}

// Rolls one file back: its name holds the old file again, or nothing where
// there was none; a name that holds neither the old file nor the new one
// was changed by someone since and is left alone.
QString undoEntry(const Entry &e, bool &changedSince)
{
    const bool kept = keptIsOld(e);
    const auto putBack = [&]() -> QString {
        if (::rename(e.keep.constData(), e.target.constData()) != 0)
            return QStringLiteral("the old %1 could not be put back from %2: %3")
                .arg(nameOf(e.target), nameOf(e.keep), reasonOf(errno));
        return {};
    };
    QString why;
    switch (holds(e)) {
    case Holds::New:
        if (kept)
            why = putBack();
        else if (e.keep.isEmpty() && ::unlink(e.target.constData()) != 0 && errno != ENOENT)
            why = QStringLiteral("the new %1 could not be removed: %2").arg(nameOf(e.target), reasonOf(errno));
        else if (!e.keep.isEmpty())
            why = QStringLiteral("the old %1 is no longer kept as %2").arg(nameOf(e.target), nameOf(e.keep));
        break;
    case Holds::Nothing:
        // Moved aside on a file system without hard links.
        if (kept)
            why = putBack();
        break;
    case Holds::Old:
        if (kept)
            if (const int err = removeKept(e))
                why = keptNotRemoved(e, err);
        break;
    case Holds::Other:
        changedSince = true;
        if (kept)
            if (const int err = removeKept(e))
                why = keptNotRemoved(e, err);
        break;
    }
    removeTemporary(e);
    return why;
}

int syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL)
        err = errno;
    ::close(fd);
    return err;
}

QByteArray randomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(6, '\0');
    for (char &c : s)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return s;
}

// ".cvkeep<pid>.XXXXXX" beside the target, not there yet: a name the
// temporary-file sweep never takes, which only a set's journal accounts for.
QByteArray keepNameIn(const QByteArray &folder)
{
    for (;;) {
        const QByteArray name = folder + "/.cvkeep" + QByteArray::number(::getpid()) + '.' + randomSuffix();
        struct stat st{};
        if (::lstat(name.constData(), &st) != 0)
            return name;
    }
}

QByteArray encoded(const QByteArray &path)
{
    return path.toPercentEncoding("/");
}

QByteArray journalText(const QList<QByteArray> &journals, const std::vector<Entry> &entries)
{
    QByteArray text = QByteArray(kJournalHead) + '\n';
    for (const QByteArray &j : journals)
        text += "journal " + encoded(j) + '\n';
    for (const Entry &e : entries)
        text += "file " + encoded(e.target) + ' ' + encoded(e.temp) + ' ' + (e.keep.isEmpty() ? "-" : encoded(e.keep))
                + ' ' + QByteArray::number(e.newDevice) + ' ' + QByteArray::number(e.newInode) + ' '
                + QByteArray::number(e.oldDevice) + ' ' + QByteArray::number(e.oldInode) + '\n';
    return text + "end\n";
}

struct Journal
{
    QList<QByteArray> journals;
    std::vector<Entry> entries;
};

// A journal without its last line was cut short while it was written,
// before any file of its set was touched.
std::optional<Journal> parseJournal(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || lines[0] != kJournalHead || !text.endsWith("end\n"))
        return std::nullopt;
    Journal j;
    const auto path = [](const QByteArray &field, QByteArray &out) {
        out = QByteArray::fromPercentEncoding(field);
        return out.startsWith('/');
    };
    const auto number = [](const QByteArray &field, quint64 &out) {
        bool ok = false;
        out = field.toULongLong(&ok);
        return ok;
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        if (f.value(0) == "end" && i == lines.size() - 2)
            break;
        if (f.value(0) == "journal" && f.size() == 2) {
            QByteArray p;
            if (!path(f[1], p))
                return std::nullopt;
            j.journals << p;
            continue;
        }
        Entry e;
        if (f.value(0) != "file" || f.size() != 8 || !path(f[1], e.target) || !path(f[2], e.temp)
            || (f[3] != "-" && !path(f[3], e.keep)) || !number(f[4], e.newDevice) || !number(f[5], e.newInode)
            || !number(f[6], e.oldDevice) || !number(f[7], e.oldInode))
            return std::nullopt;
        j.entries.push_back(e);
    }
    if (j.entries.empty())
        return std::nullopt;
    return j;
}

// The whole of a small file of ours, never through a link, never a FIFO.
std::optional<QByteArray> readOwnFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > kMaxJournalBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || bytes.size() + n > kMaxJournalBytes)
            break;
        bytes.append(buf, n);
    }
    ::close(fd);
    return bytes;
}

void removeOwnFile(const QByteArray &path)
{
    struct stat st{};
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(path.constData());
}

// ".cvset<pid>.XXXXXX": the pid of its maker, or 0 for another name.
pid_t journalOwner(const char *name)
{
    constexpr char prefix[] = ".cvset";
    const size_t len = std::strlen(name);
    if (len < sizeof prefix + 7 || std::strncmp(name, prefix, sizeof prefix - 1) != 0)
        return 0;
    const char *digits = name + sizeof prefix - 1;
    const char *dot = std::strchr(digits, '.');
    if (!dot || dot == digits || dot - digits > 9 || size_t(name + len - (dot + 1)) != 6)
        return 0;
    for (const char *p = digits; p != dot; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return 0;
    for (const char *p = dot + 1; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)))
            return 0;
    return pid_t(std::atol(digits));
}

// Finishes or undoes the set of one journal; the note of what was done,
// "" for a journal that was cut short itself.
QString recoverSet(const QByteArray &journalPath)
{
    const std::optional<QByteArray> text = readOwnFile(journalPath);
    if (!text)
        return {};
    const std::optional<Journal> journal = parseJournal(*text);
    if (!journal) {
        // Cut short before its last line: no file of the set was touched
        // yet, and the sweep takes the new files' temporary names.
        removeOwnFile(journalPath);
        return {};
    }
    QStringList targets;
    bool forward = true;
    for (const Entry &e : journal->entries) {
        targets << nameOf(e.target);
        forward = forward && holds(e) == Holds::New;
    }
    QStringList failures, changed;
    for (const Entry &e : journal->entries) {
        bool changedSince = false;
        const QString why = forward ? finishEntry(e) : undoEntry(e, changedSince);
        if (!why.isEmpty())
            failures << why;
        if (changedSince)
            changed << nameOf(e.target);
    }
    const QString set = QStringLiteral("The interrupted replacement of %1").arg(listed(targets));
    if (!failures.isEmpty())
        return QStringLiteral("%1 could not be %2: %3; the next run that writes there tries again")
            .arg(set, forward ? QStringLiteral("finished") : QStringLiteral("undone"), failures.join(QStringLiteral("; ")));
    QList<QByteArray> journals = journal->journals;
    if (!journals.contains(journalPath))
        journals << journalPath;
    for (const QByteArray &j : journals)
        removeOwnFile(j);
    if (forward)
        return QStringLiteral("%1 was finished: %2").arg(set, targets.size() == 1 ? QStringLiteral("the new file is in place")
                                                                              : QStringLiteral("the new files are in place"));
    QString note = QStringLiteral("%1 was undone: %2")
                       .arg(set, targets.size() == 1 ? QStringLiteral("the file is as it was before it")
                                                     : QStringLiteral("the files are as they were before it"));
    if (!changed.isEmpty())
        note += QStringLiteral("; %1 %2 changed since and left as %3")
                    .arg(listed(changed), changed.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                         changed.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are"));
    return note;
}

void report(const QString &note)
{
    RecoveryReporter reporter;
    {
        QMutexLocker locker(&g_setLock);
        reporter = g_reporter;
    }
    if (reporter) {
        reporter(note);
        return;
    }
    QString text = note;
    text.replace(0, 1, text.left(1).toLower());
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QStringList recoverFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(QFileInfo(folder).absoluteFilePath());
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return {};
    QList<QByteArray> journals;
    while (const dirent *e = ::readdir(dir)) {
        const pid_t pid = journalOwner(e->d_name);
        // A maker still running is still at work on its set.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        journals << native + '/' + e->d_name;
    }
    ::closedir(dir);
    QStringList notes;
    for (const QByteArray &j : std::as_const(journals)) {
        const QString note = recoverSet(j);
        if (!note.isEmpty())
            notes << note;
    }
    for (const QString &note : std::as_const(notes))
        report(note);
    return notes;
}

// True the first time the folder is looked at in this run.
bool firstLook(const QString &folder)
{
    QMutexLocker locker(&g_setLock);
    if (g_recoveredFolders.contains(folder))
        return false;
    g_recoveredFolders.insert(folder);
    return true;
}

} // namespace

void testing::setRemoveFault(WriteFault fault)
{
    QMutexLocker locker(&g_setLock);
    g_removeFault = std::move(fault);
}

void testing::setSetStepHook(SetStep hook)
{
    QMutexLocker locker(&g_setLock);
    g_stepHook = std::move(hook);
}

void setRecoveryReporter(RecoveryReporter reporter)
{
    QMutexLocker locker(&g_setLock);
    g_reporter = std::move(reporter);
}

QStringList recoverInterruptedSets(const QString &folder)
{
    return firstLook(folder) ? recoverFolder(folder) : QStringList();
}

FileSetReplacement::FileSetReplacement() = default;

FileSetReplacement::~FileSetReplacement() = default;

FileReplacement &FileSetReplacement::add(const QString &path, WriteOptions options)
{
    // A set reads its folders again, however long this run has been on:
    // another run may have been killed there since.
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_looked.contains(folder)) {
        m_looked << folder;
        firstLook(folder);
        recoverFolder(folder);
        removeStaleTemporaries(folder, true);
    }
    m_files.push_back(std::make_unique<FileReplacement>(path, options));
    return *m_files.back();
}

bool FileSetReplacement::write(qsizetype i, const QByteArray &bytes)
{
    FileReplacement &f = *m_files[size_t(i)];
    if (!f.open() || !f.write(bytes) || !f.finish())
        return failAt(i);
    return true;
}

bool FileSetReplacement::failAt(qsizetype i)
{
    m_result = m_files[size_t(i)]->result();
    m_result.ok = false;
    if (m_result.reason.isEmpty())
        m_result.reason = QStringLiteral("not written");
    for (const auto &f : m_files)
        f->discard();
    m_kept.clear();
    for (const auto &f : m_files)
        if (!m_strandedPaths.contains(f->result().path))
            m_kept << f->result().path;
    return false;
}

bool FileSetReplacement::failWith(qsizetype i, int errnum, const QString &reason)
{
    m_files[size_t(i)]->m_result.errnum = errnum;
    m_files[size_t(i)]->m_result.reason = reason;
    m_files[size_t(i)]->m_result.ok = false;
    return failAt(i);
}

void FileSetReplacement::rollBack()
{
    // Newest first, so each name gets back exactly what it held.
    bool whole = true;
    for (qsizetype j = qsizetype(m_entries.size()) - 1; j >= 0; --j) {
        const Entry &e = m_entries[size_t(j)];
        bool changedSince = false;
        if (!undoEntry(e, changedSince).isEmpty()) {
            whole = false;
            m_strandedPaths << m_files[size_t(j)]->result().path;
            m_stranded << QStringLiteral("the old %1 is kept as %2").arg(nameOf(e.target), nameOf(e.keep));
        }
    }
    // A put-back that failed keeps the journal: the next run tries again.
    if (whole) {
        for (const QString &j : std::as_const(m_journals))
            ::unlink(QFile::encodeName(j).constData());
        m_journals.clear();
    }
}

bool FileSetReplacement::commit()
{
    if (!m_result.ok)
        return false;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (!m_files[i]->finish())
            return failAt(qsizetype(i));
    int at = 0;
    reachStep(at);

    // What each name holds now: the old file is kept under a second name,
    // a link at a name is replaced as no file.
    m_entries.clear();
    QList<QByteArray> folders;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const FileReplacement &f = *m_files[i];
        Entry e;
        e.target = QFile::encodeName(QFileInfo(f.m_target).absoluteFilePath());
        e.temp = f.m_temp;
        // The new file as the system knows it: the journal tells by it
        // whether the new file reached its name.
        if (!identityOf(e.temp, e.newDevice, e.newInode)) {
            const int err = errno;
            return failWith(qsizetype(i), err, reasonOf(err));
        }
        struct stat st{};
        if (::lstat(e.target.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode))
                return failWith(qsizetype(i), EINVAL, QStringLiteral("it is not a regular file"));
            e.oldDevice = quint64(st.st_dev);
            e.oldInode = quint64(st.st_ino);
            e.keep = keepNameIn(folderOf(e.target));
        }
        if (!folders.contains(folderOf(e.target)))
            folders << folderOf(e.target);
        m_entries.push_back(e);
    }

    // The journal, in every folder of the set, synced with its folder
    // before any old file is touched.
    QList<int> descriptors;
    QList<QByteArray> journals;
    int journalError = 0;
    for (const QByteArray &folder : std::as_const(folders)) {
        QByteArray name = folder + "/.cvset" + QByteArray::number(::getpid()) + ".XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            journalError = errno;
            break;
        }
        descriptors << fd;
        journals << name;
        m_journals << QFile::decodeName(name);
    }
    const QByteArray text = journalText(journals, m_entries);
    for (qsizetype k = 0; k < descriptors.size(); ++k) {
        const int fd = descriptors[k];
        qsizetype done = 0;
        while (!journalError && done < text.size()) {
            const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                journalError = n < 0 ? errno : ENOSPC;
            else
                done += n;
        }
        if (!journalError && ::fsync(fd) != 0 && errno != EINVAL)
            journalError = errno;
        if (::close(fd) != 0 && !journalError && errno != EINTR)
            journalError = errno;
    }
    for (const QByteArray &folder : std::as_const(folders))
        if (!journalError)
            journalError = syncFolder(folder);
    if (journalError) {
        for (const QByteArray &j : std::as_const(journals))
            ::unlink(j.constData());
        m_journals.clear();
        return failWith(0, journalError,
                        QStringLiteral("cannot write the set's journal: %1").arg(reasonOf(journalError)));
    }
    reachStep(at);

    // A hard link keeps the old file at its name until the rename; a file
    // system without them gets the old file moved aside instead.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        if (!e.keep.isEmpty() && ::link(e.target.constData(), e.keep.constData()) != 0
            && ::rename(e.target.constData(), e.keep.constData()) != 0) {
            const int err = errno;
            rollBack();
            return failWith(qsizetype(i), err, QStringLiteral("cannot keep the old file: %1").arg(reasonOf(err)));
        }
        reachStep(at);
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i]->commit()) {
            rollBack();
            return failAt(qsizetype(i));
        }
        reachStep(at);
    }
    // Every new file at its name, and so on disk, before any old one goes:
    // from here on a kill or a crash finishes the set instead of undoing it.
    QList<QByteArray> synced;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QByteArray folder = folderOf(m_entries[i].target);
        if (synced.contains(folder))
            continue;
        synced << folder;
        if (const int err = syncFolder(folder)) {
            rollBack();
            return failWith(qsizetype(i), err, QStringLiteral("cannot sync its folder: %1").arg(reasonOf(err)));
        }
    }
    reachStep(at);

    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QString why = finishEntry(m_entries[i]);
        if (!why.isEmpty() && !m_inPlace) {
            m_inPlace = true;
            m_result = WriteResult{false, m_files[i]->result().path, why, EIO};
        }
        reachStep(at);
    }
    // The journals stay with a kept copy that could not go: the next run
    // that writes there removes it.
    if (m_inPlace)
        return false;
    for (const QString &j : std::as_const(m_journals))
        ::unlink(QFile::encodeName(j).constData());
    m_journals.clear();
    reachStep(at);
    return true;
}

QString FileSetReplacement::message() const
{
    if (m_result.ok)
        return {};
    if (m_inPlace) {
        QStringList targets;
        for (const auto &f : m_files)
            targets << f->result().path;
        return QStringLiteral("The new %1 %2 in place, but %3")
            .arg(listed(targets), targets.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), m_result.reason);
    }
    QString text = m_result.message();
    if (!m_kept.isEmpty())
        text += m_kept.size() == 1 ? QStringLiteral("; %1 is left as it was").arg(listed(m_kept))
                                   : QStringLiteral("; %1 are left as they were").arg(listed(m_kept));
    for (const QString &s : m_stranded)
        text += QStringLiteral("; ") + s;
    return text;
}

} // namespace fileid
