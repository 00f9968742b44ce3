#include "explorer/Extraction.h"

#include "explorer/ExtractionDialogs.h"
#include "platform/files/FileLooks.h"
#include "platform/files/FileWriter.h"
#include "platform/files/ReservedNames.h"
#include "platform/files/SameFile.h"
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
// The replace question's name line: a path up to kWholePath characters
// whole, a longer one cut to about kPathHead of its start and kPathTail
// of its end.
constexpr qsizetype kWholePath = 60, kPathHead = 24, kPathTail = 36;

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

enum class Standing { Folder, Nothing, Other, Unseen };

// What stands at path, a link not followed; a look that fails is Unseen,
// *failure saying why.
Standing standingAt(const QString &path, QString *failure)
{
    struct stat st{};
    const int err = fileid::lookAt(AT_FDCWD, QFile::encodeName(path).constData(), st);
    if (err == 0)
        return S_ISDIR(st.st_mode) ? Standing::Folder : Standing::Other;
    if (fileid::nothingThere(err))
        return Standing::Nothing;
    if (failure)
        *failure = fileid::lookFailure(path, err);
    return Standing::Unseen;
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

QString keptPackedLine(const QStringList &kept)
{
    return QStringLiteral("A build of the package's script packs the kept files as they are, not the SIS file's own: ")
           + kept.join(QStringLiteral(", "));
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
    // The script made from the package names the kept files: a build of it
    // packs them, not the package's own, and is told so.
    if (!result.kept.isEmpty())
        s.notDone << keptPackedLine(result.kept);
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

void failurePath(ExtractionState &state, ExtractionHost &host, ExtractOneResult &result, const QString &why)
{
    host.message(why.isEmpty() ? kPathInvalidMessage : kPathInvalidMessage + QStringLiteral("\r\n\r\n") + why,
                 MsgIcon::Exclamation);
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
    if (path.size() <= kWholePath)
        return path;
    // Cut between folders, the cut a folder of its own ("…"), so that no
    // part of a name reads as a name or a step up; the file's name is whole.
    const qsizetype headEnd = path.lastIndexOf(QLatin1Char('/'), kPathHead - 1);
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/'));
    qsizetype tailStart = path.indexOf(QLatin1Char('/'), path.size() - kPathTail);
    if (tailStart < 0 || tailStart > nameStart)
        tailStart = nameStart;
    if (headEnd < 0 || tailStart <= headEnd + 1)
        return path;
    return path.left(headEnd + 1) + QStringLiteral("\u2026") + path.mid(tailStart);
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
    // In a folder the run keeps hidden only a file it wrote there can be.
    const QString disk = state.MadeFolders ? state.MadeFolders->onDisk(path) : path;
    if (disk != path) {
        if (!state.MadeFolders->written(disk))
            return out;
    } else if (const fileid::ReplaceCheck there = fileid::replaceCheck(disk);
               there.verdict == fileid::ReplaceCheck::Free) {
        return out;
    } else if (there.verdict == fileid::ReplaceCheck::Failed) {
        // A name that cannot be looked at may hold the user's file: not
        // written, and said why.
        out.decision = ReplaceDecision::Fail;
        out.reason = there.failure;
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

bool makeFoldersBelow(const QString &root, const QString &folder, fileid::NewFolders *made, QString *failure)
{
    const QString r = withSlash(QDir::cleanPath(root));
    const QString f = unreservedPath(r, withSlash(QDir::cleanPath(folder)));
    if (r.isEmpty() || !f.startsWith(r))
        return false;
    // The root is the user's own folder: made whole when missing; a link
    // there is refused as at every level below.
    Standing rootStands = standingAt(r.chopped(1), failure);
    if (rootStands == Standing::Nothing && QDir().mkpath(r))
        rootStands = standingAt(r.chopped(1), failure);
    if (rootStands != Standing::Folder)
        return false;
    const QStringList parts = f.mid(r.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = r;
    for (const QString &part : parts) {
        at += part;
        const Standing there = standingAt(made ? made->folderOnDisk(at) : at, failure);
        if (there == Standing::Nothing ? !(made ? made->make(at) : QDir().mkdir(at)) : there != Standing::Folder)
            return false;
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
        if (q.decision == ReplaceDecision::Fail) {
            out.result = WriteResult::Failed;
            out.reason = q.reason;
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
        if (QString unseen; block.tempFolder.isEmpty() || !makeFoldersBelow(block.tempFolder, folder, nullptr, &unseen)) {
            out.result = WriteResult::Failed;
            out.reason = !unseen.isEmpty() ? unseen : QStringLiteral("the folder ") + folder + QStringLiteral(" cannot be made");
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

ExtractOneResult runExtraction(const RunFiles &files, const PackageIdentity &identity,
                               const std::shared_ptr<sis::ByteSource> &source, const ExtractOneRequest &request,
                               ExtractSettings settings, ExtractionState &state, ExtractionHost &host)
{
    ExtractOneResult result;
    const QString fileName = request.FileName.toLower();
    const bool selected = request.selectedOnly;
    // A run over every file writes into the folder, whatever name it is given.
    const bool intoFolder = !selected || fileName.isEmpty();

    host.progress(-1);
    state.ExtractedFileCount = 0;
    if (!beginRun(settings, state, host, result))
        return result;
    if (QString unseen; intoFolder && !makeFoldersBelow(settings.extpath, settings.extpath + QStringLiteral("bin"),
                                                        nullptr, &unseen)) {
        failurePath(state, host, result, unseen);
        return result;
    }
    state.ReplaceYesToAll = false;

    int declinedFiles = 0, otherwiseUnwritten = 0;
    const auto end = [&] {
        state.IsExtracting = false;
        result.declined = declinedFiles > 0 && otherwiseUnwritten == 0;
        return result;
    };
    if (!source)
        return end();

    const bool batch = state.IsBatchExtracting;
    // A run over every file of the explorer or the main window tells what
    // went wrong once, in its summary at the end; a one-file run tells it
    // at once; a Batch Files run in its final summary.
    const bool summarised = !selected && !batch;
    const auto filesFrom = [&](std::size_t from) {
        qint64 n = 0;
        for (std::size_t j = from; j < files.size(); ++j)
            n += files.meant(j) ? 1 : 0;
        return n;
    };
    PackageWatch watch(identity, *source);
    RunFolders runFolders(state);
    // Folders made (or found sound) in this run are not walked again.
    QSet<QString> madeFolders;
    // Where each file written went, as a one-file run's message names it.
    QStringList whereWritten;

    for (std::size_t i = 0; i < files.size(); ++i) {
        if (state.stopped()) {
            // What a stop at the replace question left unvisited.
            if (summarised)
                result.notReached = filesFrom(i);
            break;
        }
        if (!files.meant(i))
            continue;
        const RunFile f = files.file(i, settings);
        if (f.corrupt) {
            state.IsExtractionAborted = true;
            state.IsExtracting = false;
            host.message(kCorruptedMessage, MsgIcon::Critical);
            result.end = RunEnd::CorruptedBlock;
            return result;
        }
        WriteOutcome w;
        if (const QString changed = watch.changed(); !changed.isEmpty()) {
            w.result = WriteResult::SourceChanged;
            w.reason = changed;
        } else if (QString unseen; intoFolder && !f.folder.isEmpty() && !madeFolders.contains(f.folder)
                                   && !makeFoldersBelow(f.folderRoot, f.folder, state.MadeFolders, &unseen)) {
            // A folder that cannot be made ends the run: told, and the
            // window recovers. One that could not be looked at keeps its
            // file from being written, named with the reason.
            if (unseen.isEmpty()) {
                failurePath(state, host, result);
                return end();
            }
            w.result = WriteResult::Failed;
            w.path = f.block.dest;
            w.reason = unseen;
        } else if (f.cutShort) {
            host.message(kCorruptedMessage, MsgIcon::Critical);
            ++otherwiseUnwritten;
            continue;
        } else {
            madeFolders.insert(f.folder);
            w = files.write(f, state, host);
        }
        if (w.result == WriteResult::SourceChanged) {
            // Another package's bytes under this one's names: nothing more.
            const QString text = packageChangedMessage(identity.path, w.reason);
            if (batch) {
                state.BatchNotWritten << text;
            } else if (summarised) {
                result.changedLine = text;
                result.notReached = filesFrom(i);
            } else {
                host.message(text, MsgIcon::Critical);
            }
            result.sourceChanged = true;
            ++otherwiseUnwritten;
            break;
        }
        if (w.result == WriteResult::Aborted && state.stopped()) {
            // Stopped at this file: it is the first of those not reached.
            if (summarised)
                result.notReached = filesFrom(i);
            break;
        }
        if (w.result == WriteResult::Declined) {
            ++declinedFiles;
            result.kept << w.path;
        } else if (w.result != WriteResult::Written) {
            ++otherwiseUnwritten;
        }
        if (w.result == WriteResult::Written) {
            result.written << w.path;
            if (f.counted)
                ++state.ExtractedFileCount;
            // Each file named where it is; with every file in the package's
            // one folder, which the header names, by its name.
            const QString note = w.nameless ? kNamelessSuffix : renamedNote(w);
            whereWritten << w.path + note;
            if (f.block.mode != WriteMode::ExtractionFolder || !files.listsNamesOnly(settings))
                result.resultList += w.path + note;
            else if (w.nameless || !w.renamedFrom.isEmpty())
                result.resultList += lastComponent(w.path) + note;
            else
                result.resultList += f.name.trimmed();
            result.resultList += QStringLiteral("\r\n");
        } else if (w.result != WriteResult::Declined && w.result != WriteResult::NullEntry
                   && w.result != WriteResult::Aborted) {
            const QString reason = w.reason.isEmpty() ? zlibReason(w.result) : w.reason;
            const QString line = notWrittenLine(f.block.zlib, w.path.isEmpty() ? f.shown : w.path, reason);
            result.notWritten << line;
            if (batch)
                state.BatchNotWritten << line;
            if (!summarised) {
                if (const QString box = files.zlibBox(w.result, f); !box.isEmpty())
                    host.message(box, MsgIcon::Exclamation);
            }
        }
        if (f.counted && !selected) {
            ++state.HandledFileCount;
            host.progress(percentDone(state));
        }
        if (selected && files.firstFileOnly())
            break;
    }

    const QStringList unplaced = dropUnplaced(runFolders.place(), result, state);
    otherwiseUnwritten += int(unplaced.size());
    if (batch)
        state.BatchNotWritten << unplaced;
    end();
    if (batch)
        return result;
    if (!selected) {
        // One account at the end: what was written, and what was not and why.
        if (tellsSummary(result, state, state.ExtractedFileCount))
            showSummary(host, extractionSummary(files.packageFolder(settings), result, state.ExtractedFileCount));
        return result;
    }
    if (state.ExtractedFileCount != 0 && !result.notWritten.isEmpty()) {
        // Part of the entry written (one file per language), part not: the
        // one summary says both.
        showSummary(host, extractionSummary(folderOf(result.written.first()), result, state.ExtractedFileCount));
    } else if (fileName != QLatin1String("open") && state.ExtractedFileCount != 0) {
        QString text;
        for (const QString &where : whereWritten)
            text += where + QStringLiteral("\r\n");
        host.message(kFileExtractedTo + text, MsgIcon::Information);
    } else if (result.sourceChanged) {
        // Told as it was found.
    } else if (!result.notWritten.isEmpty()) {
        // The file itself could not be written: named with the reason, not
        // blamed on the package.
        reportNotWritten(host, result.notWritten);
    } else if (state.stopped() || result.declined) {
        // Stopped by the user (Cancel at the replace question, the close
        // prompt) or the file declined (No): nothing is shown, as after
        // such an all-files run.
    } else if (fileName.isEmpty()) {
        files.nothingWritten(result, host);
    }
    return result;
}

namespace {

// The old format's stored blocks, as a run writes them.
class LegacyFiles : public RunFiles {
public:
    LegacyFiles(const OpenedPackage &package, const ExtractOneRequest &request)
        : m_package(package), m_request(request), m_fileName(request.FileName.toLower()),
          m_treeNode(request.selectedOnly && request.Id != 0)
    {
        if (m_treeNode)
            m_entry = matchNode(package.read, request.nodeText);
        else if (request.selectedOnly)
            m_entry = request.selectedContentRow;
    }
    std::size_t size() const override { return m_package.read.storedBlocks.size(); }
    bool meant(std::size_t i) const override
    {
        const auto &row = m_package.read.storedBlocks[i];
        // A record that stores nothing is never written (no empty file for it).
        if (!sis::legacy::storesData(row, m_package.read.blocksCompressed))
            return false;
        if (!m_request.selectedOnly)
            return true;
        return m_entry >= 0 && row.index == m_entry + 1 && (!m_treeNode || row.uncompress != 0);
    }
    RunFile file(std::size_t i, const ExtractSettings &settings) const override
    {
        const auto &row = m_package.read.storedBlocks[i];
        RunFile f;
        f.corrupt = row.outsideFile || qint64(row.offset) + qint64(row.length) > m_package.source->size();
        f.block = blockOf(m_package, row);
        QString dest, root;
        destinationOf(m_package, row, settings, dest, root);
        f.shown = dest;
        f.name = lastComponent(dest);
        if (m_treeNode && m_fileName == QLatin1String("null")) {
            f.block.mode = WriteMode::SaveAs;
            f.block.dest = lastComponent(row.name);
        } else if (m_treeNode && !m_fileName.isEmpty()) {
            f.block.mode = WriteMode::Open;
            f.block.dest = lastComponent(row.name);
            f.block.tempFolder = settings.tempFolder;
        } else {
            f.block.dest = dest;
            f.block.root = root;
            f.folder = folderOf(dest);
            f.folderRoot = root;
        }
        f.cutShort = cutShort(m_package, f.block);
        return f;
    }
    WriteOutcome write(const RunFile &f, ExtractionState &state, ExtractionHost &host) const override
    {
        return writeBlock(*m_package.source, f.block, state, host);
    }
    QString zlibBox(WriteResult result, const RunFile &) const override { return zlibMessage(result); }
    QString packageFolder(const ExtractSettings &settings) const override
    {
        return settings.extpath + QStringLiteral("bin/") + m_package.read.SisBaseName.trimmed();
    }
    void nothingWritten(ExtractOneResult &result, ExtractionHost &host) const override
    {
        const auto &read = m_package.read;
        if (read.fileList.empty())
            return;
        // The two messages tell apart whether the package holds a null
        // block anywhere, also when no row matched the selection.
        for (const auto &row : read.storedBlocks)
            result.nullBlock = result.nullBlock || row.uncompress == 0;
        if (result.nullBlock) {
            host.message(kNullFileMessage, MsgIcon::Exclamation);
        } else {
            host.message(kRestartMessage, MsgIcon::Critical);
            result.end = RunEnd::Restart;
        }
    }

private:
    const OpenedPackage &m_package;
    const ExtractOneRequest &m_request;
    QString m_fileName;
    bool m_treeNode;
    int m_entry = -1;
};

} // namespace

ExtractOneResult ExtractOne(const OpenedPackage &package, const ExtractOneRequest &request,
                            ExtractSettings settings, ExtractionState &state, ExtractionHost &host)
{
    return runExtraction(LegacyFiles(package, request), package.identity, package.source, request,
                         std::move(settings), state, host);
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
        if (QString unseen; !makeFoldersBelow(block.root, folderOf(block.dest), state.MadeFolders, &unseen)) {
            // Nothing was cut or inflated yet: the extraction itself failed.
            state.BatchNotWritten << kExtractingErrorMessage + block.dest + QStringLiteral(": ")
                                         + (!unseen.isEmpty() ? unseen
                                                              : QStringLiteral("the folder ") + folderOf(block.dest)
                                                                    + QStringLiteral(" cannot be made"));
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
