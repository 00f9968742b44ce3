#include "packaging/ui/BuildCommands.h"

#include "packaging/BuildBatch.h"
#include "packaging/BuildLog.h"
#include "packaging/BuildMonitor.h"
#include "packaging/ExportSis.h"
#include "packaging/SisTargetName.h"
#include "packaging/TempFolders.h"
#include "packaging/makesis/BuildInputs.h"
#include "mainwindow/MenuEnabling.h"
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/files/SameFile.h"
#include "platform/EndSignals.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "platform/windowdir/CommandMailbox.h"
#include "platform/windowdir/WindowDirectory.h"
#include "session/FileLock.h"
#include "platform/files/FileWriter.h"
#include "platform/files/OwnerOnlyFile.h"
#include "session/PkgTextFile.h"
#include "shell/Module1.h"
#include "shell/desktop/Companions.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QStatusBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <utility>

namespace buildui {

namespace {

const QString kTitle = QStringLiteral("Corvane");
const QString kCrLf = QStringLiteral("\r\n");

// The build in progress: its run, its counters and its flags. It belongs
// to the main window and goes with it: a window loaded afresh starts with
// no build and no run of an earlier window's build.
struct BuildState : QObject
{
    using QObject::QObject;
    std::unique_ptr<toolrun::ToolBatchRun> run;
    std::shared_ptr<desktop::StartedRun> ambrik;
    build::MonitorCounters counters;
    // Since when makesis's package has been there while its run goes on.
    QElapsedTimer madeSeen;
    bool IsBuildDone = false;
    bool inTick = false;
    QString batchPath;
    BuildCopy copy;
    // A built package waiting for its signing: its record is written once
    // the signing has said whether the target was made.
    std::optional<build::LogRecordValues> unsignedRecord;
};
const QString kBuildStateName = QStringLiteral("BuildState");
// Why the last export ended without its target (one export runs at a time).
QString &lastExportFailureText()
{
    static QString text;
    return text;
}
// The last export refused its target and said why in its own box.
bool &lastExportRefusalTold()
{
    static bool told = false;
    return told;
}
BuildState &bs()
{
    Form1 &f = Form1::instance();
    if (QObject *held = f.findChild<QObject *>(kBuildStateName, Qt::FindDirectChildrenOnly))
        return *static_cast<BuildState *>(held);
    auto *s = new BuildState(&f);
    s->setObjectName(kBuildStateName);
    return *s;
}

// Ambrik writing the tools of the platform (the hook in tests).
std::shared_ptr<desktop::StartedRun> writeTools(int targetPlatform)
{
    return hooks.runAmbrik ? hooks.runAmbrik() : Module1::RunAmbrik(targetPlatform);
}

// True once that run has ended (or none was started): the batch may start.
std::function<bool()> toolsWritten(std::shared_ptr<desktop::StartedRun> ambrik)
{
    return [ambrik] { return !ambrik || ambrik->waitForEnd(0); };
}

QString setting(const char *key, const char *fallback)
{
    return Module1::ReadSetting(kTitle, QStringLiteral("general"), QLatin1String(key), QLatin1String(fallback));
}

bool settingTrue(const char *key)
{
    return setting(key, "True").compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void setExtractMenus(Form1 &f, bool enabled)
{
    for (const char *name : {"mnExtract", "mnExtractAll", "mnExtractFile", "mnOpenWith", "mnExtractFileToFolder",
                             "mnExtractFile2"})
        if (QAction *a = f.action(QLatin1String(name)))
            a->setEnabled(enabled);
}

void showBuildOrStop(Form1 &f)
{
    if (QAction *a = f.action(QStringLiteral("mnSB")))
        a->setVisible(f.state.IsBuildActive);
    if (QAction *a = f.action(QStringLiteral("mnBuild")))
        a->setVisible(!f.state.IsBuildActive);
    if (QAction *b = f.toolbarButton(QStringLiteral("stop build")))
        b->setVisible(f.state.IsBuildActive);
    if (QAction *b = f.toolbarButton(QStringLiteral("build")))
        b->setVisible(!f.state.IsBuildActive);
}

// The items a running build holds off, as they were when it began: its end
// gives them back, and the idle rule then has its say over them.
QHash<QString, bool> &heldItems()
{
    static QHash<QString, bool> held;
    return held;
}

void holdItemsForBuild(Form1 &f)
{
    QHash<QString, bool> &held = heldItems();
    held.clear();
    const mainwindow::CommandState wait = mainwindow::buildWaitState();
    for (const auto &[name, s] : wait.items())
        if (QAction *a = f.action(name))
            held.insert(name, a->isEnabled());
}

void enableMenu(Form1 &f)
{
    if (!f.isBuildRunning()) {
        for (auto it = heldItems().cbegin(); it != heldItems().cend(); ++it)
            if (QAction *a = f.action(it.key()))
                a->setEnabled(it.value());
        heldItems().clear();
    }
    f.EnableMenu();
    showBuildOrStop(f);
    f.setPanel(1, QStringLiteral("Ready"));
}

QProgressBar *progressBar(Form1 &f);
void showProgressBar(Form1 &f, bool shown);

void backToPanels(Form1 &f)
{
    f.XTab2->show();
    f.Text2->hide();
    showProgressBar(f, false);
}

// Once the program is ending, a makesis run it ended leaves no work folder
// behind, as a stopped build leaves none.
void removeWorkFoldersAtEnd()
{
    if (platform::endRequested())
        build::DelTempFolder(Module1::TempFolder);
}

void failureMessage(const QString &reason)
{
    MsgBox(QStringLiteral("Error to build SIS file") + kCrLf + reason + kCrLf
               + QStringLiteral("Please close Corvane and send feedback to ") + QLatin1String(kFeedbackAddress),
           MsgButtons::Ok, MsgIcon::Critical, kTitle);
}

// Copies the built file beside the target and renames it over it: a failed
// copy leaves the old target as it was.
bool replaceTarget(const QString &built, const QString &target, QString *why)
{
    const fileid::WriteResult copied = fileid::copyFile(built, target);
    if (!copied)
        *why = copied.message();
    return copied.ok;
}

build::LogRecordValues logRecord(Form1 &f, const QString &errorLine, const QString &outcome)
{
    build::LogRecordValues v;
    v.programVersion = Module1::ProgramVersion;
    v.buildText = Module1::BuildText;
    v.sessionFilePath = f.session.SessionFilePath.isEmpty() ? f.state.settings.DefaultPackageName
                                                            : f.session.SessionFilePath;
    v.logBoxText = f.Text2->toPlainText().replace(u'\n', kCrLf);
    v.errorLine = errorLine;
    v.outcome = outcome;
    return v;
}

void writeLog(Form1 &f, const build::LogRecordValues &v)
{
    build::SaveLog(Module1::WindowsFolder + QStringLiteral("built_log.txt"), v, f.state.settings.BuildLogLimit,
                   hooks.clock ? hooks.clock : [] { return QDateTime::currentDateTime(); });
}

} // namespace

void packageWritten(Form1 &f, const QString &target)
{
    // Only a file the build wrote is this session's own.
    f.session.BuiltTargetPath = target;
    // The date and the time in the user's own formats, as the dialog shows
    // them; a time format's zone name says nothing here.
    const QDateTime now = hooks.clock ? hooks.clock() : QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    const QString time = locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    f.session.LastBuilt = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(now.time(), time);
}

namespace {

void saveLog(Form1 &f, const QString &errorLine, const QString &outcome = {})
{
    writeLog(f, logRecord(f, errorLine, outcome));
}

// The progress bar fed by makesis's "Packing file n of m" lines; shown
// while a build runs. It fills the window's progress box over the status
// bar's second panel (free while a build runs: no extraction can), so the
// panels keep their widths.
QProgressBar *progressBar(Form1 &f)
{
    auto *bar = f.Picture3->findChild<QProgressBar *>(QStringLiteral("BuildProgress"));
    if (!bar) {
        bar = new QProgressBar(f.Picture3);
        bar->setObjectName(QStringLiteral("BuildProgress"));
        bar->setRange(0, 100);
        // The box keeps the size the window gives it; the bar follows.
        auto *fill = new QVBoxLayout(f.Picture3);
        fill->setSizeConstraint(QLayout::SetNoConstraint);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(bar);
        bar->hide();
    }
    return bar;
}

void showProgressBar(Form1 &f, bool shown)
{
    progressBar(f)->setVisible(shown);
    f.Picture3->setVisible(shown);
    if (shown)
        f.Picture3->raise();
}

void showProgress(Form1 &f, const QString &output)
{
    static const QRegularExpression packing(QStringLiteral("Packing file (\\d+) of (\\d+)"));
    int value = 0;
    for (auto it = packing.globalMatch(output); it.hasNext();) {
        const auto m = it.next();
        const int n = m.captured(1).toInt(), total = m.captured(2).toInt();
        value = total > 0 ? int(qint64(n) * 100 / total) : 0;
    }
    progressBar(f)->setValue(value);
}

// Lets the build's run end, at most ms long. Only the run's own events are
// taken meanwhile: no command of the user starts in between.
void waitForRunEnd(int ms)
{
    QElapsedTimer t;
    t.start();
    while (buildui::buildRunAlive() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

bool isAbsoluteTarget(const QString &path)
{
    return QDir::isAbsolutePath(path);
}

} // namespace

void EnableMenu()
{
    enableMenu(Form1::instance());
}

void SigningAbandoned()
{
    Form1 &f = Form1::instance();
    enableMenu(f);
    f.setPanel(2, QLatin1String(build::kNotSignedOutcome));
    SigningEnded(false);
}

void SigningEnded(bool made, const QString &why)
{
    std::optional<build::LogRecordValues> record = std::exchange(bs().unsignedRecord, std::nullopt);
    if (!record || !Form1::isLoaded())
        return;
    const QString target = bs().copy.target;
    if (!made) {
        // makesis created its work copy, never the target: the signing
        // that was to write it did not.
        record->logBoxText.replace(QStringLiteral("Created ") + target,
                                   QStringLiteral("Created the unsigned package ") + Module1::ToolFolder
                                       + QStringLiteral("cv.sis"),
                                   Qt::CaseInsensitive);
    }
    record->outcome = made ? build::madeOutcome(target) : QString::fromLatin1(build::kNotSignedOutcome);
    if (!made && !why.isEmpty())
        record->outcome += QStringLiteral(":") + kCrLf + why;
    writeLog(Form1::instance(), *record);
}

const BuildCopy &buildCopy()
{
    return bs().copy;
}

QString signingFilePath(const BuildCopy &copy, const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path) || copy.sessionFilePath.isEmpty())
        return path;
    return QFileInfo(copy.sessionFilePath).absolutePath() + QLatin1Char('/') + path;
}

QString outputRefusal(const BuildCopy &copy, const QString &output)
{
    QString failure;
    if (copy.inputs.holding(output, &failure))
        return failure.isEmpty() ? makesis::guardedTargetMessage(output) : QStringLiteral("Cannot write %1: %2").arg(output, failure);
    if (output == copy.target && fileid::stampOf(copy.target) != copy.targetStamp)
        return QStringLiteral("File ") + copy.target
               + QStringLiteral(" was changed by another program while the SIS file was built; it was not replaced.");
    return {};
}

namespace {

// The package rule for a build or an export of one package of the session.
makesis::TargetGuard packageTargetGuard(const Form1 &f, const QString &script, int tabIndex)
{
    const auto input = [&f](const QString &text) {
        makesis::BuildInput in;
        in.text = text;
        const QString sources = build::sessionSourceFolder(f.session.SessionFilePath);
        in.pkgFolder = sources.isEmpty() ? Module1::ToolFolder : sources;
        in.targetPlatform = f.session.TargetPlatform;
        in.stub = f.session.IsStubSis;
        return in;
    };
    makesis::TargetGuard g;
    g.own = {input(script)};
    const QStringList &scripts = f.state.TabScripts;
    for (int i = 0; i < scripts.size(); ++i)
        if (i != tabIndex && !scripts[i].isEmpty())
            g.others << input(scripts[i]);
    g.files = {f.session.SessionFilePath, f.session.OpenedSisPath};
    return g;
}

// Everything a guard keeps, as one set taken now.
makesis::InputSet buildInputSet(const makesis::TargetGuard &guard)
{
    makesis::InputSet set;
    set.add(guard.files);
    for (const makesis::BuildInput &in : guard.own)
        set.add(makesis::buildInputs(in));
    for (const makesis::BuildInput &in : guard.others)
        set.add(makesis::buildInputs(in));
    return set;
}

// The export gate's refusal, told in its box: true when the export must
// not go on.
bool refuseExport(const build::PackageExport &order)
{
    const QString no = build::exportRefusal(order);
    if (no.isEmpty())
        return false;
    MsgBox(no, MsgButtons::Ok, MsgIcon::Critical, kTitle);
    return true;
}

void doneLater(const std::function<void(bool)> &done)
{
    QTimer::singleShot(0, &Form1::instance(), [done] {
        if (done)
            done(false);
    });
}

} // namespace

bool exportTargetRefused(int tabIndex, const QString &targetPath, bool embeddedPlace)
{
    Form1 &f = Form1::instance();
    return refuseExport({packageTargetGuard(f, f.state.TabScripts.value(tabIndex), tabIndex), targetPath, embeddedPlace});
}

std::optional<PackageCopy> packageCopyOf(int tabIndex)
{
    Form1 &f = Form1::instance();
    if (tabIndex < 0 || tabIndex >= f.state.TabScripts.size())
        return std::nullopt;
    PackageCopy c;
    c.script = f.state.TabScripts[tabIndex];
    c.stub = f.session.IsStubSis;
    c.searchFolder = build::sessionSourceFolder(f.session.SessionFilePath);
    c.targetPlatform = f.session.TargetPlatform;
    c.guard = packageTargetGuard(f, c.script, tabIndex);
    return c;
}

QList<PackageCopy> packageCopies()
{
    QList<PackageCopy> all;
    for (int t = 0; t < Form1::instance().state.TabScripts.size(); ++t)
        all << *packageCopyOf(t);
    return all;
}

void ExportSIS(int tabIndex, const QString &targetPath, std::function<void(bool)> done, bool embeddedPlace)
{
    const std::optional<PackageCopy> package = packageCopyOf(tabIndex);
    if (!package) {
        doneLater(done);
        return;
    }
    ExportSIS(*package, targetPath, std::move(done), embeddedPlace);
}

void ExportSIS(const PackageCopy &package, const QString &targetPath, std::function<void(bool)> done,
               bool embeddedPlace)
{
    // Every export passes the one gate: none writes over what a package of
    // the session reads, nor over the session's or the opened SIS file,
    // nor a file it cannot write. The job asks it again before its copy.
    const build::PackageExport order{package.guard, targetPath, embeddedPlace};
    // An embedded package's place lies in the extraction's own folders,
    // which may not be there yet: the gate's lock check needs its folder.
    if (embeddedPlace)
        QDir().mkpath(QFileInfo(targetPath).path());
    if (refuseExport(order)) {
        lastExportFailureText().clear();
        lastExportRefusalTold() = true;
        doneLater(done);
        return;
    }
    lastExportRefusalTold() = false;
    Form1 &f = Form1::instance();
    auto *job = new build::ExportSisJob(&f);
    QObject::connect(job, &build::ExportSisJob::finished, &f, [job, done](bool ok) {
        job->deleteLater();
        removeWorkFoldersAtEnd();
        lastExportFailureText() = job->failure();
        if (done)
            done(ok);
    });
    build::ExportSisJob::Input in;
    in.toolFolder = Module1::ToolFolder;
    in.tempFolder = Module1::TempFolder;
    in.script = package.script;
    in.stub = package.stub;
    in.targetPath = targetPath;
    in.searchFolder = package.searchFolder;
    in.guard = order.guard;
    in.embeddedPlace = embeddedPlace;
    // The tool folder may hold no makesis yet, or the other format's from
    // an earlier build: the package's own is written first.
    in.precedingRunEnded = toolsWritten(writeTools(package.targetPlatform));
    job->start(in);
}

QString takeLastExportFailure()
{
    lastExportRefusalTold() = false;
    return std::exchange(lastExportFailureText(), QString());
}

bool lastExportFailureTold()
{
    return lastExportRefusalTold();
}

bool buildRunAlive()
{
    return bs().run && bs().run->isRunning();
}

namespace {

void startBuild(bool editedTabsBuilt)
{
    Form1 &f = Form1::instance();
    BuildState &b = bs();
    // The build reads the session: what the windows hold goes in first.
    if (!f.placePendingInput(session::PendingInput::Use::Write))
        return;
    // A build holds what every tab shows: edited embedded packages first.
    if (!editedTabsBuilt && hooks.buildEditedTabsFirst && hooks.buildEditedTabsFirst([] { startBuild(true); }))
        return;
    // 1. A leftover signing robot closes itself at its next poll.
    CommandMailbox::Send(QStringLiteral("Quillon"), CommandMailbox::kClose);
    // 2. Ambrik writes the tools of the platform; the batch waits for it.
    b.ambrik = writeTools(f.session.TargetPlatform);
    // 3. The recompile question, for a text the placement above left as
    // typed (the session tab's text is compiled by then, or put back).
    if (f.state.IsPkgEditorView && f.textValue().compare(f.session.SessionScript, Qt::CaseInsensitive) != 0
        && settingTrue("recompile")) {
        if (MsgBox(QStringLiteral("Session do not compile yet.") + kCrLf
                       + QStringLiteral("Do you want to compile before build?"),
                   MsgButtons::YesNo, MsgIcon::Information, kTitle)
            == MsgAnswer::Yes) {
            const QString before = f.session.SessionScript;
            // The typed text compiled is an edit; the build itself is none.
            if (f.Render(f.textValue()) == Form1::RenderStatus::Done && f.session.SessionScript != before)
                f.session.IsSessionSaved = false;
        }
    }
    // 4. The result file of the last build, read before it goes.
    const QString tools = Module1::ToolFolder;
    const QString opRes = tools + QStringLiteral("op.res");
    QFile previous(opRes);
    const QString previousText = previous.open(QIODevice::ReadOnly) ? QString::fromUtf8(previous.readAll()) : QString();
    previous.close();
    // 6. The last build's own run still going (Linux lets op.res be deleted
    // while it is written, so the run is asked, not the file). A build the
    // monitor has already ended (an error) is not asked about: its run is
    // only exiting, and is given the moment that takes.
    if (buildRunAlive() && !Module1::IsBuilding)
        waitForRunEnd(toolrun::ToolBatchRun::kKillAfterMs);
    if (Module1::IsBuilding && buildRunAlive() && build::isPreviousBuildUnfinished(previousText)) {
        if (MsgBox(QStringLiteral("Corvane detects that previous build process is not finish.") + kCrLf
                       + QStringLiteral("Do you want to cancel the previous process before build?"),
                   MsgButtons::OkCancel, MsgIcon::Exclamation, kTitle)
            != MsgAnswer::Ok)
            return;
        b.run->close();
        build::DelTempFolder(Module1::TempFolder);
        MsgBox(QStringLiteral("Previous process was canceled."), MsgButtons::Ok, MsgIcon::Information, kTitle);
    }
    QFile::remove(opRes);
    // 5. The work copy of the script. makesis would otherwise build an
    // earlier session's copy, or fail on a missing one for another reason.
    // Owner-only: the script may hold the key's password.
    {
        QString why;
        if (!fileid::writeOwnerOnly(tools + QStringLiteral("cv.pkg"), session::encodePkgText(f.textValue() + kCrLf),
                                    &why)) {
            failureMessage(why);
            return;
        }
    }
    // 7. The target.
    QString &target = f.session.OutputSisPath;
    QString dialogAsked; // the name the dialog asked about, when it was shown
    if (settingTrue("asksavesis") || !isAbsoluteTarget(target)) {
        FileDialogRequest r;
        r.mode = FileDialogRequest::Mode::Save;
        r.title = QStringLiteral("Save SIS File As");
        r.fileName = target;
        // A name without a folder (a reopened session's) is offered beside
        // the session's file, not in whatever folder the program started in.
        if (const QFileInfo session(f.session.SessionFilePath); !isAbsoluteTarget(target) && session.isAbsolute())
            r.folder = session.absolutePath();
        if (f.session.TargetPlatform == 1) {
            r.filter = QStringLiteral("SIS File (.sis,.sisx) (*.sis *.sisx)");
        } else {
            r.filter = QStringLiteral("SIS File (.sis) (*.sis)");
            if (r.fileName.right(4).toLower() == QLatin1String("sisx"))
                r.fileName.chop(1);
        }
        const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
        if (!a.accepted || a.paths.isEmpty())
            return;
        dialogAsked = a.paths.front();
        target = build::normalizeSisTargetName(dialogAsked, f.session.TargetPlatform);
    }
    // 8. Only a local absolute path.
    if (!isAbsoluteTarget(target))
        return;
    // The package never goes over a file the build reads (a source, an
    // embedded package, the logo, the signing key and certificate), another
    // package's file, the session's own file or the SIS file it was opened
    // from: the build's one set of inputs, checked here and again before
    // each file the build and its signing write.
    BuildCopy copy;
    copy.sessionFilePath = f.session.SessionFilePath;
    copy.keyFile = f.session.state.KeyFile;
    copy.certificateFile = f.session.state.CertificateFile;
    copy.inputs = buildInputSet(packageTargetGuard(f, f.textValue(), 0));
    if (f.session.state.SignatureCount != 0)
        copy.inputs.add({signingFilePath(copy, copy.keyFile), signingFilePath(copy, copy.certificateFile)});
    if (QString failure; copy.inputs.holding(target, &failure)) {
        MsgBox(failure.isEmpty() ? makesis::guardedTargetMessage(target) : QStringLiteral("Cannot write %1: %2").arg(target, failure),
               MsgButtons::Ok, MsgIcon::Critical, kTitle);
        return;
    }
    // 9. The replace question, skipped for the very file (however spelled)
    // this session's last build wrote, and for the name the dialog has
    // just asked about. Yes is the default only for the session's own
    // target (its Project Properties): one Enter never replaces a file
    // the user did not choose for this session.
    // A look that fails is no free name: told, and nothing built.
    const fileid::ReplaceCheck there = fileid::replaceCheck(target);
    if (there.verdict == fileid::ReplaceCheck::Failed) {
        MsgBox(QStringLiteral("Cannot write %1: %2").arg(target, there.failure), MsgButtons::Ok, MsgIcon::Critical,
               kTitle);
        return;
    }
    if (there.verdict == fileid::ReplaceCheck::Asks && target != dialogAsked
        && !(b.IsBuildDone && fileid::sameFile(target, f.session.BuiltTargetPath))) {
        const bool ownTarget = !f.session.TargetSisFile.isEmpty() && fileid::sameFile(target, f.session.TargetSisFile);
        if (MsgBox(target + QStringLiteral(" already exists.") + kCrLf + QStringLiteral("Do you want to replace it?"),
                   MsgButtons::YesNo, MsgIcon::Exclamation, kTitle, ownTarget ? 0 : 1)
            != MsgAnswer::Yes)
            return;
    }
    // 10. The lock check (creates nothing).
    if (const QString why = session::lockReason(target); !why.isEmpty()) {
        MsgBox(session::lockedMessage(target, why), MsgButtons::Ok, MsgIcon::Critical, kTitle);
        return;
    }
    // From here on the build reads its own copy of the target it checked
    // and of its settings, whatever the windows hold meanwhile.
    copy.target = target;
    copy.targetStamp = fileid::stampOf(target);
    copy.targetPlatform = f.session.TargetPlatform;
    copy.autosign = setting("autosign", "True") == QLatin1String("True");
    copy.signatureCount = f.session.state.SignatureCount;
    copy.keyPassword = f.session.state.KeyPassword;
    copy.signatureAlgorithm = f.session.SignatureAlgorithm;
    // 11-13. The batch, started once Ambrik has written the tool.
    b.IsBuildDone = false;
    b.unsignedRecord.reset();
    f.session.BuiltTargetPath.clear();
    Module1::IsBuilding = false;
    build::MakesisCommand c;
    c.toolFolder = tools;
    c.stub = f.session.IsStubSis;
    c.keyPassword = copy.keyPassword;
    c.targetPlatform = copy.targetPlatform;
    c.searchFolder = build::sessionSourceFolder(copy.sessionFilePath);
    toolrun::ToolBatchSpec order = build::makesisBatchSpec(c, Module1::TempFolder);
    order.precedingRunEnded = toolsWritten(b.ambrik);
    b.batchPath = order.batchPath;
    QFile::remove(c.sisPath());
    b.run = std::make_unique<toolrun::ToolBatchRun>();
    QObject::connect(b.run.get(), &toolrun::ToolBatchRun::finished, &b, removeWorkFoldersAtEnd);
    b.copy = std::move(copy);
    if (!b.run->start(order)) {
        failureMessage(b.run->errorString());
        return;
    }
    // 14. The building state.
    holdItemsForBuild(f);
    Module1::IsBuilding = true;
    b.counters = {};
    b.madeSeen.invalidate();
    f.Text2->clear();
    f.Text2->show();
    progressBar(f)->setValue(0);
    showProgressBar(f, true);
    f.XTab2->hide();
    f.Timer2->start();
    f.state.IsBuildActive = true;
    setExtractMenus(f, false);
    if (QAction *x = f.toolbarButton(QStringLiteral("extract")))
        x->setVisible(false);
    f.DisableMenu();
    showBuildOrStop(f);
    f.setBuildPanel(QStringLiteral("Build sis file..."));
    // What an earlier build said ("No SIS file made (not signed)") is not
    // this one's outcome.
    f.setPanel(2, QString());
}

// A failed build leaves no empty file at the target it was given.
void removeEmptyTarget(const QString &target)
{
    const QFileInfo old(target);
    if (old.exists() && old.isFile() && old.size() == 0)
        QFile::remove(target);
}

// The build ends without a package: the menus and panels come back, the
// record says no file was made, and why is said.
void endFailed(Form1 &f, BuildState &b, const QString &why)
{
    Module1::IsBuilding = false;
    b.IsBuildDone = false;
    f.state.IsBuildActive = false;
    f.Timer2->stop();
    enableMenu(f);
    backToPanels(f);
    saveLog(f, QString(), QLatin1String(build::kNotMadeOutcome));
    failureMessage(why);
}

// The build's run ended and left no verdict in op.res (a tool the
// deployment agent could not write, a result file that could not be
// made): the build ends with what the run itself said, not at 0% for ever.
void endWithoutResult(Form1 &f, BuildState &b)
{
    QString said = b.run ? QString::fromLocal8Bit(b.run->diagnostics()).trimmed() : QString();
    if (said.isEmpty())
        said = b.run && !b.run->errorString().isEmpty()
                   ? b.run->errorString()
                   : QStringLiteral("makesis ended without writing its result file %1op.res").arg(Module1::ToolFolder);
    said.replace(QLatin1Char('\n'), kCrLf);
    removeEmptyTarget(b.copy.target);
    endFailed(f, b, said);
}

} // namespace

void mnBuild_Click()
{
    startBuild(false);
}

namespace {

// ---- the ends of a build, one per outcome of the monitor's tick ----

void endPasswordRefused(Form1 &f, BuildState &b)
{
    MsgBox(QStringLiteral("The private key password is not correct!"), MsgButtons::Ok, MsgIcon::Critical, kTitle);
    Module1::IsBuilding = false;
    b.IsBuildDone = false;
    f.state.IsBuildActive = false;
    enableMenu(f);
    backToPanels(f);
    f.Timer2->stop();
    f.setPanel(1, QStringLiteral("Ready"));
    if (b.run)
        b.run->close(); // the build's own console, waiting for input
    saveLog(f, QString(), QLatin1String(build::kNotMadeOutcome));
}

// makesis made the package: the signing takes it over, or it goes to the
// target (once the target is still the file checked at the start).
void endMade(Form1 &f, BuildState &b, const QString &made)
{
    const QString target = b.copy.target;
    backToPanels(f);
    Module1::IsBuilding = false;
    b.IsBuildDone = true;
    f.state.IsBuildActive = false;
    f.Timer2->stop();
    build::DelTempFolder(Module1::TempFolder);
    if (b.copy.targetPlatform == 1 && b.copy.autosign && hooks.ShowMakeKey) {
        // Whether a file is made is for the signing to say.
        b.unsignedRecord = logRecord(f, QString(), QString());
        showBuildOrStop(f);
        hooks.ShowMakeKey(target);
        return;
    }
    enableMenu(f);
    QString why;
    if (const QString refused = outputRefusal(b.copy, target); !refused.isEmpty()) {
        saveLog(f, QString(), QLatin1String(build::kNotMadeOutcome));
        MsgBox(refused, MsgButtons::Ok, MsgIcon::Critical, kTitle);
    } else if (replaceTarget(made, target, &why)) {
        packageWritten(f, target);
        saveLog(f, QString(), build::madeOutcome(target));
        MsgBox(build::madeOutcome(target), MsgButtons::Ok, MsgIcon::Information, kTitle);
    } else {
        saveLog(f, QString(), QLatin1String(build::kNotMadeOutcome));
        failureMessage(why);
    }
}

void stopOnError(Form1 &f, BuildState &b)
{
    Module1::IsBuilding = false;
    b.IsBuildDone = false;
    f.state.IsBuildActive = false;
    enableMenu(f);
    f.Timer2->stop();
}

// No line to mark: the error itself is said (a work file that could not
// be written, say), and the progress bar goes; the output stays in view.
void endErrorWithoutLine(Form1 &f, BuildState &b, const build::MonitorVerdict &v)
{
    stopOnError(f, b);
    showProgressBar(f, false);
    saveLog(f, QString(), QLatin1String(build::kNotMadeOutcome));
    MsgBox(QStringLiteral("Error to build SIS file") + kCrLf + build::BuildMonitor::errorLines(v.text), MsgButtons::Ok,
           MsgIcon::Critical, kTitle);
    if (v.hasErrorText)
        removeEmptyTarget(b.copy.target);
}

// The failing entry marked in the tree, the line selected in the PKG view,
// and the error said.
void endErrorAtLine(Form1 &f, BuildState &b, const build::MonitorVerdict &v)
{
    stopOnError(f, b);
    removeEmptyTarget(b.copy.target);
    const int node = build::errorNodeIndex(v.errorLine, f.session.tree.count());
    QString statement;
    if (QTreeWidgetItem *item = f.treeItem(node)) {
        f.TreeView1->setCurrentItem(item);
        // A Windows colour value: 0x00BBGGRR.
        bool ok = false;
        const qint64 colour = Module1::ReadSetting(kTitle, QStringLiteral("fontcolor"),
                                                   QStringLiteral("ErrorHilightColor"), QStringLiteral("255"))
                                  .trimmed()
                                  .toLongLong(&ok);
        const quint32 bgr = quint32(ok ? colour : 255);
        item->setBackground(0, QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)));
        item->setForeground(0, QColor(Qt::black));
        item->setIcon(0, artwork::treeImage(artwork::treeImageKeys().value(7))); // image 8
        QFont font = item->font(0);
        font.setBold(true);
        item->setFont(0, font);
        const QString text = item->text(0);
        statement = text.mid(text.indexOf(u':') + 1);
    }
    const QString pkgText = f.textValue();
    const build::LineSelection sel = build::selectLine(pkgText, v.errorLine);
    QString lineText = sel.text;
    lineText.remove(u'\r');
    lineText.remove(u'\n');
    if (f.state.IsPkgEditorView) {
        MsgBox(QStringLiteral("PKG Line Error: ") + lineText + kCrLf + v.errorMessage, MsgButtons::Ok,
               MsgIcon::Critical, kTitle);
        backToPanels(f);
        f.Text1->setFocus();
    } else {
        MsgBox(QStringLiteral("Session Error: ") + statement + kCrLf + v.errorMessage, MsgButtons::Ok,
               MsgIcon::Critical, kTitle);
        backToPanels(f);
        f.TreeView1->setFocus();
    }
    // Select the line in the PKG view (its text holds LF where the value has CR LF).
    QTextCursor cursor(f.Text1->document());
    const QString before = pkgText.left(sel.start);
    cursor.setPosition(int(before.size() - before.count(kCrLf)));
    QString selected = sel.text;
    cursor.setPosition(cursor.position() + int(selected.remove(u'\r').size()), QTextCursor::KeepAnchor);
    f.Text1->setTextCursor(cursor);
    saveLog(f, sel.text);
}

} // namespace

