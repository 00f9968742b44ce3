#include "session/OpenByType.h"

#include "platform/Folders.h"
#include "platform/UserInteraction.h"
#include "session/FileOnDisk.h"
#include "session/PackageFile.h"
#include "session/PkgTextFile.h"
#include "session/SessionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace session {

namespace {

const QString kTitle = QStringLiteral("Corvane");

OpenEntryRules dropOnTree()
{
    return OpenEntryRules{}; // the routine itself
}

OpenEntryRules openSession()
{
    OpenEntryRules r;
    r.busyTest = false;
    r.clearStubSisBeforeChoice = true;
    r.bitmapBranch = false;
    r.dragPauseAfterPackage = true;
    r.dragPauseAfterText = true;
    r.sisCaptionBeforeExport = true;
    return r;
}

OpenEntryRules dropOnWindow()
{
    OpenEntryRules r;
    r.prompt = SavePrompt::OneBlank;
    return r;
}

OpenEntryRules dropOnFrame()
{
    return OpenEntryRules{};
}

OpenEntryRules commandLine()
{
    OpenEntryRules r;
    r.busyTest = false;
    r.prompt = SavePrompt::None;
    r.reset = ResetCaller::CommandLine;
    r.dragPauseAfterPackage = true;
    r.dragPauseAfterSession = true;
    r.dragPauseAfterText = true;
    r.markSavedAtEnd = true;
    // Nothing on screen yet names the file the start was given.
    r.namesFileInFailures = true;
    return r;
}

OpenEntryRules handOver()
{
    OpenEntryRules r;
    r.busyTest = false;
    r.waitWhileBusy = true;
    r.bitmapBranch = false;
    r.dragPauseAfterPackage = true;
    r.dragPauseAfterSession = true;
    r.dragPauseAfterText = true;
    r.sisCaptionBeforeExport = true;
    r.sisExplorerModeByLoadForm = true;
    r.namesFileInFailures = true;
    return r;
}

OpenEntryRules recentFiles()
{
    OpenEntryRules r;
    r.prompt = SavePrompt::OneBlank;
    r.recordsRecent = false;
    return r;
}

bool recordedType(FileType t)
{
    return t == FileType::PackageFile || t == FileType::SessionFile || t == FileType::SisFile
        || t == FileType::PkgText;
}

// The numeric value of a setting text: its leading whole number, 0 when none.
int leadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    qsizetype digits = i;
    while (digits < t.size() && t[digits] >= QLatin1Char('0') && t[digits] <= QLatin1Char('9') && digits - i < 9)
        ++digits;
    return digits > i ? t.left(digits).toInt() : 0;
}

QString baseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

} // namespace

FileType fileTypeOf(const QString &path)
{
    const QString p = path.toLower();
    if (p.endsWith(QLatin1String(".cpf")))
        return FileType::PackageFile;
    if (p.endsWith(QLatin1String(".csd")))
        return FileType::SessionFile;
    if (p.endsWith(QLatin1String(".sis")) || p.endsWith(QLatin1String(".sisx")))
        return FileType::SisFile;
    if (p.endsWith(QLatin1String(".pkg")) || p.endsWith(QLatin1String(".txt")))
        return FileType::PkgText;
    if (p.endsWith(QLatin1String(".mbm")))
        return FileType::Bitmap;
    return FileType::Unknown;
}

const OpenEntryRules &rulesOf(OpenEntry entry)
{
    static const OpenEntryRules tree = dropOnTree();
    static const OpenEntryRules open = openSession();
    static const OpenEntryRules window = dropOnWindow();
    static const OpenEntryRules frame = dropOnFrame();
    static const OpenEntryRules command = commandLine();
    static const OpenEntryRules hand = handOver();
    static const OpenEntryRules recent = recentFiles();
    switch (entry) {
    case OpenEntry::OpenSession:
        return open;
    case OpenEntry::DropOnWindow:
        return window;
    case OpenEntry::DropOnFrame:
        return frame;
    case OpenEntry::DropOnTree:
        return tree;
    case OpenEntry::CommandLine:
        return command;
    case OpenEntry::HandOver:
        return hand;
    case OpenEntry::RecentFiles:
        return recent;
    }
    return tree;
}

