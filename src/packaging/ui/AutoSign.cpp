#include "packaging/ui/AutoSign.h"

#include "packaging/signing/SignVerdicts.h"
#include "packaging/signing/SigningCommands.h"
#include "packaging/signing/SigningTables.h"
#include "packaging/ui/BuildCommands.h"
#include "packaging/ui/ConsoleWindow.h"
#include "packaging/ui/Form15.h"
#include "packaging/ui/Form16.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/ProgramLauncher.h"
#include "platform/files/FileWriter.h"
#include "platform/files/OwnerOnlyFile.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "platform/windowdir/CommandMailbox.h"
#include "shell/Module1.h"
#include "shell/desktop/Companions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

namespace signui {

using namespace build::signing;

namespace {

const QString kTitle = QStringLiteral("Corvane");

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void enableMenu()
{
    buildui::EnableMenu();
}

void show(const QString &text, MsgIcon icon)
{
    MsgBox(text, MsgButtons::Ok, icon, kTitle);
}

QString tools()
{
    return Module1::ToolFolder;
}

std::shared_ptr<desktop::StartedRun> runAmbrik()
{
    return buildui::hooks.runAmbrik ? buildui::hooks.runAmbrik()
                                     : Module1::RunAmbrik(Form1::isLoaded() ? Form1::instance().session.TargetPlatform : 1);
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The signing's work files are outputs of the build as well: none of them
// may be a file the build reads. "" when none is.
QString workFilesRefusal()
{
    for (const QString &name : {files::kAutoKey, files::kAutoCert, files::kAutoSigned})
        if (const QString refused = buildui::outputRefusal(buildui::buildCopy(), tools() + name); !refused.isEmpty())
            return refused;
    return {};
}

void endAutoSign()
{
    AutoSignState &s = state();
    s.busy = false;
    QFile::remove(tools() + files::kAutoKey);
    QFile::remove(tools() + files::kAutoCert);
    closeRobot();
}

// Every end of automatic signing passes here: the Certificate Query and
// its wait go first, so that the menus come back as the idle window has
// them (while the query is up they wait for the build), then the build's
// record goes into the log, with why nothing was made.
void signingOver(bool made, const QString &why = {})
{
    AutoSignState &s = state();
    s.busy = false;
    if (!made)
        s.AutoSignResult = 2;
    if (Form16 *d = Form16::loaded()) {
        // Its end is this one: it does not abandon the signing again.
        d->ProceedClicked = true;
        d->unload();
    }
    enableMenu();
    buildui::SigningEnded(made, why);
}

// The work copies of the automatic signing and the files they stand for.
QList<WorkName> autoSignNames(const QString &target)
{
    const buildui::BuildCopy &build = buildui::buildCopy();
    QList<WorkName> names{{tools() + files::kAutoSigned, target}};
    if (build.signatureCount != 0) {
        names << WorkName{tools() + files::kAutoKey, buildui::signingFilePath(build, build.keyFile)}
              << WorkName{tools() + files::kAutoCert, buildui::signingFilePath(build, build.certificateFile)};
    }
    return names;
}

// The box and the log line of a signing after a build that failed.
QString autoSignFailure(const QString &verdict, const QString &reason = {})
{
    const QString target = state().AutoSignTarget;
    return signFailureMessage(verdict, reason, target, !target.isEmpty() && QFileInfo::exists(target));
}

void AutoSIgnSIS();

// The key tool's run: its console while it runs, and why it would be ended
// at its question, the robot having never come to answer it.
struct KeyToolRun
{
    QPointer<ConsoleWindow> console;
    std::optional<QString> robotMissing;
};

// typed: the password the user gave in makekeys' console, when it asked
// (the robot did not answer its question): the new key opens with it.
void makekeysEnded(int code, const QString &said, const std::optional<QString> &typed,
                   const std::optional<QString> &robotMissing)
{
    const bool made = code == 0 && QFileInfo(tools() + files::kAutoKey).isFile()
                      && QFileInfo(tools() + files::kAutoCert).isFile();
    if (!made) {
        closeRobot();
        // No copy of a key is left behind.
        QFile::remove(tools() + files::kAutoKey);
        // The job is over: its dialog and "Please Wait" go before the message.
        const QString message = autoSignFailure(robotMissing ? *robotMissing : makekeysFailedMessage(code, said));
        signingOver(false, message);
        show(message, MsgIcon::Critical);
        return;
    }
    if (typed)
        state().AutoSignPassword = *typed;
    Form1::instance().setBuildPanel(QStringLiteral("Signing..."));
    AutoSIgnSIS();
}

void AutoSIgnSIS()
{
    Form1 &f = Form1::instance();
    AutoSignState &s = state();
    if (Form16 *d = Form16::loaded(); d && d->isVisible())
        d->unload();
    const QString folder = tools();
    QFile::remove(folder + files::kSignResult);
    SignCommand c;
    c.toolFolder = folder;
    c.input = files::kBuiltSis;
    c.output = files::kAutoSigned;
    c.certificate = files::kAutoCert;
    c.key = files::kAutoKey;
    c.rsa = buildui::buildCopy().signatureAlgorithm != 0;
    c.password = s.AutoSignPassword;
    s.run = std::make_unique<toolrun::ToolBatchRun>();
    s.AutoSignResult = 0;
    s.runStarted = now();
    if (!s.run->start(signBatchSpec(c, Module1::TempFolder))) {
        const QString message =
            autoSignFailure(QStringLiteral("Signing Error: signsis could not be started"), s.run->errorString());
        s.run.reset();
        endAutoSign();
        signingOver(false, message);
        show(message, MsgIcon::Critical);
        return;
    }
    f.Timer13->start();
}

} // namespace

AutoSignState &state()
{
    static AutoSignState s;
    return s;
}

bool autoSignBusy()
{
    return state().busy;
}

int chosenRow(const QComboBox *c)
{
    const int row = c->currentIndex();
    return row >= 0 && c->currentText() == c->itemText(row) ? row : -1;
}

QString makekeysPath()
{
    return Module1::TempFolder + QStringLiteral("Corvane/makekeys");
}

namespace {

// The robots this program started: the one serving the current job, and
// those told to close, which are ended should the word not reach them.
// While the serving robot's window is awaited, `looking` ticks.
struct RobotRuns
{
    std::shared_ptr<desktop::StartedRun> serving;
    std::vector<std::shared_ptr<desktop::StartedRun>> closing;
    QPointer<QTimer> looking;
    QElapsedTimer waited;
    // The robot this wait started (null: one was running already).
    std::shared_ptr<desktop::StartedRun> started;
    RobotMissing missing;
};

RobotRuns &robots()
{
    static RobotRuns r;
    return r;
}

// Robots told to close that are still there after waitMs are ended.
void endClosingRobots(int waitMs)
{
    for (const auto &run : std::exchange(robots().closing, {}))
        if (!run->waitForEnd(waitMs))
            run->terminate();
}

const QString kRobot = QStringLiteral("Quillon");

void stopLooking()
{
    RobotRuns &r = robots();
    if (r.looking) {
        r.looking->stop();
        r.looking->deleteLater();
    }
    r.looking = nullptr;
    r.started.reset();
    r.missing = nullptr;
}

// The robot never took "run": it is ended, and the job hears why.
void robotMissing(const QString &why)
{
    if (!robots().looking)
        return;
    RobotMissing missing = std::move(robots().missing);
    stopLooking();
    closeRobot();
    if (missing)
        missing(QStringLiteral("Error: ") + why + QStringLiteral("\r\nmakekeys was ended: nothing was made"));
}

// The robot's window has taken "run".
bool toldToRun()
{
    return !CommandMailbox::FindTextBox(kRobot).isNull() && CommandMailbox::Send(kRobot, CommandMailbox::kRun);
}

QString cannotStartReason(const QString &program)
{
    const QFileInfo f(program);
    if (!f.exists())
        return QStringLiteral("no such file");
    if (!f.isFile() || !f.isExecutable())
        return QStringLiteral("not a program");
    return QStringLiteral("it did not start");
}

// One look for the robot's window: "run" goes as soon as the window is there.
void lookForRobot()
{
    RobotRuns &r = robots();
    if (toldToRun())
        return stopLooking();
    // Its start is not waited for: an exec that failed is seen here.
    if (r.started && r.started->failedToStart()) {
        const QString robot = tools() + kRobot;
        return robotMissing(kRobot + QStringLiteral(" cannot be started: ") + robot + QStringLiteral(": ")
                            + cannotStartReason(robot));
    }
    if (r.started && r.started->waitForEnd(0))
        return robotMissing(QStringLiteral("%1 (%2, process %3) ended before its window came up: it was ended, or it "
                                           "stopped at its start")
                                .arg(kRobot, tools() + kRobot)
                                .arg(r.started->processId()));
    if (r.waited.hasExpired(robotWindowLimitMs))
        return robotMissing(kRobot + QStringLiteral(" did not come up within %1 seconds").arg(robotWindowLimitMs / 1000.0));
}

} // namespace

void startRobot(RobotMissing missing)
{
    stopLooking();
    // A robot of an earlier job ends before this job's starts: a "run" sent
    // now must not reach the one about to go.
    endClosingRobots(kRobotCloseGraceMs);
    RobotRuns &r = robots();
    r.missing = std::move(missing);
    r.waited.start();
    r.looking = new QTimer(qApp);
    const QString robot = tools() + kRobot;
    if (CommandMailbox::FindTextBox(kRobot).isNull()) {
        if (r.serving)
            r.serving->terminate();
        // It serves this program only: it ends when this one ends, however.
        r.serving = desktop::ProgramLauncher::instance().startDetached({robot, {}, tools(), true});
        r.started = r.serving;
        if (!r.serving) {
            // Said from the event loop, as every other end of the wait.
            const QString why = kRobot + QStringLiteral(" cannot be started: ") + robot + QStringLiteral(": ")
                                + cannotStartReason(robot);
            QTimer::singleShot(0, r.looking, [why, wait = r.looking.data()] {
                if (robots().looking == wait)
                    robotMissing(why);
            });
            return;
        }
    }
    // A robot that runs already takes the word at once.
    if (toldToRun())
        return stopLooking();
    QObject::connect(r.looking, &QTimer::timeout, [] { lookForRobot(); });
    r.looking->start(kRobotLookMs);
}

void closeRobot()
{
    stopLooking();
    CommandMailbox::Send(kRobot, CommandMailbox::kClose);
    // The robot ends with its job, also where the word cannot reach it.
    if (auto run = std::exchange(robots().serving, nullptr)) {
        robots().closing.push_back(run);
        QTimer::singleShot(kRobotCloseGraceMs, qApp, [] { endClosingRobots(0); });
    }
}

void endRobots()
{
    closeRobot();
    endClosingRobots(kRobotCloseGraceMs);
}

void ShowMakeKey(const QString &sisPath)
{
    if (const QString refused = workFilesRefusal(); !refused.isEmpty()) {
        state().AutoSignTarget = sisPath;
        const QString message = autoSignFailure(refused);
        signingOver(false, message);
        show(message, MsgIcon::Critical);
        return;
    }
    QFile::remove(tools() + files::kAutoKey);
    QFile::remove(tools() + files::kAutoCert);
    state().AutoSignTarget = sisPath;
    if (buildui::buildCopy().signatureCount != 0) {
        AutoMakekey();
        return;
    }
    Form16 &d = Form16::instance();
    d.adjustSize();
    d.show();
    d.raise();
}

void AutoMakekey()
{
    Form1 &f = Form1::instance();
    AutoSignState &s = state();
    const QString folder = tools();
    QFile::remove(folder + files::kAutoSigned);
    f.setBuildPanel(QStringLiteral("Making Certificate..."));
    s.busy = true;
    // The signature statement as the build took it at its start.
    const buildui::BuildCopy &build = buildui::buildCopy();
    if (build.signatureCount == 0) {
        QFile::remove(folder + files::kAutoKey);
        QFile::remove(folder + files::kAutoCert);
        auto run = std::make_shared<KeyToolRun>();
        startRobot([run](const QString &message) {
            // Nobody is coming to answer makekeys' question: it is ended
            // when it asks, and its end says why.
            run->robotMissing = message;
            if (run->console)
                run->console->endWhenItAsks();
        });
        Form16 &d = Form16::instance();
        MakekeysFields m;
        const int length = chosenRow(d.Combo3);
        if (length >= 0)
            m.keyLength = d.Combo3->itemText(length);
        m.password = d.Text27->text();
        m.commonName = d.Text20->text();
        m.unit = d.Text21->text();
        m.organisation = d.Text22->text();
        m.countryCode = countryCode(chosenRow(d.Combo4));
        m.email = d.Text26->text();
        m.key = folder + files::kAutoKey;
        m.certificate = folder + files::kAutoCert;
        if (!QFileInfo(makekeysPath()).isFile()) {
            closeRobot();
            const QString message = autoSignFailure(
                QStringLiteral("Please do not move or delete makekeys file from temp folder"),
                makekeysPath() + QStringLiteral(": no such file"));
            signingOver(false, message);
            show(message, MsgIcon::Critical);
            return;
        }
        // The window is still there when its end is reported.
        run->console = ConsoleWindow::ExecCmd(
            makekeysPath(), makekeysArguments(m),
            [run](int code, const QString &said) {
                makekeysEnded(code, said, run->console ? run->console->typedPassword() : std::nullopt,
                              run->console && run->console->endedAtQuestion() ? run->robotMissing : std::nullopt);
            },
            ConsoleWindow::kTimeLimitMs, keyPasswordEnvironment(m.password));
        return;
    }
    // The session's own pair; a copy that cannot be written is said as
    // itself, not later as signsis's error.
    QFile::remove(folder + files::kAutoKey);
    QFile::remove(folder + files::kAutoCert);
    const QString key = buildui::signingFilePath(build, build.keyFile);
    const QString certificate = buildui::signingFilePath(build, build.certificateFile);
    std::optional<QString> refused = pairUnreadable(key, certificate);
    if (!refused)
        refused = pairRefusal(key, certificate, build.keyPassword);
    if (refused) {
        const QString message = autoSignFailure(*refused);
        endAutoSign();
        signingOver(false, message);
        show(message, MsgIcon::Critical);
        return;
    }
    fileid::WriteResult copied = fileid::copyOwnerOnly(key, folder + files::kAutoKey);
    if (copied)
        copied = fileid::copyFile(certificate, folder + files::kAutoCert);
    if (!copied) {
        const QString message = autoSignFailure(cannotWriteMessage(copied.path, copied.message()));
        endAutoSign();
        signingOver(false, message);
        show(message, MsgIcon::Critical);
        return;
    }
    s.AutoSignPassword = build.keyPassword;
    f.setBuildPanel(QStringLiteral("Signing..."));
    AutoSIgnSIS();
}

void Timer13_Timer()
{
    Form1 &f = Form1::instance();
    AutoSignState &s = state();
    if (!s.run) {
        f.Timer13->stop();
        return;
    }
    if (s.run->isRunning()) {
        if (now() - s.runStarted > kJobLimitMs)
            s.run->close();
        return;
    }
    f.Timer13->stop();
    const QByteArray said = s.run->diagnostics();
    s.run.reset();
    const QString folder = tools();
    const SignRunVerdict v = judgeEndedSignRun(readAll(folder + files::kSignResult));
    s.AutoSignResult = v.success ? 1 : 2;
    const QString target = s.AutoSignTarget;
    const QString reason = toolReason(said, QStringLiteral("signsis"), autoSignNames(target));
    endAutoSign();
    if (!v.success) {
        const QString message = autoSignFailure(v.failureMessage.value_or(QStringLiteral("Signing Error: Unknown Error")), reason);
        signingOver(false, message);
        show(message, MsgIcon::Critical);
        return;
    }
    enableMenu();
    if (v.failureMessage)
        show(*v.failureMessage, MsgIcon::Critical);
    if (const QString refused = buildui::outputRefusal(buildui::buildCopy(), target); !refused.isEmpty()) {
        // The refusal says itself what became of the target.
        signingOver(false, refused);
        show(refused, MsgIcon::Critical);
    } else if (const fileid::WriteResult written = replaceTarget(folder + files::kAutoSigned, target); written) {
        // The build's target is this session's own once signing wrote it.
        buildui::packageWritten(f, target);
        signingOver(true);
        show(createdMessage(target), MsgIcon::Information);
    } else {
        const QString message = autoSignFailure(cannotWriteMessage(target, written.message()));
        signingOver(false, message);
        show(message, MsgIcon::Critical);
    }
}

void GetSignature(const QString &sisPath)
{
    AutoSignState &s = state();
    const QString folder = tools();
    QFile::remove(folder + files::kListResult);
    QFile::remove(folder + files::kListCopy);
    // A listing that cannot start leaves the panel as it is; it has no
    // message of its own.
    if (!fileid::copyFile(sisPath, folder + files::kListCopy).ok)
        return;
    // signsis is written afresh by the deployment agent; the batch waits for it.
    const std::shared_ptr<desktop::StartedRun> ambrik = runAmbrik();
    toolrun::ToolBatchSpec order = listBatchSpec(folder, Module1::TempFolder);
    order.precedingRunEnded = [ambrik] { return !ambrik || ambrik->waitForEnd(0); };
    s.listing = std::make_unique<toolrun::ToolBatchRun>();
    s.listingStarted = now();
    if (!s.listing->start(order)) {
        s.listing.reset();
        return;
    }
    Form1::instance().Timer11->start();
}

void Timer11_Timer()
{
    Form1 &f = Form1::instance();
    AutoSignState &s = state();
    if (!s.listing) {
        f.Timer11->stop();
        return;
    }
    if (s.listing->isRunning()) {
        if (now() - s.listingStarted > kJobLimitMs)
            s.listing->close();
        return;
    }
    f.Timer11->stop();
    s.listing.reset();
    const QString folder = tools();
    if (const auto text = signatureListingText(readAll(folder + files::kListResult)))
        f.Text14->setPlainText(QString(*text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QFile::remove(folder + files::kListResult);
    QFile::remove(folder + files::kListCopy);
}

bool signingPending()
{
    const Form16 *query = Form16::loaded();
    return (query && query->isVisible()) || state().busy || state().run != nullptr;
}

void RegisterSigningCommands(Form1 &form)
{
    buildui::hooks.ShowMakeKey = [](const QString &target) { ShowMakeKey(target); };
    Form1::hooks.signingPending = [] { return signingPending(); };
    QObject::connect(form.Timer13, &QTimer::timeout, &form, [] { Timer13_Timer(); });
    QObject::connect(form.Timer11, &QTimer::timeout, &form, [] { Timer11_Timer(); });
    form.registerCommand(QStringLiteral("mnMK_Click"), [] { Form15::mnMK_Click(); });
    // No robot of ours outlives the program.
    static bool once = false;
    if (!std::exchange(once, true))
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { endRobots(); });
}

} // namespace signui