void Timer2_Timer()
{
    Form1 &f = Form1::instance();
    BuildState &b = bs();
    // Ticks never overlap (a message box of this tick runs the event loop).
    if (b.inTick)
        return;
    struct Guard { bool &flag; Guard(bool &f) : flag(f) { flag = true; } ~Guard() { flag = false; } } guard(b.inTick);

    if (!QFileInfo::exists(b.batchPath) || !Module1::IsBuilding)
        return;
    // Other timers of the window may have set their own text meanwhile.
    if (f.panelText(1) != QLatin1String("Build sis file..."))
        f.setBuildPanel(QStringLiteral("Build sis file..."));
    const QString tools = Module1::ToolFolder;
    const QString made = tools + QStringLiteral("cv.sis");
    build::TickInput in;
    in.target = b.copy.target;
    QString raw;
    // Taken before the result file is read: once the run has ended, what
    // the file holds is all it will ever hold.
    const auto look = [&] {
        in.runEnded = !buildRunAlive();
        QFile res(tools + QStringLiteral("op.res"));
        in.resultRead = res.exists() && res.open(QIODevice::ReadOnly);
        if (!in.resultRead)
            return;
        raw = QString::fromUtf8(res.readAll());
        const QFileInfo cv(made);
        in.verdict = build::BuildMonitor::evaluate(raw, cv.exists() ? std::optional<qint64>(cv.size()) : std::nullopt,
                                                   b.counters,
                                                   build::MonitorContext{tools, in.target, Module1::IsBuilding});
    };
    const auto show = [&] {
        if (!in.resultRead)
            return;
        QString shown = in.verdict.text;
        shown.replace(kCrLf, QStringLiteral("\n"));
        if (f.Text2->toPlainText() != shown) {
            f.Text2->setPlainText(shown);
            f.Text2->verticalScrollBar()->setValue(f.Text2->verticalScrollBar()->maximum());
            showProgress(f, raw);
        }
    };
    look();
    // A run that still goes a while after its package is there (a console
    // waiting for input) is closed, and the record says so.
    const int bound = hooks.makesisEndBoundMs;
    if (in.resultRead && in.verdict.success && !in.runEnded) {
        if (!b.madeSeen.isValid())
            b.madeSeen.start();
        in.madeWaitOver = b.madeSeen.elapsed() >= bound;
    }
    build::TickOutcome outcome = build::tickOutcome(in);
    show();
    QString cut;
    if (outcome == build::TickOutcome::CloseRun) {
        b.run->close();
        waitForRunEnd(toolrun::ToolBatchRun::kKillAfterMs + 1000);
        look();
        in.runEnded = true;
        in.runClosed = true;
        cut = QStringLiteral("makesis had not ended %1 seconds after it wrote %2: it was closed, and "
                             "what it said may be cut short.")
                  .arg(bound / 1000.0, 0, 'f', 1)
                  .arg(made);
        if (in.resultRead)
            in.verdict.text += kCrLf + cut;
        outcome = build::tickOutcome(in);
        show();
    }
    switch (outcome) {
    case build::TickOutcome::Wait:
    case build::TickOutcome::CloseRun:
        return;
    case build::TickOutcome::NoResult:
        return endWithoutResult(f, b);
    case build::TickOutcome::CutShort:
        return endFailed(f, b, cut + kCrLf + QStringLiteral("makesis did not say it created the package."));
    case build::TickOutcome::PasswordRefused:
        return endPasswordRefused(f, b);
    case build::TickOutcome::Made:
        return endMade(f, b, made);
    case build::TickOutcome::ErrorWithoutLine:
        return endErrorWithoutLine(f, b, in.verdict);
    case build::TickOutcome::ErrorAtLine:
        return endErrorAtLine(f, b, in.verdict);
    }
}