QString handOverRefusal(const QString &path)
{
    // A start of ours sends an absolute path, never longer than a path
    // can be here.
    const QByteArray name = QFile::encodeName(path);
    if (!QDir::isAbsolutePath(path) || name.contains('\0'))
        return QStringLiteral("not an absolute path");
    if (name.size() >= 4096)
        return QStringLiteral("the path is too long");
    // Opened to learn the system's reason; not blocking on a pipe.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular)
        return QStringLiteral("not a file");
    const FileType type = fileTypeOf(path);
    if (!recordedType(type))
        return QStringLiteral("unknown file type");
    return {};
}

namespace {

const QString kErrorOpening = QStringLiteral("Error opening file: ");

} // namespace

QString namedOpenFailure(const QString &path, const QString &message)
{
    return message.contains(path) ? message : kErrorOpening + path + QStringLiteral("\r\n") + message;
}

QString namedRefusal(const QString &path, const QString &why)
{
    QString sentence = why;
    if (!sentence.isEmpty())
        sentence[0] = sentence[0].toUpper();
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return namedOpenFailure(path, sentence);
}

QString unsaidOpenFailure(const QString &path, OpenOutcome outcome, const QString &failure)
{
    if (outcome == OpenOutcome::Failed)
        return failure.isEmpty() ? QStringLiteral("the file could not be opened") : QString();
    if (outcome != OpenOutcome::NothingToOpen)
        return {};
    // Gone, or no file, between a check and the open: the open itself says
    // nothing of it.
    const QString why = handOverRefusal(path);
    return why.isEmpty() ? QStringLiteral("not a file") : why;
}

QString openFailureReason(const QString &message)
{
    const qsizetype lineEnd = message.indexOf(QStringLiteral("\r\n"));
    return message.startsWith(kErrorOpening) && lineEnd >= 0 ? message.mid(lineEnd + 2) : message;
}

