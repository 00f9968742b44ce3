#include "shell/startup/Startup.h"

#include "converter/PictomillRules.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "platform/WorkFoldersHold.h"
#include "platform/desktop/ProgramLauncher.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriter.h"
#include "platform/windowdir/CommandMailbox.h"
#include "platform/windowdir/WindowHelpers.h"
#include "shell/Module1.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Module1 {

using windowdir::AppTitle;
using windowdir::SendOutcome;
using windowdir::SetAppTitle;
using windowdir::WindowDirectory;
using windowdir::WindowHandle;

namespace {

const QString kTitle = QStringLiteral("Corvane");
const QString kNewInstanceTitle = QStringLiteral("Corvane New Instance");

bool startHiddenDefault(const QString &program, const QStringList &arguments)
{
    const std::shared_ptr<desktop::StartedRun> run = desktop::ProgramLauncher::instance().startDetached({program, arguments, {}});
    KeepAgentRun(run);
    return run != nullptr;
}

bool isUsableFolder(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

// The setting as a flag the way the settings are written ("True"/"False",
// or a number where anything but 0 is true); other text keeps the default.
bool settingIsTrue(const QString &value, bool fallback)
{
    const QString v = value.trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double n = v.toDouble(&ok);
    return ok ? n != 0 : fallback;
}

void pause(const StartupOptions &options)
{
    QThread::msleep(ulong(qMax(1, options.handOverPollMs)));
}

// Brings the running copy to the front. This start keeps its own title
// meanwhile: it may still look for the copy afterwards.
void bringCopyToFront()
{
    windowdir::ActivatePrevInstance(kTitle);
    SetAppTitle(kNewInstanceTitle);
}

// Step 11 with the look-up retried: a running copy that is itself starting
// may show its application window before its main window, or a window may
// still lack its command box. Stops when the copy ends or begins to end;
// gives up quietly after the time limit.
WindowHandle findRunningCommandBox(const StartupOptions &options, const QString &copy)
{
    WindowDirectory *dir = WindowDirectory::instance();
    QDeadlineTimer deadline(options.handOverRetryMs);
    for (;;) {
        const WindowHandle box = CommandMailbox::FindTextBox(kTitle);
        if (!box.isNull() && box.instance == copy)
            return box;
        if (!dir->isRunning(copy) || dir->isEnding(copy) || deadline.hasExpired())
            return {};
        pause(options);
    }
}

// Steps 11 and 12: the command line handed to the running copy, which
// answers at once whether it took the file into its queue, and later what
// became of its open. A copy that has begun to end takes nothing (a file
// it had queued it hands back): this start waits until it is gone and
// offers the file again. When no copy shows, the one start that takes the
// program's claim goes on as the copy; every other start waits for that
// copy's window and hands its file to it. A copy holds the claim until its
// end is over, so a start never runs beside a copy that is still ending.
HandOver handOver(const StartupOptions &options, QDeadlineTimer &patience, bool &metCopy)
{
    WindowDirectory *dir = WindowDirectory::instance();
    QString met; // the copy met last
    metCopy = false;
    bool broughtToFront = false; // once, when the file first waits or at the end
    const auto toFront = [&broughtToFront] {
        if (!broughtToFront)
            bringCopyToFront();
        broughtToFront = true;
    };
    for (;;) {
        const WindowHandle app = windowdir::FindApplicationWindow(kTitle);
        if (app.isNull()) {
            if (dir->claim(kTitle))
                return HandOver::None;
            // A copy that is ending (its windows go first) or one that is
            // starting and shows nothing yet holds the claim.
            if (patience.hasExpired())
                return met.isEmpty() ? HandOver::NotTaken : HandOver::StillEnding;
            pause(options);
            continue;
        }
        const QString copy = met = app.instance;
        metCopy = true;
        if (dir->isEnding(copy)) {
            if (patience.hasExpired())
                return HandOver::StillEnding;
            pause(options);
            continue;
        }
        if (options.commandLine.isEmpty()) {
            bringCopyToFront();
            return HandOver::BroughtToFront;
        }
        // A name this program cannot hold is no file to hand over.
        if (!options.commandLineName.problem.isEmpty()) {
            LastHandOverFile = options.commandLineName.shown;
            LastHandOverRefusal = options.commandLineName.problem;
            bringCopyToFront();
            return HandOver::Refused;
        }
        // The copy has another working folder: it gets the path from ours.
        // It answers at once that the file waits in its queue (or why it
        // cannot open it), and later what became of the open.
        const QString file = folders::commandLineFile(options.commandLine);
        windowdir::OfferAnswer answer;
        const WindowHandle box = findRunningCommandBox(options, copy);
        if (!box.isNull())
            answer = dir->offerText(box, file, int(qMax<qint64>(patience.remainingTime(), options.handOverPollMs)),
                                    options.handOverPatienceMs, [&] {
                                        // The user sees the copy, and a question before the file, now.
                                        toFront();
                                        // Said once, however many copies the file is offered to.
                                        if (!LastHandOverQueued && options.handOverWaiting)
                                            options.handOverWaiting();
                                        LastHandOverQueued = true;
                                    });
        switch (answer.outcome) {
        case SendOutcome::Taken:
            toFront();
            return HandOver::Taken;
        case SendOutcome::Refused:
            LastHandOverFile = file;
            LastHandOverRefusal = answer.why;
            toFront();
            return HandOver::Refused;
        case SendOutcome::Cancelled:
            LastHandOverFile = file;
            toFront();
            return HandOver::Cancelled;
        case SendOutcome::Ending:
        case SendOutcome::NoAnswer:
            break;
        }
        // A copy ended at once (SIGKILL, or SIGINT where it is not caught)
        // closes its line before its lock is gone: waited for, so that the
        // file goes to the copy that follows instead of being said to wait
        // in a copy that no longer runs. One that had taken the file surely
        // ends; one that refused the line may be a live copy whose line is
        // broken: waited for briefly.
        if (answer.lineClosed) {
            QDeadlineTimer gone(answer.queued ? options.handOverPatienceMs : WindowDirectory::kSendTimeoutMs);
            while (dir->isRunning(copy) && !gone.hasExpired())
                pause(options);
        }
        // Refused by a copy that is ending (a queued file is handed back
        // then), or no answer from one that has begun to end or gone
        // meanwhile: looked at again.
        if (answer.outcome == SendOutcome::Ending || !dir->isRunning(copy) || dir->isEnding(copy)) {
            if (answer.queued)
                patience = QDeadlineTimer(options.handOverPatienceMs); // its end is waited for from now
            if (patience.hasExpired())
                return HandOver::StillEnding;
            pause(options);
            continue;
        }
        toFront();
        return answer.queued ? HandOver::Unanswered : HandOver::NotTaken;
    }
}

} // namespace

QString HandOverLine(HandOver outcome, bool withCommandLine)
{
    switch (outcome) {
    case HandOver::None:
        break;
    case HandOver::Taken:
        return QStringLiteral("Corvane is already running: it opened the file.");
    case HandOver::BroughtToFront:
        return QStringLiteral("Corvane is already running: its window was brought to the front.");
    case HandOver::NotTaken:
        return QStringLiteral("Corvane is already running but did not answer: the file was not opened.");
    case HandOver::Refused: {
        // The copy's reason may end a sentence of its own.
        const bool ended = LastHandOverRefusal.endsWith(QLatin1Char('.')) || LastHandOverRefusal.endsWith(QLatin1Char('!'))
                           || LastHandOverRefusal.endsWith(QLatin1Char('?'));
        return QStringLiteral("Corvane is already running but cannot open %1: %2%3")
            .arg(LastHandOverFile, LastHandOverRefusal, ended ? QString() : QStringLiteral("."));
    }
    case HandOver::Cancelled:
        return QStringLiteral("Corvane is already running but did not open %1: the open was cancelled in Corvane.")
            .arg(LastHandOverFile);
    case HandOver::Unanswered:
        return QStringLiteral("Corvane is already running but stopped answering: the file waits there to be opened.");
    case HandOver::StillEnding:
        return withCommandLine ? QStringLiteral("Corvane is still ending: the file was not opened.")
                               : QStringLiteral("Corvane is still ending: no new copy was started.");
    }
    return {};
}

QString HandOverWaitingLine()
{
    return QStringLiteral("Corvane is already running: waiting for it to open the file.");
}

QString HandOverTakenBackLine()
{
    return QStringLiteral("Corvane ended before it opened the file: this start opens it.");
}

QString HandOverDisplayGoneLine(const QString &display)
{
    return QStringLiteral("Corvane ended before it opened the file, and the display %1 no longer answers: "
                          "the file was not opened.")
        .arg(display.isEmpty() ? QStringLiteral("it showed on") : display);
}

namespace {

bool isUtf8Text(const QByteArray &bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decode(bytes));
    return !decode.hasError();
}

// The bytes as text, each byte of no UTF-8 sequence as \xNN.
QString shownBytes(const QByteArray &bytes)
{
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        // A whole UTF-8 sequence as its text, else its first byte as a number.
        qsizetype n = 1;
        const uchar c = uchar(bytes[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        const QByteArray piece = bytes.mid(i, n);
        if (piece.size() == n && isUtf8Text(piece)) {
            out += QString::fromUtf8(piece);
            i += n;
        } else {
            out += QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return out;
}

} // namespace

CommandLineName CheckCommandLineName(const QList<QByteArray> &args, const QByteArray &folder)
{
    CommandLineName out;
    const QByteArray line = args.join(' ');
    // A relative name lies in the working folder, whose name counts too.
    const bool relative = !line.startsWith('/') && !line.startsWith("\"/");
    if (line.isEmpty() || (isUtf8Text(line) && (!relative || isUtf8Text(folder))))
        return out;
    out.problem = QStringLiteral("its name is not valid UTF-8");
    QString name = shownBytes(line);
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    if (relative)
        name = shownBytes(folder) + (folder.endsWith('/') ? QString() : QStringLiteral("/")) + name;
    out.shown = name;
    return out;
}

QString ProgramCommandLine()
{
    return QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
}

QString AmbrikPathIn(const QString &folder)
{
    return folders::joinPath(folder, QStringLiteral("Ambrik"));
}

void RecordCompanions(const QString &programFolder)
{
    // Here the programs sit side by side in one folder and no installer
    // runs: without this, the converter counts as not installed until it
    // has been started once by hand.
    const QString app = pictomill::kProgramName;
    const QString section = QStringLiteral("locate");
    const QString key = QStringLiteral("exe");
    if (!AppSettings::GetSetting(app, section, key).isEmpty())
        return;
    const QString exe = folders::joinPath(programFolder, pictomill::kProgramName);
    const QFileInfo info(exe);
    if (info.isFile() && info.isExecutable())
        AppSettings::SaveSetting(app, section, key, exe);
}

bool WriteVersionFile()
{
    if (!isUsableFolder(TempFolder))
        return false;
    // Replaced whole: a reader never sees half a file, and a link planted in
    // its place is replaced rather than written through.
    return fileid::replaceFile(TempFolder + QStringLiteral("Corvane/avs.dat"), ProgramVersion.toUtf8() + "\r\n").ok;
}

QStringList RecoverOwnFolders()
{
    // The signing jobs replace key pairs in the tool folder; a copy killed
    // there (or its makekeys) leaves its journal for this start.
    const QString temp = isUsableFolder(TempFolder) ? TempFolder + QStringLiteral("Corvane") : QString();
    QStringList notes;
    for (const QString &folder : {AppDataFolder, ToolFolder, temp})
        if (isUsableFolder(folder))
            notes << fileid::recoverInterruptedSets(folder);
    return notes;
}

namespace {

QMutex g_agentsMutex;
std::vector<std::shared_ptr<desktop::StartedRun>> g_agents;

} // namespace

void KeepAgentRun(const std::shared_ptr<desktop::StartedRun> &run)
{
    if (!run)
        return;
    QMutexLocker lock(&g_agentsMutex);
    std::erase_if(g_agents, [](const auto &r) { return r->waitForEnd(0); });
    g_agents.push_back(run);
}

bool EndAgentRuns(int waitMs, int endMs)
{
    std::vector<std::shared_ptr<desktop::StartedRun>> runs;
    {
        QMutexLocker lock(&g_agentsMutex);
        runs.swap(g_agents);
    }
    // Given their time first: an agent ended halfway leaves its tools for
    // the next start to write again.
    QDeadlineTimer wait(qMax(0, waitMs));
    for (const auto &run : runs)
        run->waitForEnd(int(qMax<qint64>(0, wait.remainingTime())));
    std::erase_if(runs, [](const auto &r) { return r->waitForEnd(0); });
    for (const auto &run : runs)
        run->terminate();
    QDeadlineTimer end(qMax(0, endMs));
    for (const auto &run : runs)
        run->waitForEnd(int(qMax<qint64>(0, end.remainingTime())));
    std::erase_if(runs, [](const auto &r) { return r->waitForEnd(0); });
    if (runs.empty())
        return true;
    // Still running: kept, so that a later look finds them again.
    QMutexLocker lock(&g_agentsMutex);
    g_agents.insert(g_agents.end(), runs.begin(), runs.end());
    return false;
}

QString WorkFoldersLockPath()
{
    return folders::workFoldersLockPath();
}

bool HoldWorkFolders(int waitMs)
{
    return folders::holdWorkFolders(waitMs);
}

bool WorkFoldersHeldAlone()
{
    return folders::workFoldersHeldAlone();
}

namespace {

// Steps 2 to 10: Ambrik's run, the work folders and this start's title;
// false when one of them fails.
bool prepare(const StartupOptions &options)
{
    const QString folder = options.programFolder.isEmpty() ? folders::programFolder() : options.programFolder;
    AmbrikPath = AmbrikPathIn(folder);
    // Before the agent writes into them: a copy that ends meanwhile leaves
    // them in place.
    HoldWorkFolders();
    ReadInstallerValues();
    if (!QFileInfo(AmbrikPath).isFile())
        AmbrikPath = InstallFolder + QStringLiteral("/Ambrik");
    if (QFileInfo(AmbrikPath).isFile()) {
        // Not waited for: the agent writes the tools while we go on.
        const auto start = options.startHidden ? options.startHidden : startHiddenDefault;
        if (!start(AmbrikPath, {QStringLiteral("init")}))
            return false;
    }

    // Work folders, only under absolute folders: nothing is ever created
    // relative to the working folder.
    if (!isUsableFolder(GetWinDir()) || !isUsableFolder(GetWinSystem()) || !isUsableFolder(GetTempDir())) {
        WindowsFolder = isUsableFolder(GetWinDir()) ? GetWinDir() + QLatin1Char('/') : QString();
        SystemFolder = isUsableFolder(GetWinSystem()) ? GetWinSystem() + QLatin1Char('/') : QString();
        return false;
    }
    if (!SetUpWorkFolders())
        return false;

    SetAppTitle(kNewInstanceTitle);
    return WindowDirectory::instance()->isPublishing();
}

} // namespace

FirstWindow Main(const StartupOptions &options)
{
    // Steps 1 to 12; a failing step skips the rest of them (no running copy
    // is looked for then) and the start goes on at step 13.
    LastHandOver = HandOver::None;
    LastHandOverQueued = false;
    LastHandOverFile.clear();
    LastHandOverRefusal.clear();
    StartCommandLineName = options.commandLineName;
    const bool handedOver = [&]() -> bool {
        if (options.getSisOpenWithApp)
            options.getSisOpenWithApp();
        if (!prepare(options))
            return false;
        QDeadlineTimer patience(options.handOverPatienceMs);
        bool metCopy = false;
        LastHandOver = handOver(options, patience, metCopy);
        if (LastHandOver != HandOver::None)
            return true;
        // The copy met has ended. Its end left the work folders to this
        // start, which held them; a copy that did not know that took them
        // with it, and the agent writes the tools again.
        if (metCopy && !QFileInfo(ToolFolder).isDir() && !prepare(options))
            return false;
        SetAppTitle(kTitle);
        return false;
    }();
    if (handedOver)
        return FirstWindow::None;
    if (AppTitle() != kTitle)
        SetAppTitle(kTitle);
    RecoverOwnFolders();

    // A store with something else in its place serves no values and is
    // never written over: the program runs on its defaults; one that cannot
    // be written keeps nothing of the run. Said once, here; the file types,
    // whose records would go into it, are left alone.
    const RegistryStore store = RegistryStore::currentUser();
    if (const QString notice = store.startNotice(kTitle); !notice.isEmpty())
        MsgBox(notice, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
    else if (options.registerFileTypes)
        options.registerFileTypes();
    RecordCompanions(options.programFolder.isEmpty() ? folders::programFolder() : options.programFolder);
    WriteVersionFile();

    if (settingIsTrue(ReadSetting(QStringLiteral("Corvane"), QStringLiteral("general"), QStringLiteral("splash"),
                                  QStringLiteral("True")),
                      true)) {
        SplashActive = true;
        return FirstWindow::Splash;
    }
    const QString loadForm =
        ReadSetting(QStringLiteral("Corvane"), QStringLiteral("general"), QStringLiteral("loadform"), QStringLiteral("0"));
    if (loadForm == QLatin1String("1")) {
        IsSessionSaved = true;
        return FirstWindow::Explorer;
    }
    if (loadForm == QLatin1String("2")) {
        IsSessionSaved = true;
        return FirstWindow::BatchFiles;
    }
    return FirstWindow::Main;
}

} // namespace Module1