void StopBuild()
{
    Form1 &f = Form1::instance();
    BuildState &b = bs();
    if (b.IsBuildDone || !Module1::IsBuilding)
        return;
    Module1::IsBuilding = false;
    b.IsBuildDone = true;
    // A stopped build wrote no target: the file there is not its own.
    backToPanels(f);
    f.Timer2->stop();
    f.setPanel(1, QStringLiteral("Ready"));
    // The signing robot, then the build's own run (never a console found
    // by its title: that could be another program's).
    CommandMailbox::Send(QStringLiteral("Quillon"), CommandMailbox::kClose);
    const bool closed = buildRunAlive();
    if (closed)
        b.run->close();
    f.state.IsBuildActive = false;
    saveLog(f, QString(), QLatin1String(build::kStoppedOutcome));
    if (!closed) {
        enableMenu(f);
        MsgBox(QStringLiteral("Error while Corvane try to stop makesis from build sis file, an unknown error occurs "
                              "that may from")
                   + kCrLf + QStringLiteral("build process is finished or makesis is not correspond"),
               MsgButtons::Ok, MsgIcon::Critical, kTitle);
    }
    // The run ends within the kill delay; its work folder goes after it.
    if (closed)
        waitForRunEnd(toolrun::ToolBatchRun::kKillAfterMs + 1000);
    const bool found = build::DelTempFolder(Module1::TempFolder);
    if (closed) {
        enableMenu(f);
        MsgBox(found ? QStringLiteral("Stop build is completed and successful")
                     : QStringLiteral("Stop build is successdul but residual temp files were on your temp folder."),
               MsgButtons::Ok, MsgIcon::Information, kTitle);
    }
}

