/*
 * Prepares and empties the converter's work folder, lets one running instance claim it, and copies
 * finished pictures out to a folder the user chose. Nothing is kept in memory between calls: the
 * state is the files themselves, with fixed names, numbered names and pi.tmp. Whole files are
 * written and copied through fileid, while pi.tmp is rewritten in place, because its lock belongs
 * to the opened file and would not pass to a replacement. At the end pi.tmp and the work files go
 * before the folder, which can be removed only once it is empty.
 */
#include "converter/WorkFolder.h"

#include "converter/PictomillRules.h"
#include "converter/mbm/MbmColour.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/files/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pictomill {

namespace {

QString in(const QString &folder, const QString &name)
{
    return folders::joinPath(folder, name);
}

// Passes mode on to the file layer; *why may be null and is set only on failure.
bool writeWhole(const QString &path, const QByteArray &bytes, int mode, QString *why)
{
    const fileid::WriteResult written = fileid::replaceFile(path, bytes, fileid::WriteOptions{mode, true});
    if (!written && why)
        *why = written.message();
    return written.ok;
}

} // namespace

bool writeResourceFiles(const QString &installFolder, const QString &binFolder, QString *why, bool *saidAtStart)
{
    if (saidAtStart)
        *saidAtStart = false;
    // The result is not looked at here; a failure ends the call only for the work folder below.
    folders::ensureFolder(installFolder);
    if (!folders::ensureFolder(binFolder)) {
        // With no reason to name, the code goes on, and a write that fails below reports its own
        // error.
        if (const QString reason = folders::whyCannotMake(binFolder); !reason.isEmpty()) {
            if (why)
                *why = QStringLiteral("The folder %1 cannot be made: %2").arg(QDir::cleanPath(binFolder), reason);
            // Both must hold: the folder lies in an unmade program folder, and the start notice
            // has text.
            if (saidAtStart)
                *saidAtStart = folders::liesInUnmadeProgramFolder(binFolder)
                               && !RegistryStore::perApplication().startNotice(kTitle).isEmpty();
            return false;
        }
    }
    const QString tool = in(binFolder, kBmconvFile);
    // Only existence is tested, so a bmconv already there is kept whatever it contains.
    if (!QFileInfo::exists(tool)) {
        QFile res(QStringLiteral(":/pictomill/bmconv"));
        if (!res.open(QIODevice::ReadOnly)) {
            if (why)
                *why = QStringLiteral("Cannot write %1: the program's own copy of bmconv cannot be read").arg(tool);
            return false;
        }
        if (!writeWhole(tool, res.readAll(), 0755, why))
            return false;
    }
    return writeWhole(in(binFolder, QStringLiteral("pal.txt")), mbm::paletteText(), -1, why);
}

void deleteFixedWorkFiles(const QString &binFolder)
{
    for (const QString &name : fixedWorkFiles()) {
        // Missing names and names that are not files are skipped; only a failed removal ends the
        // loop.
        const QString p = in(binFolder, name);
        if (QFileInfo(p).isFile() && !QFile::remove(p))
            return;
    }
}

void deleteNumberedFiles(const QString &binFolder, int count)
{
    // Numbers start at 1, and a failed removal does not stop the rest.
    for (int i = 1; i <= count; ++i) {
        QFile::remove(in(binFolder, bitmapFileName(i)));
        QFile::remove(in(binFolder, thumbFileName(i)));
    }
}

void removeLeftWorkFiles(const QString &binFolder)
{
    QDir dir(binFolder);
    // Unlike deleteFixedWorkFiles, this goes on past a file that cannot be removed.
    for (const QString &name : fixedWorkFiles())
        QFile::remove(dir.filePath(name));
    // The list is complete before the first removal, so deleting does not disturb the loop. Hidden
    // files are tested too.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        if (isNumberedWorkFile(name))
            dir.remove(name);
}

void removeWorkFolder(const QString &binFolder)
{
    QDir dir(binFolder);
    if (!dir.exists())
        return;
    removeLeftWorkFiles(binFolder);
    dir.remove(QStringLiteral("pi.tmp"));
    QDir().rmdir(dir.absolutePath()); // only succeeds when empty
}

bool copyReplacing(const QString &from, const QString &to, QString *reason)
{
    const fileid::WriteResult copied = fileid::copyFile(from, to);
    if (!copied && reason)
        *reason = copied.reason;
    return copied.ok;
}

windowdir::WindowHandle claimInstance(const QString &binFolder, const windowdir::WindowHandle &own,
                                      const windowdir::WindowDirectory &directory)
{
    folders::ensureFolder(binFolder);
    const QByteArray path = QFile::encodeName(in(binFolder, QStringLiteral("pi.tmp")));
    // Written in place under its lock, so never through a link planted at
    // its name: the link is replaced by the file.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == ELOOP && ::unlink(path.constData()) == 0)
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A file that cannot be opened gives the same null handle as a claim that was made.
    if (fd < 0)
        return {};
    ::flock(fd, LOCK_EX);
    QByteArray content;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        content.append(buf, n);
    }
    const windowdir::WindowHandle stored = windowdir::WindowHandle::fromString(instanceFileHandle(content));
    windowdir::WindowHandle result;
    // A handle left by a killed run is no longer listed in the directory, so it is overwritten
    // like an empty one.
    if (!stored.isNull() && !(stored == own) && directory.info(stored).has_value()) {
        result = stored;
    } else {
        const QByteArray text = own.toString().toUtf8() + '\n';
        // Reading left the position at the end. Without the seek the text would follow a gap of
        // zero bytes; without the truncation the tail of a longer old handle would remain.
        if (::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
            ssize_t done = 0;
            while (done < text.size()) {
                // A write may take fewer bytes than asked, so the rest is offered again.
                const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
        }
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return result;
}

ExportResult exportFiles(const QString &binFolder, const QString &chosenFolder, int count, bool bitmaps)
{
    ExportResult r;
    QString f = chosenFolder;
    // "/a/" and "/a" both give "/a/bin"; "/" becomes empty and gives "/bin".
    if (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    r.folder = f + QStringLiteral("/bin");
    folders::ensureFolder(r.folder);
    for (int i = 1; i <= count; ++i) {
        const QString name = bitmaps ? bitmapFileName(i) : thumbFileName(i);
        QString reason;
        // A failed copy does not stop the others. Name and reason are added together, so equal
        // indexes belong together.
        if (!copyReplacing(in(binFolder, name), in(r.folder, name), &reason)) {
            r.notExported << name;
            r.reasons << reason;
        }
    }
    return r;
}

} // namespace pictomill
