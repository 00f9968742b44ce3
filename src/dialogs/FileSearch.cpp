/*
 * Walks a folder tree, matches file names against a pattern and offers mounted volumes as start
 * folders. searchFiles first reads each folder once, growing r.folders as its queue and keeping
 * the file names in listings. A second pass then matches the kept names, so no row is reported
 * before the walk has ended. One stop check serves both passes, and a stopped search returns the
 * rows gathered so far. Folder paths in the results end in "/", so a name can be appended
 * directly.
 */
#include "dialogs/FileSearch.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>

namespace dialogs {

namespace {

// A name without "." is base and extension in one.
QStringView baseOf(const QString &name)
{
    // The last dot splits the name: "a.tar.gz" has the base "a.tar", and extensionOf gives "gz".
    // The view points into name, which must outlive it.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringView(name) : QStringView(name).left(dot);
}

QStringView extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringView(name) : QStringView(name).mid(dot + 1);
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

bool matchesPattern(const QString &pattern, const QString &fileName, bool alias)
{
    const auto ci = Qt::CaseInsensitive;
    if (pattern.isEmpty() || pattern == QLatin1String("*.*"))
        return true;
    // "*.txt" compares "txt" with the extension; the two-character "*." is too short for this and
    // falls to the whole-name test.
    if (pattern.size() > 2 && pattern.startsWith(QLatin1String("*.")))
        return extensionOf(fileName).compare(QStringView(pattern).mid(2), ci) == 0;
    if (pattern.size() > 2 && pattern.endsWith(QLatin1String(".*")))
        return baseOf(fileName).compare(QStringView(pattern).chopped(2), ci) == 0;
    if (fileName.compare(pattern, ci) == 0 || pattern == QLatin1String("?") || pattern == QLatin1String("?.?"))
        return true;
    return alias && fileName.contains(QLatin1Char('.')) && baseOf(fileName).contains(pattern, ci);
}

SearchResult searchFiles(const SearchOptions &o, const std::atomic<bool> &stop, const SearchProgress &progress)
{
    SearchResult r;
    const QString root = withSlash(o.root);
    // Latches: once the token was seen set, r.stopped stays true and both passes end. Relaxed
    // order is enough, as the token carries no other data.
    auto stopped = [&] {
        if (stop.load(std::memory_order_relaxed))
            r.stopped = true;
        return r.stopped;
    };

    // One read of each folder: its sub-folders join the queue (hidden ones
    // too; a folder reached through a symbolic link is not walked, so a link
    // cycle cannot make the walk endless) and its regular files are kept for
    // the file pass (sockets, pipes and devices are never listed).
    struct Listing
    {
        QString folder;
        QStringList files;
    };
    QList<Listing> listings;
    // By value: the queue grows while a folder of it is read.
    auto readFolder = [&](const QString folder) {
        Listing l{folder, {}};
        QDirIterator it(folder, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        while (!stopped() && it.hasNext()) {
            it.next();
            const QFileInfo fi = it.fileInfo();
            // isDir is true for a link to a folder as well, so such a link is neither walked nor
            // listed as a file.
            if (fi.isDir()) {
                if (!fi.isSymLink())
                    r.folders.append(folder + fi.fileName() + QLatin1Char('/'));
            } else if (o.hidden || !fi.isHidden()) {
                l.files.append(fi.fileName());
            }
        }
        listings.append(std::move(l));
    };
    auto listFiles = [&](const Listing &l) {
        for (const QString &name : l.files) {
            if (stopped())
                return;
            r.examinedAny = true;
            if (matchesPattern(o.pattern, name, o.alias)) {
                const FoundFile f{name, l.folder};
                r.rows.append(f);
                r.longestName = std::max(r.longestName, int(name.size()));
                r.longestLocation = std::max(r.longestLocation, int(l.folder.size()));
                if (progress.found)
                    progress.found(f);
            }
            // Called after found, so the count already includes a match just reported.
            if (progress.examined)
                progress.examined(int(r.rows.size()));
        }
    };

    readFolder(root);
    // The size is read anew each turn because readFolder appends to the queue. With a/ and b/ in
    // the root and c/ in a/, the queue becomes a/, b/, c/, and their files are listed in that
    // order.
    for (qsizetype i = 0; i < r.folders.size() && !stopped(); ++i)
        readFolder(r.folders.at(i));
    if (progress.foldersGathered)
        progress.foldersGathered();
    // listings[0] is the root's: its files come last.
    for (qsizetype j = 1; j < listings.size() && !stopped(); ++j)
        listFiles(listings.at(j));
    if (!listings.isEmpty())
        listFiles(listings.first());
    return r;
}

QList<Volume> mountedVolumes()
{
    QList<Volume> out;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid())
            continue;
        const QString root = withSlash(v.rootPath());
        const QString name = v.name().isEmpty() ? QString::fromLocal8Bit(v.device()) : v.name();
        out.append({v.rootPath() + QStringLiteral(" [") + name + QLatin1Char(']'), root});
    }
    return out;
}

QString driveFolder(const QString &entry)
{
    // Undoes the text built by mountedVolumes: "/media/usb [DISK]" gives "/media/usb/".
    const qsizetype open = entry.indexOf(QLatin1Char('['));
    const QString text = (open < 0 ? entry : entry.left(open)).trimmed();
    return text.isEmpty() ? QString() : withSlash(text);
}

bool volumeReady(const QString &folder)
{
    const QStorageInfo v(folder);
    return v.isValid() && v.isReady() && QFileInfo(folder).isDir();
}

int nameColumnTwips(int longestName)
{
    // The minimum holds up to 27 characters (2295); 28 give 2380.
    return std::max(longestName * 85, 2300);
}

int locationColumnTwips(int longestLocation)
{
    // The minimum holds up to 47 characters (3995); 48 give 4080.
    return std::max(longestLocation * 85, 4000);
}

} // namespace dialogs
