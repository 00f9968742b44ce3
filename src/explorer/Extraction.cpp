#include "explorer/Extraction.h"

#include "explorer/ExtractionDialogs.h"
#include "platform/files/FileLooks.h"
#include "platform/files/FileWriter.h"
#include "platform/files/ReservedNames.h"
#include "platform/files/NewFolders.h"

#include "session/ZlibBuffer.h"
#include "shell/desktop/OpenWith.h"
#include "sis/common/PathSanitizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace explorer {

namespace {

constexpr qint64 kCopyChunk = 1024 * 1024;

QString namelessNumber(qint64 n, NamelessStyle style)
{
    return style == NamelessStyle::ThreeDigits ? QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'))
                                               : QString::number(n);
}

QString unreservedName(QString name)
{
    if (fileid::isReservedName(name))
        name[0] = QLatin1Char('_');
    return name;
}

bool isSymlink(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Writes the block's bytes (copied or inflated) into a temporary file in
// dest's folder and renames it over dest, or, in a folder the run made and
// keeps hidden until its end, into a new file under dest's own name; why
// says what kept it from being written.
WriteResult writeData(sis::ByteSource &source, const BlockWrite &block, const QString &dest, ExtractionState &state,
                      QString &why)
{
    if (!source.holds(block.offset, block.length)) {
        why = QStringLiteral("its data lies beyond the end of the package file");
        return WriteResult::Failed;
    }
    const QString folder = folderOf(dest);
    // A folder that is missing or no folder fails the temporary file's
    // creation below: no look of its own (thousands of files per run).
    if (folder.isEmpty() || dest.endsWith(QLatin1Char('/'))) {
        why = QStringLiteral("no file name");
        return WriteResult::Failed;
    }
    // Through the one file writer. Thousands of small files are written per
    // run: a new file is not synced (a full disk still shows at write and
    // close), a file replaced is, before its rename, so a crash leaves its
    // old bytes or its new ones. Extracted files are data: never executable.
    const QString disk = state.MadeFolders ? state.MadeFolders->onDisk(dest) : dest;
    fileid::FileReplacement out(dest,
                                {.mode = 0644, .syncNewFiles = false, .madeAt = disk == dest ? QString() : disk});
    if (!out.open()) {
        why = out.result().reason;
        return WriteResult::Failed;
    }
    // An extracted file never takes the place of the package it comes from
    // (only a file already there can be it; a link there is replaced, not
    // followed).
    if (out.replacing()) {
        QString failure;
        const std::optional<bool> itself = source.checkFileAt(disk, &failure);
        if (itself != false) {
            out.discard();
            why = itself ? QStringLiteral("it is the package file itself") : failure;
            return WriteResult::Failed;
        }
    }
    const auto writeAll = [&](const char *data, qint64 len) { return out.write(data, len); };
    const WriteResult result = decodeBlock(source, block, writeAll, state);
    if (result == WriteResult::Failed) {
        why = !out.result().reason.isEmpty() ? out.result().reason
              : source.damaged()             ? source.damage()
                                             : QStringLiteral("the package file cannot be read");
        // A read that failed because the file was cut or rewritten is a
        // changed package, not a damaged one.
        if (out.result().reason.isEmpty() && !source.verify())
            return WriteResult::SourceChanged;
    }
    if (result != WriteResult::Written)
        return result;
    if (state.stopped())
        return WriteResult::Aborted;
    // The bytes are the package's only while its file is still the one
    // opened: a file rewritten during the read gives another's bytes.
    if (!source.verify()) {
        why = source.damage();
        return WriteResult::SourceChanged;
    }
    if (!out.commit()) {
        why = out.result().reason;
        return WriteResult::Failed;
    }
    if (disk != dest)
        state.MadeFolders->noteWritten(disk);
    return WriteResult::Written;
}

constexpr qint64 kHeadBytes = 48;
const QString kChecksumsChanged = QStringLiteral("its checksums are not the ones it had when it was opened");
constexpr int kMostLinesShown = 50;

// The first bytes of the file as it is now, past any cache of the source.
// A read that fails marks the source (and so is said as what it is).
QByteArray headOf(sis::ByteSource &source)
{
    return source.readFresh(0, std::min(kHeadBytes, source.size()));
}

} // namespace

PackageIdentity identityOf(const QString &path, sis::ByteSource &source)
{
    PackageIdentity id;
    id.path = path;
    id.stamp = fileid::stampOfOpen(source.descriptor());
    id.head = headOf(source);
    return id;
}

QString packageChanged(const PackageIdentity &identity, sis::ByteSource &source)
{
    if (!source.verify())
        return source.damage();
    if (fileid::stampOfOpen(source.descriptor()) != identity.stamp)
        return QStringLiteral("it is not the file it was when it was opened");
    if (headOf(source) != identity.head)
        return source.unreadable() ? source.readFailure() : kChecksumsChanged;
    return {};
}

QString PackageWatch::changed()
{
    if (!m_held) {
        const QString why = packageChanged(m_identity, m_source);
        m_held = why.isEmpty();
        return why;
    }
    if (!m_source.verify())
        return m_source.damage();
    if (m_identity.stamp.modifiedNs % 1000000000 == 0 && headOf(m_source) != m_identity.head)
        return m_source.unreadable() ? m_source.readFailure() : kChecksumsChanged;
    return {};
}

QString packageChangedMessage(const QString &path, const QString &why)
{
    return QStringLiteral("File ") + path + QStringLiteral(" has changed since it was opened (") + why
           + QStringLiteral("): nothing more is extracted from it. Open it again to extract it.");
}

QString notWrittenLine(bool zlib, const QString &path, const QString &reason)
{
    return (zlib ? kExtractingErrorMessage : kCuttingErrorMessage) + path + QStringLiteral(": ") + reason;
}

QString zlibReason(WriteResult result)
{
    switch (result) {
    case WriteResult::ZlibBufferTooSmall: return QStringLiteral("its data inflates to more than recorded");
    case WriteResult::ZlibNoMemory: return QStringLiteral("not enough memory to inflate its data");
    case WriteResult::ZlibCorrupt: return QStringLiteral("its stored data is damaged");
    default: return {};
    }
}

QString notWrittenText(const QStringList &lines)
{
    QStringList shown = lines.mid(0, kMostLinesShown);
    // A full disk fails every file after it: the box must still fit the screen.
    if (lines.size() > kMostLinesShown)
        shown << QStringLiteral("... and %1 more files not written").arg(lines.size() - kMostLinesShown);
    return shown.join(QStringLiteral("\r\n"));
}

void reportNotWritten(ExtractionHost &host, const QStringList &lines)
{
    if (!lines.isEmpty())
        host.message(notWrittenText(lines), MsgIcon::Critical);
}

QString keptLine(const QString &path)
{
    return QStringLiteral("Not replaced ") + path + QStringLiteral(": the file already there was kept");
}

QString RunSummary::list() const
{
    if (notDone.isEmpty())
        return done.join(QStringLiteral("\r\n"));
    QStringList lines;
    // The header gives the counts: a line here may stand for many files.
    lines << notDoneVerb + QLatin1Char(':') << notDone;
    if (!done.isEmpty())
        lines << QString() << doneVerb + QLatin1Char(':') << done;
    return lines.join(QStringLiteral("\r\n"));
}

void showSummary(ExtractionHost &host, const RunSummary &summary)
{
    host.showResult(summary.header, summary.list(), summary.folder);
}

RunSummary extractionSummary(const QString &folder, const ExtractOneResult &result, qint64 written)
{
    RunSummary s;
    s.folder = folder;
    s.done = result.resultList.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    s.notDone << result.notWritten;
    for (const QString &path : result.kept)
        s.notDone << keptLine(path);
    // A changed package's line says itself that nothing more was extracted.
    if (!result.changedLine.isEmpty())
        s.notDone << result.changedLine;
    else if (result.notReached > 0)
        s.notDone << QStringLiteral("Stopped at \"No to all\": %1 more file(s) not extracted").arg(result.notReached);
    if (s.complete()) {
        s.header = QStringLiteral("The following files were extracted to ") + folder;
        return s;
    }
    // The files meant: those written, those named as not written, and
    // those a stop or a changed package left unvisited.
    const qint64 meant = written + result.notWritten.size() + result.kept.size() + result.notReached;
    s.header = QStringLiteral("The extraction was not complete: %1 of %2 files were extracted to ")
                   .arg(written)
                   .arg(meant)
               + folder;
    return s;
}

// A file written into a run's hidden folder that could not take its name
// at the run's end.
QString unplacedLine(const fileid::Unplaced &file)
{
    return kExtractingErrorMessage + file.path + QStringLiteral(": ")
           + (file.reason.isEmpty() ? QStringLiteral("a file or folder took its name while the extraction ran")
                                    : file.reason);
}

QStringList dropUnplaced(const QList<fileid::Unplaced> &files, ExtractOneResult &result, ExtractionState &state)
{
    QStringList lines;
    for (const fileid::Unplaced &file : files) {
        const QString &path = file.path;
        if (result.written.removeOne(path)) {
            --state.ExtractedFileCount;
            // The written list names a file by its path or by its name.
            QStringList listed = result.resultList.split(QStringLiteral("\r\n"));
            if (listed.removeOne(path) || listed.removeOne(lastComponent(path).trimmed()))
                result.resultList = listed.join(QStringLiteral("\r\n"));
        }
        lines << unplacedLine(file);
    }
    result.notWritten << lines;
    return lines;
}

RunFolders::RunFolders(ExtractionState &state) : m_state(state), m_made(std::make_unique<fileid::NewFolders>())
{
    m_state.MadeFolders = m_made.get();
}

RunFolders::~RunFolders()
{
    place();
    m_state.MadeFolders = nullptr;
}

QList<fileid::Unplaced> RunFolders::place()
{
    return m_made->place();
}

bool tellsSummary(const ExtractOneResult &result, const ExtractionState &state, qint64 written)
{
    // Stopped from outside (the window closed, the program ending): the
    // person who stopped it is not waiting for an account.
    if (state.stopped() && !state.StoppedAtQuestion)
        return false;
    return written != 0 || !result.notWritten.isEmpty() || !result.kept.isEmpty() || !result.changedLine.isEmpty()
           || result.notReached > 0;
}

WriteResult decodeBlock(sis::ByteSource &source, const BlockWrite &block,
                        const std::function<bool(const char *, qint64)> &write, ExtractionState &state)
{
    if (!source.holds(block.offset, block.length))
        return WriteResult::Failed;
    if (!block.zlib) {
        QByteArray chunk;
        for (qint64 done = 0; done < block.length;) {
            if (state.stopped())
                return WriteResult::Aborted;
            const qint64 n = std::min(kCopyChunk, block.length - done);
            if (!source.read(block.offset + done, n, chunk) || !write(chunk.constData(), n))
                return WriteResult::Failed;
            done += n;
        }
        return WriteResult::Written;
    }
    qint64 pos = 0;
    bool writeFailed = false;
    const auto read = [&](char *buf, qint64 max) -> qint64 {
        const qint64 n = std::min(max, block.length - pos);
        if (n > 0 && !source.read(block.offset + pos, n, buf))
            return -1;
        pos += n;
        return n;
    };
    const auto sink = [&](const char *data, qint64 len) {
        if (!write(data, len)) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    qint64 produced = 0;
    const session::InflateStatus st =
        session::inflateStream(read, sink, block.uncompressed, [&] { return state.stopped(); }, &produced);
    switch (st) {
    case session::InflateStatus::Ok:
        // A stream that gives less than recorded is as damaged as a cut one.
        return produced == block.uncompressed ? WriteResult::Written : WriteResult::ZlibCorrupt;
    case session::InflateStatus::OverLimit: return WriteResult::ZlibBufferTooSmall;
    case session::InflateStatus::NoMemory: return WriteResult::ZlibNoMemory;
    case session::InflateStatus::Corrupt: return WriteResult::ZlibCorrupt;
    case session::InflateStatus::Stopped: return writeFailed ? WriteResult::Failed : WriteResult::Aborted;
    }
    return WriteResult::Failed;
}

QString lastComponent(const QString &path)
{
    const int i = path.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? path : path.mid(i + 1);
}

QString folderOf(const QString &path)
{
    const int i = path.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : path.left(i + 1);
}

QString withSlash(QString s)
{
    if (!s.isEmpty() && !s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
    return s;
}

void failurePath(ExtractionState &state, ExtractionHost &host, ExtractOneResult &result)
{
    host.message(kPathInvalidMessage, MsgIcon::Exclamation);
    state.IsExtracting = false;
    result.end = RunEnd::FailurePath;
}

bool beginRun(ExtractSettings &settings, ExtractionState &state, ExtractionHost &host, ExtractOneResult &result)
{
    state.NamelessFileCounter = 0;
    state.HandledFileCount = 0;
    state.StoppedAtQuestion = false;
    state.IsExtracting = true;
    settings.extpath = withSlash(settings.extpath.trimmed());
    if (settings.extpath.isEmpty())
        settings.extpath = withSlash(host.chooseExtractionFolder().trimmed());
    result.extpath = settings.extpath;
    if (!settings.extpath.isEmpty())
        return true;
    state.IsExtractionAborted = true;
    state.IsExtracting = false;
    result.end = RunEnd::NoFolder;
    return false;
}

QString unreservedPath(const QString &root, const QString &path)
{
    const QString r = withSlash(root);
    if (r.isEmpty() || !path.startsWith(r))
        return path;
    QStringList parts = path.mid(r.size()).split(QLatin1Char('/'));
    for (QString &part : parts)
        part = unreservedName(part);
    return r + parts.join(QLatin1Char('/'));
}

QString renamedNote(const WriteOutcome &w)
{
    if (w.renamedFrom.isEmpty())
        return {};
    return QStringLiteral(" (renamed file, original name %1 is reserved for temporary files)").arg(w.renamedFrom);
}

// ---- The replace question -------------------------------------------------

QString sizeText(qint64 n)
{
    QLocale loc = QLocale::system();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    if (n <= 1024)
        return QString::number(n) + QStringLiteral(" bytes");
    if (n < 1048576)
        return loc.toString(double(n) / 1024.0, 'f', 2) + QStringLiteral(" KB");
    return loc.toString(double(n) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QString shownPath(const QString &path)
{
    if (path.size() <= 30)
        return path;
    return path.left(18) + QStringLiteral(" .../..") + path.right(30);
}

ReplacePrompt replacePrompt(const QString &path, qint64 newSize, const QDateTime &now, const QString &saveAsPath,
                            const QString &onDisk)
{
    const QLocale loc = QLocale::system();
    const auto stamp = [&](const QDateTime &t) {
        return QStringLiteral("modified: ") + loc.toString(t.date(), QLocale::LongFormat) + QStringLiteral(", ")
               + loc.toString(t.time(), QLocale::LongFormat);
    };
    const QFileInfo existing(onDisk.isEmpty() ? path : onDisk);
    ReplacePrompt p;
    p.path = path;
    p.saveAsPath = saveAsPath.isEmpty() ? path : saveAsPath;
    p.newSize = newSize;
    p.caption = QStringLiteral("Confirm File Replace");
    p.nameLine = QStringLiteral("File '") + shownPath(path) + QStringLiteral("'\r\nalready exist in the specific folder.");
    p.existingLine = sizeText(existing.size()) + QStringLiteral("\r\n") + stamp(existing.lastModified());
    p.newLine = sizeText(newSize) + QStringLiteral("\r\n") + stamp(now);
    return p;
}

ReplaceOutcome confirmReplace(const QString &path, qint64 newSize, ExtractionState &state, ExtractionHost &host,
                              const QString &saveAsPath)
{
    ReplaceOutcome out;
    out.path = path;
    if (state.stopped()) {
        out.decision = ReplaceDecision::Stop;
        return out;
    }
    // Anything under the name counts, a dangling link included: one lstat.
    // In a folder the run keeps hidden only a file it wrote there can be.
    const QString disk = state.MadeFolders ? state.MadeFolders->onDisk(path) : path;
    if (disk != path) {
        if (!state.MadeFolders->written(disk))
            return out;
    } else if (struct stat st{}; fileid::nothingThere(fileid::lookAt(AT_FDCWD, QFile::encodeName(disk).constData(), st))) {
        // Only a name known to be free goes without the question: one that
        // cannot be looked at may hold the user's file.
        return out;
    }
    if (state.ReplaceYesToAll)
        return out;
    const ReplaceReply reply = host.askReplace(replacePrompt(path, newSize, host.now(), saveAsPath, disk));
    switch (reply.answer) {
    case ReplaceAnswer::Yes: break;
    case ReplaceAnswer::YesToAll: state.ReplaceYesToAll = true; break;
    case ReplaceAnswer::No:
        out.decision = ReplaceDecision::Skip;
        ++state.KeptFileCount;
        break;
    case ReplaceAnswer::NoToAll:
    case ReplaceAnswer::Closed:
        state.IsExtractionAborted = true;
        state.StoppedAtQuestion = true;
        out.decision = ReplaceDecision::Stop;
        break;
    case ReplaceAnswer::SaveAs:
        if (reply.saveAsPath.isEmpty()) {
            out.decision = ReplaceDecision::Skip;
        } else {
            out.decision = ReplaceDecision::WriteElsewhere;
            out.path = reply.saveAsPath;
        }
        break;
    }
    return out;
}

// ---- Host defaults ----------------------------------------------------------

MsgAnswer ExtractionHost::message(const QString &text, MsgIcon icon, MsgButtons buttons)
{
    MessageRequest r;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    r.title = kTitle;
    return UserInteraction::instance().message(r);
}

ReplaceReply ExtractionHost::askReplace(const ReplacePrompt &p)
{
    return ExtractionDialogs::instance().askReplace(p);
}

QString ExtractionHost::saveAsPath(const QString &suggestedName)
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Save;
    r.title = QStringLiteral("Save Extracted File As");
    r.fileName = suggestedName;
    r.filter = QStringLiteral("Any File (*)");
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
    return a.accepted && !a.paths.isEmpty() ? a.paths.first() : QString();
}

void ExtractionHost::openWithAssociatedApp(const QString &path)
{
    QString name = lastComponent(path);
    Module1::OpenWithAssociatedApp(name);
}

void ExtractionHost::showResult(const QString &header, const QString &list, const QString &folder)
{
    ExtractionDialogs::instance().showResult(resultFace(header, list, folder));
}

// ---- The block writer ------------------------------------------------------

bool makeFoldersBelow(const QString &root, const QString &folder, fileid::NewFolders *made)
{
    const QString r = withSlash(QDir::cleanPath(root));
    const QString f = unreservedPath(r, withSlash(QDir::cleanPath(folder)));
    if (r.isEmpty() || !f.startsWith(r))
        return false;
    // The root is the user's own folder: made whole when missing.
    if (!QFileInfo(r).isDir() && !QDir().mkpath(r))
        return false;
    if (isSymlink(r.chopped(1)))
        return false;
    const QStringList parts = f.mid(r.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = r;
    for (const QString &part : parts) {
        at += part;
        const QString disk = made ? made->folderOnDisk(at) : at;
        if (isSymlink(disk))
            return false;
        if (!QFileInfo(disk).isDir()) {
            if (QFileInfo::exists(disk) || !(made ? made->make(at) : QDir().mkdir(at)))
                return false;
        }
        at += QLatin1Char('/');
    }
    return true;
}

WriteOutcome writeBlock(sis::ByteSource &source, const BlockWrite &block, ExtractionState &state,
                        ExtractionHost &host)
{
    WriteOutcome out;
    out.path = block.dest;
    if (state.stopped()) {
        out.result = WriteResult::Aborted;
        return out;
    }
    if (block.zlib && block.emptyIsNullEntry && (block.length == 0 || block.uncompressed == 0)
        && block.mode == WriteMode::ExtractionFolder) {
        // Nothing stored to inflate (a null entry).
        out.result = WriteResult::NullEntry;
        return out;
    }
    switch (block.mode) {
    case WriteMode::ExtractionFolder: {
        QString dest = unreservedPath(block.root, block.dest);
        if (dest != block.dest)
            out.renamedFrom = block.dest;
        if (dest.endsWith(QLatin1Char('/'))) {
            ++state.NamelessFileCounter;
            dest += namelessNumber(state.NamelessFileCounter, block.nameless);
            out.nameless = true;
        }
        out.path = dest;
        // The Symbian 9 copy of a nameless file offers its folder, not its
        // number, for Save As; every other writer offers the path written.
        const bool folderProposal = out.nameless && block.nameless == NamelessStyle::ThreeDigits && !block.zlib;
        const ReplaceOutcome q = confirmReplace(dest, block.zlib ? block.uncompressed : block.length, state, host,
                                                folderProposal ? block.dest : QString());
        if (q.decision == ReplaceDecision::Stop) {
            out.result = WriteResult::Aborted;
            return out;
        }
        if (q.decision == ReplaceDecision::Skip) {
            out.result = WriteResult::Declined;
            return out;
        }
        if (q.decision == ReplaceDecision::WriteElsewhere) {
            dest = q.path;       // the user's own choice
            out.path = dest;
        } else if (!sis::liesUnder(block.root, dest)) {
            out.result = WriteResult::Failed;
            out.reason = QStringLiteral("it would lie outside the folder ") + block.root;
            return out;
        }
        out.result = writeData(source, block, dest, state, out.reason);
        if (out.result == WriteResult::Written && !out.renamedFrom.isEmpty() && state.IsBatchExtracting)
            state.BatchRenamed << out.path + renamedNote(out);
        return out;
    }
    case WriteMode::SaveAs: {
        const QString chosen = host.saveAsPath(unreservedName(sis::sanitizeComponent(block.dest)));
        if (chosen.isEmpty()) {
            out.result = WriteResult::Declined;
            return out;
        }
        out.path = chosen;
        out.result = writeData(source, block, chosen, state, out.reason);
        return out;
    }
    case WriteMode::Open: {
        const QString folder = withSlash(block.tempFolder) + QStringLiteral("Corvane/");
        if (block.tempFolder.isEmpty() || !makeFoldersBelow(block.tempFolder, folder)) {
            out.result = WriteResult::Failed;
            out.reason = QStringLiteral("the folder ") + folder + QStringLiteral(" cannot be made");
            return out;
        }
        QString name = block.dest;
        if (name.isEmpty() || name.endsWith(QLatin1Char('/'))) {
            name = namelessNumber(state.NamelessFileCounter, block.nameless);
            out.nameless = true;
        }
        const QString asNamed = folder + sis::sanitizeComponent(lastComponent(name));
        const QString dest = unreservedPath(folder, asNamed);
        if (dest != asNamed)
            out.renamedFrom = asNamed;
        out.path = dest;
        if (!sis::liesUnder(folder, dest)) {
            out.result = WriteResult::Failed;
            out.reason = QStringLiteral("it would lie outside the folder ") + folder;
            return out;
        }
        out.result = writeData(source, block, dest, state, out.reason);
        if (out.result == WriteResult::Written)
            host.openWithAssociatedApp(dest);
        return out;
    }
    }
    return out;
}

// ---- Form8.ExtractOne --------------------------------------------------------

namespace {

bool containsCi(const QString &hay, const QString &needle)
{
    return hay.contains(needle, Qt::CaseInsensitive);
}

// The contents-list row the main window's selected tree node names, -1 when none.
int matchNode(const sis::legacy::LegacySisRead &read, const QString &nodeText)
{
    for (int i = 0; i < int(read.fileList.size()); ++i) {
        const auto &row = read.fileList[std::size_t(i)];
        if (!row.target.isEmpty()) {
            if (containsCi(nodeText, row.type) && containsCi(nodeText, row.target))
                return i;
            continue;
        }
        if (!row.uid.isEmpty() && containsCi(nodeText, row.uid))
            return i;
        const int slash = row.original.lastIndexOf(QLatin1Char('\\'));
        const QString name = slash < 0 ? row.original : row.original.mid(slash + 1);
        if (containsCi(nodeText, row.type) && containsCi(nodeText, name))
            return i;
    }
    return -1;
}

QString zlibMessage(WriteResult r)
{
    switch (r) {
    case WriteResult::ZlibBufferTooSmall: return kBufferTooSmallMessage;
    case WriteResult::ZlibNoMemory: return kNoMemoryMessage;
    case WriteResult::ZlibCorrupt: return kInputCorruptedMessage;
    default: return {};
    }
}

// The copying writers' whole-file test: a file cut before the last block's
// offset is refused as a whole, also for the blocks that lie before the cut.
bool cutShort(const OpenedPackage &package, const BlockWrite &block)
{
    const auto &rows = package.read.storedBlocks;
    return !block.zlib && !rows.empty() && package.source->size() < qint64(rows.back().offset);
}

// The block written, unless the package changed since it was opened: then
// nothing is written and the outcome says how it changed.
WriteOutcome writeUnlessChanged(const OpenedPackage &package, PackageWatch &watch, const BlockWrite &block,
                                ExtractionState &state, ExtractionHost &host)
{
    const QString changed = watch.changed();
    if (!changed.isEmpty()) {
        WriteOutcome w;
        w.result = WriteResult::SourceChanged;
        w.reason = changed;
        return w;
    }
    return writeBlock(*package.source, block, state, host);
}

// The stored bytes of row, as the package keeps them.
BlockWrite blockOf(const OpenedPackage &package, const sis::legacy::StoredBlockRow &row)
{
    BlockWrite block;
    block.offset = row.offset;
    block.length = row.length;
    block.uncompressed = row.uncompress;
    block.zlib = package.read.blocksCompressed;
    return block;
}

// Where row's block goes: the destination and the root it must lie below.
void destinationOf(const OpenedPackage &package, const sis::legacy::StoredBlockRow &row,
                   const ExtractSettings &settings, QString &dest, QString &root)
{
    if (settings.extractAllToOne) {
        root = settings.extpath + QStringLiteral("bin/")
               + sis::sanitizeComponent(package.read.SisBaseName.trimmed()) + QLatin1Char('/');
        // The name the read gave it in this layout: two files of one name
        // in different folders do not meet in the one folder.
        dest = root + row.flatName;
    } else {
        root = withSlash(package.readOutputFolder) + QStringLiteral("bin/");
        dest = row.name;
    }
}

} // namespace

ExtractOneResult ExtractOne(const OpenedPackage &package, const ExtractOneRequest &request,
                            ExtractSettings settings, ExtractionState &state, ExtractionHost &host)
{
    ExtractOneResult result;
    const auto &read = package.read;
    const QString fileName = request.FileName.toLower();
    const bool treeNode = request.selectedOnly && request.Id != 0;

    if (!beginRun(settings, state, host, result))
        return result;

    state.ExtractedFileCount = 0;
    host.progress(-1);

    if (fileName.isEmpty()) {
        const QString bin = settings.extpath + QStringLiteral("bin");
        if (!QFileInfo(bin).isDir() && (!QDir().mkpath(bin) || isSymlink(bin))) {
            failurePath(state, host, result);
            return result;
        }
    }
    state.ReplaceYesToAll = false;

    if (!package.source) {
        state.IsExtracting = false;
        return result;
    }

    int entry = -1;
    if (treeNode)
        entry = matchNode(read, request.nodeText);
    else if (request.selectedOnly)
        entry = request.selectedContentRow;

    const bool anyEntry = !request.selectedOnly || entry >= 0;
    const qint64 fileLength = package.source->size();
    PackageWatch watch(package.identity, *package.source);
    RunFolders runFolders(state);
    // Folders made (or found sound) in this run are not walked again.
    QSet<QString> madeFolders;
    // Files the user declined, and files not written for any other reason.
    int declinedFiles = 0, otherwiseUnwritten = 0;
    // A run over every file tells what went wrong once, in its summary at
    // the end; a one-file run tells it at once.
    const bool allFiles = !request.selectedOnly;
    const auto &rows = read.storedBlocks;
    // The files from row `from` on that the run would have written.
    const auto filesFrom = [&](std::size_t from) {
        qint64 n = 0;
        for (std::size_t j = from; j < rows.size(); ++j)
            n += sis::legacy::storesData(rows[j], read.blocksCompressed) ? 1 : 0;
        return n;
    };
    if (anyEntry) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto &row = rows[i];
            if (state.stopped()) {
                // What a stop at the replace question left unvisited.
                if (allFiles)
                    result.notReached = filesFrom(i);
                break;
            }
            // A record that stores nothing is never written (no empty file for it).
            bool take = sis::legacy::storesData(row, read.blocksCompressed);
            if (take && request.selectedOnly) {
                take = row.index == entry + 1;
                if (treeNode)
                    take = take && row.uncompress != 0;
            }
            if (take) {
                if (row.outsideFile || qint64(row.offset) + qint64(row.length) > fileLength) {
                    state.IsExtractionAborted = true;
                    state.IsExtracting = false;
                    host.message(kCorruptedMessage, MsgIcon::Critical);
                    result.end = RunEnd::CorruptedBlock;
                    return result;
                }
                BlockWrite block = blockOf(package, row);
                QString dest, root;
                destinationOf(package, row, settings, dest, root);
                if (treeNode && fileName == QLatin1String("null")) {
                    block.mode = WriteMode::SaveAs;
                    block.dest = lastComponent(row.name);
                } else if (treeNode && !fileName.isEmpty()) {
                    block.mode = WriteMode::Open;
                    block.dest = lastComponent(row.name);
                    block.tempFolder = settings.tempFolder;
                } else {
                    block.dest = dest;
                    block.root = root;
                    const QString folder = folderOf(dest);
                    if (fileName.isEmpty() && !madeFolders.contains(folder)) {
                        if (!makeFoldersBelow(root, folder, state.MadeFolders)) {
                            failurePath(state, host, result);
                            return result;
                        }
                        madeFolders.insert(folder);
                    }
                }
                if (cutShort(package, block)) {
                    host.message(kCorruptedMessage, MsgIcon::Critical);
                    ++otherwiseUnwritten;
                    continue;
                }
                const WriteOutcome w = writeUnlessChanged(package, watch, block, state, host);
                if (w.result == WriteResult::SourceChanged) {
                    // Another package's bytes under this one's names: nothing more.
                    const QString changed = packageChangedMessage(package.identity.path, w.reason);
                    if (allFiles) {
                        result.changedLine = changed;
                        result.notReached = filesFrom(i);
                    } else {
                        host.message(changed, MsgIcon::Critical);
                    }
                    result.sourceChanged = true;
                    ++otherwiseUnwritten;
                    break;
                }
                if (w.result == WriteResult::Failed)
                    result.notWritten << notWrittenLine(block.zlib, w.path, w.reason);
                else if (!zlibReason(w.result).isEmpty())
                    result.notWritten << notWrittenLine(block.zlib, w.path, zlibReason(w.result));
                if (w.result == WriteResult::Declined) {
                    ++declinedFiles;
                    result.kept << w.path;
                } else if (w.result == WriteResult::Aborted && state.stopped()) {
                    // Stopped at this file: it is the first of those not reached.
                    if (allFiles)
                        result.notReached = filesFrom(i);
                    break;
                } else if (w.result != WriteResult::Written) {
                    ++otherwiseUnwritten;
                }
                if (w.result == WriteResult::Written) {
                    ++state.ExtractedFileCount;
                    result.written << w.path;
                    if (block.mode != WriteMode::ExtractionFolder)
                        result.resultList += w.path;
                    else if (w.nameless)
                        result.resultList += QString::number(state.NamelessFileCounter) + kNamelessSuffix;
                    else
                        result.resultList += w.path + renamedNote(w);
                    result.resultList += QStringLiteral("\r\n");
                } else if (!allFiles && !zlibMessage(w.result).isEmpty()) {
                    host.message(zlibMessage(w.result), MsgIcon::Exclamation);
                }
                if (allFiles) {
                    ++state.HandledFileCount;
                    host.progress(percentDone(state));
                }
            }
            if (row.uncompress == 0)
                result.nullBlock = true;
        }
    }

    otherwiseUnwritten += int(dropUnplaced(runFolders.place(), result, state).size());
    state.IsExtracting = false;
    result.declined = declinedFiles > 0 && otherwiseUnwritten == 0;
    if (request.selectedOnly) {
        // The two messages tell apart whether the package holds a null block
        // anywhere, also when no row matched the selection.
        for (const auto &row : read.storedBlocks)
            result.nullBlock = result.nullBlock || row.uncompress == 0;
        if (state.ExtractedFileCount != 0 && !result.notWritten.isEmpty()) {
            // Part of the entry written (one file per language), part not:
            // the one summary says both.
            const QString folder = folderOf(result.written.first());
            showSummary(host, extractionSummary(folder, result, state.ExtractedFileCount));
        } else if (fileName != QLatin1String("open") && state.ExtractedFileCount != 0) {
            host.message(QStringLiteral("File extracted to ") + result.resultList, MsgIcon::Information);
        } else if (result.sourceChanged) {
            // Told as it was found.
        } else if (!result.notWritten.isEmpty()) {
            // The file itself could not be written: named with the reason,
            // not blamed on the package.
            reportNotWritten(host, result.notWritten);
        } else if (state.stopped() || result.declined) {
            // Stopped by the user (Cancel at the replace question, the close
            // prompt) or the file declined (No): nothing is shown, as after
            // such an all-files run; nothing written here is no sign of a
            // damaged package or a null entry.
        } else if (!read.fileList.empty() && fileName.isEmpty()) {
            if (result.nullBlock) {
                host.message(kNullFileMessage, MsgIcon::Exclamation);
            } else {
                host.message(kRestartMessage, MsgIcon::Critical);
                result.end = RunEnd::Restart;
            }
        }
        return result;
    }
    // One account at the end: what was written, and what was not and why.
    if (fileName != QLatin1String("open") && tellsSummary(result, state, state.ExtractedFileCount)) {
        const QString folder = settings.extpath + QStringLiteral("bin/") + read.SisBaseName.trimmed();
        showSummary(host, extractionSummary(folder, result, state.ExtractedFileCount));
    }
    return result;
}

// ---- Form8.BatchExtract --------------------------------------------------------

int BatchExtract(const OpenedPackage &package, const QString &FileName, const ExtractSettings &settings,
                 ExtractionState &state, ExtractionHost &host)
{
    const auto &read = package.read;
    state.BatchFileName = FileName;
    state.IsBatchExtracting = true;
    state.ExtractedFileCount = 0;
    state.HandledFileCount = 0;

    const auto progress = [&] {
        const QString status = state.ExtractedFileCount == state.ExtractableFileCount
                                   ? QStringLiteral("Extracted %1 of %2").arg(state.ExtractedFileCount).arg(state.ExtractableFileCount)
                                   : QStringLiteral("Extracting %1 %").arg(percentDone(state));
        host.batchStatus(state.BatchRow, status, -1);
    };

    const qint64 fileLength = package.source ? package.source->size() : 0;
    std::optional<PackageWatch> watch;
    if (package.source)
        watch.emplace(package.identity, *package.source);
    int notWritten = 0;
    RunFolders runFolders(state);
    for (const auto &row : read.storedBlocks) {
        if (state.IsBatchFailed || state.IsBatchStopRequested || state.stopped() || !package.source)
            break;
        // A record that stores nothing is never written (no empty file for it).
        if (!sis::legacy::storesData(row, read.blocksCompressed))
            continue;
        if (row.outsideFile || qint64(row.offset) + qint64(row.length) > fileLength) {
            state.IsExtractionAborted = true;
            state.IsExtracting = false;
            if (!host.ignoreProcessErrors())
                host.message(QStringLiteral("File ") + FileName + QStringLiteral(" is corrupted or dammaged!"),
                             MsgIcon::Critical);
            host.batchStatus(state.BatchRow,
                             QStringLiteral("Corrupted@extracted %1 of %2")
                                 .arg(state.ExtractedFileCount)
                                 .arg(state.ExtractableFileCount),
                             kColourRed);
            ++state.BatchSucceededCount;
            return 0;
        }
        BlockWrite block = blockOf(package, row);
        destinationOf(package, row, settings, block.dest, block.root);
        if (!makeFoldersBelow(block.root, folderOf(block.dest), state.MadeFolders)) {
            // Nothing was cut or inflated yet: the extraction itself failed.
            state.BatchNotWritten << kExtractingErrorMessage + block.dest + QStringLiteral(": the folder ")
                                         + folderOf(block.dest) + QStringLiteral(" cannot be made");
            ++notWritten;
            continue;
        }
        if (cutShort(package, block)) {
            if (!host.ignoreProcessErrors())
                host.message(kCorruptedMessage, MsgIcon::Critical);
            continue;
        }
        const WriteOutcome w = writeUnlessChanged(package, *watch, block, state, host);
        if (w.result == WriteResult::SourceChanged) {
            state.BatchNotWritten << packageChangedMessage(FileName, w.reason);
            ++notWritten;
            break;
        }
        if (w.result == WriteResult::Failed) {
            state.BatchNotWritten << notWrittenLine(block.zlib, w.path, w.reason);
            ++notWritten;
        }
        ++state.HandledFileCount;
        if (w.result == WriteResult::Written) {
            ++state.ExtractedFileCount;
            progress();
        } else if (!zlibMessage(w.result).isEmpty()) {
            host.batchStatus(state.BatchRow, QStringLiteral("Internal Error"), kColourRed);
            state.IsBatchFailed = true;
            host.message(zlibMessage(w.result), MsgIcon::Exclamation);
        }
    }
    // Every file left in the run's folders had been written by it.
    for (const fileid::Unplaced &file : runFolders.place()) {
        --state.ExtractedFileCount;
        state.BatchNotWritten << unplacedLine(file);
        ++notWritten;
    }
    // A shortfall from files that could not be written is no sign of a
    // damaged package: those files are named with their reasons instead.
    if (state.IsExtracting && !read.fileList.empty() && state.ExtractedFileCount < state.ExtractableFileCount
        && !state.stopped() && notWritten == 0)
        state.BatchSummary += FileName + QStringLiteral(" is corrupted\r\n");
    state.IsExtracting = false;
    return 1;
}

// ---- Form8.ProgressTask --------------------------------------------------------

int percentDone(const ExtractionState &state)
{
    if (state.ExtractableFileCount <= 0)
        return -1;
    return int(std::min(state.HandledFileCount, state.ExtractableFileCount) * 100 / state.ExtractableFileCount);
}

ProgressDrawing ProgressTask(int percent, bool explorerVisible, const ExtractionState &state)
{
    ProgressDrawing d;
    if (percent < 0 || percent > 100 || explorerVisible || state.IsBatchExtracting)
        return d;
    d.draw = true;
    d.percent = percent;
    // Once every file is handled, the line says how many were written: the
    // last one handled is not always the last one extracted.
    d.text = state.HandledFileCount >= state.ExtractableFileCount
                 ? QStringLiteral("Extracted %1 of %2 files").arg(state.ExtractedFileCount).arg(state.ExtractableFileCount)
                 : QStringLiteral("Extract file %1 of %2").arg(state.HandledFileCount).arg(state.ExtractableFileCount);
    return d;
}

} // namespace explorer