void mnCompile_Click()
{
    Form1 &f = Form1::instance();
    f.state.IsBuildActive = false;
    showBuildOrStop(f);
    // Only a compile that changes the script changes the session: one of
    // the text as it was compiled last leaves a saved session saved.
    const QString before = f.session.SessionScript;
    bool typedChange = false;
    if (f.state.IsPkgEditorView) {
        f.DisableMenu();
        // A change that keeps the length is a change too.
        const QString text = f.textValue();
        typedChange = text != f.session.SessionScript;
        if (typedChange)
            f.SaveUndo();
        f.session.SessionScript = text + QStringLiteral("  ");
        f.Render(f.session.SessionScript);
    } else {
        f.DisableMenu();
        f.Render(f.session.SessionScript);
    }
    if (typedChange || f.session.SessionScript != before)
        f.session.IsSessionSaved = false;
}

void mnBL_Click()
{
    desktop::UrlOpener::instance().open(
        QUrl::fromLocalFile(Module1::WindowsFolder + QStringLiteral("built_log.txt")));
}

void RegisterBuildCommands(Form1 &form)
{
    form.registerCommand(QStringLiteral("mnBuild_Click"), [] { mnBuild_Click(); });
    form.registerCommand(QStringLiteral("mnSB_Click"), [] { StopBuild(); });
    form.registerCommand(QStringLiteral("mnCompile_Click"), [] { mnCompile_Click(); });
    form.registerCommand(QStringLiteral("mnBL_Click"), [] { mnBL_Click(); });
    QObject::connect(form.Timer2, &QTimer::timeout, &form, [] { Timer2_Timer(); });
}

} // namespace buildui