namespace {

OpenOutcome openPath(const OpenRequest &request, const OpenEntryRules &rules, SessionState &live, OpenHost &host,
                     const SessionEnvironment &env, RecentFiles &recent, const QString &defaultPackageName,
                     bool &refusedSome)
{
    std::optional<QString> chosen = request.path;
    if (request.entry == OpenEntry::OpenSession) {
        chosen = host.chooseFile();
        if (!chosen)
            return OpenOutcome::Cancelled;
    }
    if (!chosen || chosen->isEmpty())
        return OpenOutcome::NothingToOpen;
    QString path = *chosen;
    // The quotes a command line may wrap a path in are dropped; a name that
    // itself holds a double quote (allowed here) names its file as given.
    if (request.entry == OpenEntry::CommandLine || request.entry == OpenEntry::HandOver)
        path = folders::commandLineFile(path);
    // Nothing is ever created here: a folder or a missing file opens nothing.
    if (!QFileInfo(path).isFile())
        return OpenOutcome::NothingToOpen;
    // The session names its file from where it was found, not from the
    // working folder of the moment: a save writes it back there.
    path = QFileInfo(path).absoluteFilePath();

    const FileType type = fileTypeOf(path);
    if (type == FileType::Bitmap && rules.bitmapBranch) {
        host.openBitmap(path);
        return OpenOutcome::Bitmap;
    }
    if (!recordedType(type)) {
        MsgBox(kErrorOpening + path + QStringLiteral("\r\nUnknown file type."),
               MsgButtons::Ok, MsgIcon::Critical, kTitle);
        return OpenOutcome::UnknownType;
    }
    if (rules.recordsRecent && recent.SaveMRU(path))
        host.recentFilesChanged(recent.items());

    // The candidate starts from the state the reset will leave.
    const ResetList &resetList = resetListFor(rules.reset);
    SessionState base = live;
    resetSessionState(base, resetList, env, defaultPackageName);

    SessionState candidate;
    QString message;
    QString refusedMessage; // the statements the session cannot hold, said after the open
    bool ok = false;
    bool dragPause = false;
    switch (type) {
    case FileType::PackageFile: {
        PackageReadResult r = readPackageFile(path, base, env.colours);
        ok = r.ok;
        message = r.message;
        if (ok) {
            candidate = std::move(r.candidate);
            candidate.OutputSisPath = baseName(path);
        }
        dragPause = rules.dragPauseAfterPackage;
        break;
    }
    case FileType::SessionFile: {
        SessionReadResult r = readSessionFile(path, base, env);
        ok = r.ok;
        message = r.message;
        if (ok) {
            candidate = std::move(r.candidate);
            candidate.OutputSisPath = baseName(path);
        }
        dragPause = rules.dragPauseAfterSession;
        break;
    }
    case FileType::PkgText: {
        PkgTextReadResult r = readPkgTextFile(path, base, env, [&host](int current) {
            return host.askPlatform(current);
        });
        ok = r.status == PkgTextReadResult::Status::Ok;
        message = r.message;
        if (ok) {
            candidate = std::move(r.candidate);
            if (r.compile.refusedLineCount > 0)
                refusedMessage = refusedAtOpenMessage(path, r.compile);
        }
        else if (r.status == PkgTextReadResult::Status::Cancelled)
            return OpenOutcome::Cancelled;
        dragPause = rules.dragPauseAfterText;
        break;
    }
    case FileType::SisFile: {
        candidate = base;
        const QString fileName = QFileInfo(path).fileName();
        candidate.OutputSisPath = fileName;
        if (rules.sisCaptionBeforeExport)
            candidate.SessionTabCaption = fileName;
        const bool explorerMode = rules.sisExplorerModeByLoadForm
            && (request.loadForm == QLatin1String("1") || request.loadForm == QLatin1String("2"));
        candidate.OpenedSisPath = path;
        ok = host.openSisPackage(path, explorerMode, candidate);
        if (ok) {
            // Named after the file the reader read: after the ".sisx"
            // rename offer that is the renamed file.
            if (candidate.OpenedSisPath.isEmpty())
                candidate.OpenedSisPath = path;
            const QString readName = QFileInfo(candidate.OpenedSisPath).fileName();
            candidate.OutputSisPath = readName;
            const qsizetype sis = readName.lastIndexOf(QLatin1String(".sis"), -1, Qt::CaseInsensitive);
            candidate.SessionFilePath = sis >= 0 ? readName.left(sis) : readName;
            candidate.SessionTabCaption = candidate.SessionFilePath;
        }
        break;
    }
    default:
        break;
    }
    if (!ok) {
        if (!message.isEmpty()) {
            MsgBox(rules.namesFileInFailures ? namedOpenFailure(path, message) : message, MsgButtons::Ok,
                   MsgIcon::Critical, kTitle);
            host.openFailed(message);
        }
        return OpenOutcome::Failed;
    }

    host.applyResetEffects(resetList);
    // A session made from a SIS file starts a new undo history whatever
    // the entry's reset left.
    if (resetList.deleteUndoWorkFile || type == FileType::SisFile)
        deleteUndoWorkFile(env.toolFolder);
    live = std::move(candidate);
    // Whatever the entry's reset kept, the file opened is another session:
    // no snapshot of the one before is ever its own.
    live.UndoIndex = 0;
    live.UndoTop = 0;
    live.LastUndoOperation.clear();
    live.UndoFiles = {};
    // The readers recorded the file as they read it (a save asks before it
    // writes over another program's version); a SIS file is no session file.
    if (type == FileType::SisFile)
        live.SessionFileOnDisk = live.SessionFileSeenOutside = {};
    host.sessionOpened(type, dragPause);
    // Statements the session cannot hold are said, never dropped unseen at
    // the next save.
    if (!refusedMessage.isEmpty()) {
        refusedSome = true;
        MsgBox(refusedMessage, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
    }
    return OpenOutcome::Opened;
}

} // namespace

OpenOutcome OpenByType(const OpenRequest &request, SessionState &live, OpenHost &host,
                       const SessionEnvironment &env, RecentFiles &recent, const QString &defaultPackageName)
{
    const OpenEntryRules &rules = rulesOf(request.entry);
    if (rules.zeroBaselineFirst)
        live.ScriptLengthBaseline = 0;

    // The command line opens only when the main window is the first window.
    if (request.entry == OpenEntry::CommandLine && leadingNumber(request.loadForm) != 0)
        return OpenOutcome::NothingToOpen;

    OpenOutcome outcome = OpenOutcome::Opened;
    bool gaveUpChanges = false;
    bool refusedSome = false; // the opened file holds statements the session left out
    [&] {
        // An empty command line opens nothing; only its final step runs.
        if (request.entry == OpenEntry::CommandLine && (!request.path || request.path->isEmpty())) {
            outcome = OpenOutcome::NothingToOpen;
            return;
        }
        if (rules.windowRefusals) {
            if (host.isSisExplorerVisible()) {
                MsgBox(QStringLiteral("Please close SIS Explorer window before proceed"), MsgButtons::Ok,
                       MsgIcon::Exclamation, kTitle);
                outcome = OpenOutcome::Refused;
                return;
            }
            if (host.isBatchFilesVisible()) {
                MsgBox(QStringLiteral("Please close Batch Files window before proceed"), MsgButtons::Ok,
                       MsgIcon::Exclamation, kTitle);
                outcome = OpenOutcome::Refused;
                return;
            }
        }
        if (host.isBusy()) {
            if (rules.waitWhileBusy) {
                outcome = OpenOutcome::Deferred;
                return;
            }
            if (rules.busyTest) {
                outcome = OpenOutcome::Busy;
                return;
            }
        }
        // What a window holds counts as a change of the session the question asks about.
        if (rules.prompt != SavePrompt::None && !host.placePendingInput(PendingInput::Use::Replace)) {
            outcome = OpenOutcome::Cancelled;
            return;
        }
        if (rules.prompt != SavePrompt::None && !live.SessionFilePath.isEmpty() && !live.IsSessionSaved) {
            const QString text = saveQuestion(live, rules.prompt == SavePrompt::TwoBlanks);
            MsgAnswer a = MsgBox(text, MsgButtons::YesNoCancel, MsgIcon::Exclamation, kTitle);
            if (a == MsgAnswer::Cancel) {
                outcome = OpenOutcome::Cancelled;
                return;
            }
            // Go on only when the changes are safe: saved, or given up.
            if (a == MsgAnswer::Yes && !host.saveSession()) {
                outcome = OpenOutcome::SaveFailed;
                return;
            }
            gaveUpChanges = a == MsgAnswer::No;
            live.IsSessionSaved = true;
        }
        if (rules.clearStubSisBeforeChoice)
            live.IsStubSis = false;
        outcome = openPath(request, rules, live, host, env, recent, defaultPackageName, refusedSome);
    }();

    // "No" gave the changes up for a new session only: when none was
    // adopted, the session is still the changed one and a later close asks.
    if (gaveUpChanges && outcome != OpenOutcome::Opened)
        live.IsSessionSaved = false;
    if (rules.markSavedAtEnd)
        live.IsSessionSaved = true;
    // The session differs from its file: a save or a close asks about it.
    if (outcome == OpenOutcome::Opened && refusedSome)
        live.IsSessionSaved = false;
    return outcome;
}

} // namespace session
