// The main window's extraction commands and its progress box (Form1.Picture3).
#include "explorer/ui/MainWindowExtraction.h"

#include "packaging/ui/BuildCommands.h"

#include "explorer/SessionFromSis.h"
#include "explorer/MainCommands.h"
#include "explorer/SisxExtraction.h"
#include "explorer/ui/Form8.h"
#include "mainwindow/PackageTabs.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "preferences/Configurations.h"
#include "shell/MainSettings.h"
#include "shell/Module1.h"
#include "platform/UserInteraction.h"
#include "sis/common/SisText.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

QString setting(const QString &key, const QString &def)
{
    return Module1::ReadSetting(QStringLiteral("Corvane"), QStringLiteral("general"), key, def);
}

QString outputFolder()
{
    QString d = preferences::defaultExtractionFolder();
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return setting(QStringLiteral("extpath"), d);
}

// Extract All's builds of the embedded packages: the package that started
// them and its own copy of what they build.
struct EmbeddedBuildsJob {
    quint64 identity = 0;
    QList<buildui::PackageCopy> packages; // by tab
    QString sourceFolder;                 // the folder the scripts' sources name
};

// A build's builds of edited tabs, from the copies taken when it started.
struct EditedTabsJob {
    quint64 identity = 0;
    QList<int> tabs;
    QList<buildui::PackageCopy> packages; // one per entry of tabs
    QStringList captions;                 // likewise
    QString embeddedComponentsFolder;
    QStringList packageFileNames;
    QStringList failed;
    std::function<void()> build;
};

void exportPackageCopy(Form1 &f, quint64 identity, int n, const buildui::PackageCopy &package, const QString &path,
                       TabExport kind, const QString &progress, std::function<void(bool)> done);

} // namespace

explorer::OpenSisRequest sisOpenRequest(const QString &path, bool explorerMode, const QString &outputFolder)
{
    explorer::OpenSisRequest rq;
    rq.path = path;
    rq.explore = explorerMode;
    rq.outputFolder = outputFolder;
    rq.UseExtractPathSources = setting(QStringLiteral("exportoffset"), QStringLiteral("True")) != QLatin1String("False");
    rq.sisxInput.extPath = setting(QStringLiteral("extpath"), QString());
    rq.sisxInput.extractAllToOne =
        setting(QStringLiteral("extractalltoone"), QStringLiteral("False")) == QLatin1String("True");
    setLanguageNaming(rq.sisxInput);
    return rq;
}

namespace {

// Draws the run's bar into the progress box: a light grey box over the
// done part, the "Extract file N of M" line centred.
class ProgressBox : public QObject
{
public:
    explicit ProgressBox(QWidget *box) : QObject(box), m_box(box) { box->installEventFilter(this); }

    void draw(const explorer::ProgressDrawing &d)
    {
        m_drawing = d;
        m_box->show();
        m_box->raise();
        m_box->update();
    }
    const explorer::ProgressDrawing &drawing() const { return m_drawing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_box || event->type() != QEvent::Paint)
            return false;
        QPainter p(m_box);
        p.fillRect(m_box->rect(), m_box->palette().window());
        if (m_drawing.draw) {
            p.fillRect(QRect(0, 0, m_box->width() * m_drawing.percent / 100, m_box->height()), QColor(0xC0, 0xC0, 0xC0));
            const QFontMetrics fm(m_box->font());
            const int x = (m_box->width() - fm.horizontalAdvance(m_drawing.text)) / 2;
            // Centred by the height of the digit "0": its baseline sits that
            // height below the top of the centred digit.
            const int digit = fm.boundingRect(QLatin1Char('0')).height();
            const int y = (m_box->height() - digit) / 2 + digit;
            p.setPen(Qt::black);
            p.drawText(x, y, m_drawing.text);
        }
        return true;
    }

private:
    QWidget *m_box;
    explorer::ProgressDrawing m_drawing;
};

QPointer<ProgressBox> g_progress;

ProgressBox &progressBox(Form1 &f)
{
    if (!g_progress)
        g_progress = new ProgressBox(f.Picture3);
    return *g_progress;
}

// What an import-mode read asks of the main window, kept until the open
// is adopted.
class DeferredSink : public explorer::OpenMainWindowSink
{
public:
    void enterPreviewMode() override { previewMode = true; }
    void clearInfo() override { clear = true; }
    void setUidFrameCaption(const QString &caption) override { uidCaption = caption; }
    void startSignatureListing(const QString &path) override { signaturesOf = path; }
    void renamedTo(const QString &newPath) override { renamed = newPath; }

    bool previewMode = false;
    bool clear = false;
    QString uidCaption;
    QString signaturesOf;
    QString renamed;
};

// The old format read again into the output folder; false when the read
// gave nothing to extract (the package kept is then the earlier one).
bool readOldFormatAgain(Form1 &f, explorer::ExtractionHost &host)
{
    explorer::OpenSisResult &pkg = MainWindowPackage();
    const QString path = pkg.pathRead.isEmpty() ? f.session.OpenedSisPath : pkg.pathRead;
    // The session shows the package as it was opened: a file changed since
    // is not read in its place.
    const auto refuse = [&](const QString &why) {
        host.message(explorer::packageChangedMessage(path, why), MsgIcon::Critical);
        return false;
    };
    if (pkg.outcome == explorer::OpenOutcome::OldFormat) {
        const QString why = explorer::pathChanged(pkg.package.identity, pkg.package.source);
        if (!why.isEmpty())
            return refuse(why);
    }
    explorer::OpenSisRequest rq = sisOpenRequest(path, false, outputFolder());
    // The session names the files in the layout it was opened with: the
    // run writes them so, whatever the preference says now.
    if (pkg.outcome == explorer::OpenOutcome::OldFormat)
        rq.sisxInput.extractAllToOne = pkg.package.read.extractAllToOne;
    explorer::OpenSisResult again = explorer::OpenSISFile(rq, host);
    if (!again.readable() || again.outcome != explorer::OpenOutcome::OldFormat)
        return false;
    if (pkg.outcome == explorer::OpenOutcome::OldFormat && !again.package.identity.sameAs(pkg.package.identity))
        return refuse(QStringLiteral("it changed while it was read again"));
    pkg = std::move(again);
    return true;
}

// After a run: when the extraction folder is no longer the one the package
// was read under (the run put an unusable folder back to the program's, or
// asked for one), the package, the session and its package tabs name the
// files below the new one, as the explorer's tree does; the session's
// content stays as it is.
void followExtractionFolder(Form1 &f)
{
    explorer::OpenSisResult &pkg = MainWindowPackage();
    const bool sisx = pkg.outcome == explorer::OpenOutcome::Sisx;
    // Each format's extraction folder as its run takes it.
    const QString root = sisx ? setting(QStringLiteral("extpath"), QString()).trimmed() : outputFolder();
    if (root.isEmpty() || (!sisx && pkg.outcome != explorer::OpenOutcome::OldFormat))
        return;
    const QString from = explorer::packageSourceFolder(pkg);
    if (from == explorer::packageSourceFolder(root, pkg.SisBaseName))
        return;
    explorer::QuietReadHost quiet;
    if (sisx) {
        explorer::moveSisxRead(pkg, root);
        f.packageTables.sisx = pkg.sisx.fileTable;
    } else if (readOldFormatAgain(f, quiet)) {
        f.packageTables.legacy = pkg.package.read.fileList;
    } else {
        return;
    }
    const QString to = explorer::packageSourceFolder(pkg);
    for (QString &script : f.state.TabScripts)
        script = explorer::movedSources(script, from, to);
    for (QHash<int, QString> *recorded : {&f.state.KeptTabScripts, &f.state.BuiltTabScripts})
        for (QString &script : *recorded)
            script = explorer::movedSources(script, from, to);
    f.session.ScriptLengthBaseline = 0;
    f.Render(explorer::movedSources(f.session.SessionScript, from, to));
}

// Form8.ExtractOne (sisx false) or Form13.ExtractOne (sisx true) for the
// main window, on the one explorer (loaded hidden): its menus and entry
// tree off while it lasts, all restored and the progress box hidden at
// every end; `done` follows the end (at once when nothing ran, also when
// the package read is not of that format).
void startMainRun(Form1 &f, const explorer::ExtractOneRequest &request, bool sisx, std::function<void()> done)
{
    auto *w = qobject_cast<Form8 *>(Form1::LoadedExplorerWindow());
    explorer::OpenSisResult &pkg = MainWindowPackage();
    const explorer::OpenOutcome format = sisx ? explorer::OpenOutcome::Sisx : explorer::OpenOutcome::OldFormat;
    if (!w || w->running() || pkg.outcome != format) {
        done();
        return;
    }
    f.state.IsExtracting = true;
    f.DisableMenu();
    if (!w->isVisible())
        f.TreeView1->setEnabled(false);
    // The box is placed over the status bar's second panel as the bar
    // stands now (its panels are laid out only once the window shows); the
    // run draws into it as it starts, with its own counts.
    f.AdjustForm();
    const auto end = [&f, done] {
        f.state.IsExtracting = false;
        f.TreeView1->setEnabled(true);
        f.EnableMenu();
        f.Picture3->hide();
        done();
    };
    QObject::connect(
        w, &Form8::runFinished, &f,
        [&f, end] {
            followExtractionFolder(f);
            end();
        },
        Qt::SingleShotConnection);
    const bool started = sisx ? w->startSisxRun(explorer::sisxPackageOf(pkg), pkg.ExtractableFileCount, request)
                              : w->startRun(pkg.package, pkg.ExtractableFileCount, request);
    if (!started) {
        QObject::disconnect(w, &Form8::runFinished, &f, nullptr);
        end();
    }
}

explorer::MainExtractCalls extractCalls(Form1 &f)
{
    explorer::MainExtractCalls c;
    c.DisableMenu = [&f] { f.DisableMenu(); };
    c.EnableMenu = [&f] { f.EnableMenu(); };
    c.resetRunFlags = [&f] {
        f.state.IsBatchExtracting = false;
        f.state.IsExtracting = false;
    };
    c.readOldFormatAgain = [&f] {
        explorer::ExtractionHost host;
        return readOldFormatAgain(f, host);
    };
    c.extractOldFormat = [&f](const explorer::ExtractOneRequest &rq, std::function<void()> done) {
        startMainRun(f, rq, false, std::move(done));
    };
    c.extractSisx = [&f](const explorer::ExtractOneRequest &rq, std::function<void()> done) {
        startMainRun(f, rq, true, std::move(done));
    };
    c.lastRunWhole = [] {
        auto *w = qobject_cast<Form8 *>(Form1::LoadedExplorerWindow());
        return w && w->lastRunWhole();
    };
    c.lastRunYesToAll = [] {
        auto *w = qobject_cast<Form8 *>(Form1::LoadedExplorerWindow());
        return w && w->state.ReplaceYesToAll;
    };
    // The package's files and its embedded packages are written from what
    // the window holds when the command starts: the job keeps its own copy
    // of every package's script and of the folder, and builds from that
    // whatever the window shows by the time each build starts.
    auto job = std::make_shared<EmbeddedBuildsJob>();
    job->identity = f.state.PackageIdentity;
    job->packages = buildui::packageCopies();
    job->sourceFolder = explorer::packageSourceFolder(MainWindowPackage());
    // Each embedded package built where the main package's line names it.
    c.ExportSIS = [&f, job](int n, const QString &path, std::function<void(bool)> done) {
        const QString progress = QStringLiteral("Build embedded sis file %1 of %2...")
                                     .arg(n)
                                     .arg(qMax(1, int(job->packages.size()) - 1));
        if (n < 0 || n >= job->packages.size()) {
            QTimer::singleShot(0, &f, [done] { done(false); });
            return;
        }
        buildui::takeLastExportFailure(); // none of an earlier export's
        exportPackageCopy(f, job->identity, n, job->packages[n], path, TabExport::Embedded, progress,
                          std::move(done));
    };
    c.failureReason = [] { return buildui::takeLastExportFailure(); };
    c.failureTold = [] { return buildui::lastExportFailureTold(); };
    c.embeddedComponentsFolderAfterRun = [&f, job, folder = MainWindowPackage().sisx.embeddedComponentsFolder] {
        if (f.state.PackageIdentity != job->identity)
            return folder;
        // A run that changed the extraction folder moved the package's
        // files: the job's scripts name them where they are now.
        const explorer::OpenSisResult &pkg = MainWindowPackage();
        const QString to = explorer::packageSourceFolder(pkg);
        if (to != job->sourceFolder) {
            for (buildui::PackageCopy &p : job->packages)
                p.script = explorer::movedSources(p.script, job->sourceFolder, to);
            job->sourceFolder = to;
        }
        return pkg.sisx.embeddedComponentsFolder;
    };
    c.focusEntryTree = [&f] {
        if (f.TreeView1->isVisible())
            f.TreeView1->setFocus();
    };
    return c;
}

explorer::MainExtractState extractState(Form1 &f)
{
    explorer::MainExtractState s;
    s.TargetPlatform = f.session.TargetPlatform;
    s.SelectedNodeIndex = f.session.SelectedNodeIndex;
    if (QTreeWidgetItem *item = f.treeItem(s.SelectedNodeIndex))
        s.selectedNodeText = item->text(0);
    const explorer::OpenSisResult &pkg = MainWindowPackage();
    s.hasFileRows = !pkg.package.read.storedBlocks.empty() || !pkg.sisx.fileTable.empty();
    s.PackageFileNames = pkg.sisx.packageFileNames.mid(0, qMax(1, f.state.SisxPackageCount));
    s.EmbeddedComponentsFolder = pkg.sisx.embeddedComponentsFolder;
    return s;
}

// One extraction at a time: a command during a run starts nothing.
template <typename Command>
std::function<void()> whenIdle(Form1 &f, Command command)
{
    return [&f, command] {
        if (f.state.IsExtracting)
            return;
        command(extractState(f), extractCalls(f));
    };
}

// The edited tabs from `next` on built where the main package names them,
// one after the other, each from the copy the job took at its start; then
// the question for those that failed, and the build, when the window still
// holds the package that started them. The writing state is held from the
// first to the last.
void buildEditedTabs(Form1 &f, std::shared_ptr<EditedTabsJob> job, int next)
{
    if (next >= job->tabs.size()) {
        f.endWritingPackageFiles();
        if (f.state.PackageIdentity != job->identity)
            return;
        const QStringList &failed = job->failed;
        if (!failed.isEmpty()
            && MsgBox((failed.size() == 1 ? QStringLiteral("The changes made on the tab ")
                                          : QStringLiteral("The changes made on the tabs "))
                          + failed.join(QStringLiteral(", "))
                          + QStringLiteral(" could not be built into the embedded SIS files.\r\n"
                                           "Do you want to build without them?"),
                      MsgButtons::YesNo, MsgIcon::Exclamation, QStringLiteral("Corvane"))
                   != MsgAnswer::Yes)
            return;
        job->build();
        return;
    }
    if (next == 0) {
        f.state.IsWritingPackageFiles = true;
        f.EnableMenu();
    }
    const int n = job->tabs[next];
    const std::optional<QString> path =
        explorer::exportTarget(job->embeddedComponentsFolder, job->packageFileNames.value(n));
    const auto goOn = [&f, job, next](bool ok) {
        if (!ok)
            job->failed << job->captions.value(next);
        buildEditedTabs(f, job, next + 1);
    };
    if (!path) {
        goOn(false);
        return;
    }
    const QString progress =
        QStringLiteral("Build embedded sis file %1 of %2...").arg(next + 1).arg(job->tabs.size());
    exportPackageCopy(f, job->identity, n, job->packages.value(next), *path, TabExport::Embedded, progress, goOn);
}

void exportPackageCopy(Form1 &f, quint64 identity, int n, const buildui::PackageCopy &package, const QString &path,
                       TabExport kind, const QString &progress, std::function<void(bool)> done)
{
    // A lone export holds the writing state itself; within Extract All or
    // a build's builds of edited tabs, the caller holds it.
    const bool own = !f.state.IsWritingPackageFiles;
    if (own) {
        f.state.IsWritingPackageFiles = true;
        f.EnableMenu();
    }
    f.setPanel(1, progress);
    QPointer<Form1> window(&f);
    const bool embeddedPlace = kind == TabExport::Embedded;
    buildui::ExportSIS(package, path, [window, identity, n, kind, own, script = package.script, done](bool ok) {
        if (window) {
            Form1 &f = *window;
            // The file holds the job's copy; the records are those of the
            // package that started it, and of no other.
            if (ok && f.state.PackageIdentity == identity) {
                if (kind == TabExport::Embedded)
                    mainwindow::noteTabBuilt(f.state, n, script);
                else
                    mainwindow::noteTabKept(f.state, n, script);
            }
            if (own)
                f.endWritingPackageFiles();
        }
        if (done)
            done(ok);
    }, embeddedPlace);
}

} // namespace

void exportPackageTab(Form1 &f, int n, const QString &path, TabExport kind, const QString &progress,
                      std::function<void(bool)> done)
{
    const std::optional<buildui::PackageCopy> package = buildui::packageCopyOf(n);
    if (!package) {
        QTimer::singleShot(0, &f, [done] {
            if (done)
                done(false);
        });
        return;
    }
    exportPackageCopy(f, f.state.PackageIdentity, n, *package, path, kind, progress, std::move(done));
}

explorer::OpenSisResult &MainWindowPackage()
{
    static explorer::OpenSisResult p;
    return p;
}

namespace {

// The readers' failures go to the main window as the open's own: a file
// handed over has them name it.
class OpenFailures : public explorer::ExtractionHost
{
public:
    OpenFailures(Form1 &f, const QString &path) : m_f(f), m_path(path) {}
    MsgAnswer message(const QString &text, MsgIcon icon, MsgButtons buttons) override
    {
        if (icon != MsgIcon::Critical || buttons != MsgButtons::Ok)
            return ExtractionHost::message(text, icon, buttons);
        m_f.openFailed(text);
        return ExtractionHost::message(m_f.namesFileInOpenFailures() ? session::namedOpenFailure(m_path, text) : text,
                                       icon, buttons);
    }

private:
    Form1 &m_f;
    QString m_path;
};

} // namespace

bool OpenSisIntoSession(Form1 &f, const QString &path, bool explorerMode, session::SessionState &candidate)
{
    DeferredSink sink;
    OpenFailures host(f, path);
    explorer::OpenSisRequest rq = sisOpenRequest(path, explorerMode, outputFolder());
    rq.mainWindow = &sink;
    // The Symbian 9 reader's own window writes: recorded, applied by the
    // main window once the open is adopted.
    if (!explorerMode)
        rq.sisxInput.mainWindow = f.SisxMainWindowSink();
    explorer::OpenSisResult r = explorer::OpenSISFile(rq, host);

    explorer::ExportInput in;
    in.exportInfo = setting(QStringLiteral("exportinfo"), QStringLiteral("True"));
    in.importMode = !explorerMode;
    explorer::PackageTabs tabs;
    if (!explorer::ExportPKG(r, in, f.environment(), candidate, &tabs))
        return false;
    if (sink.previewMode)
        candidate.IsEditMode = false;
    f.setOpenedPackageTabs(tabs.TabScripts, tabs.PackageNames, tabs.SisxPackageCount);

    f.packageTables.legacy = r.package.read.fileList;
    f.packageTables.sisx = r.sisx.fileTable;
    MainWindowPackage() = std::move(r);
    // The session's own names come from the path read (OpenByType); the
    // next new session's name follows the renamed file too.
    if (!sink.renamed.isEmpty())
        f.state.settings.DefaultPackageName = sis::sisBaseNameOf(sink.renamed);
    if (sink.clear)
        f.clearInfo();
    if (!sink.uidCaption.isEmpty() && f.Frame18)
        f.Frame18->setTitle(sink.uidCaption);
    if (!sink.signaturesOf.isEmpty())
        Form8::hooks().listSignatures(sink.signaturesOf);
    if (sink.previewMode) {
        // The side panel is laid out afresh once the open is adopted.
        f.state.SidePanelTab = 4;
        QTimer::singleShot(0, &f, [&f] { f.ChangeTab(); });
    }
    return true;
}

void InstallMainWindowExtraction()
{
    buildui::hooks.buildEditedTabsFirst = [](std::function<void()> build) {
        Form1 &f = Form1::instance();
        // Each edited package, and each package that embeds it on the way
        // to the main one: their files hold the package before the edit.
        QList<int> tabs =
            mainwindow::tabsToBuildFor(mainwindow::tabsWithUnbuiltEdits(f.state), f.state.TabParents);
        // The tab shown is the package being built, and what embeds it is
        // not packed by it.
        for (int t = f.state.ActiveTabIndex, steps = 0; t > 0 && steps <= f.state.TabParents.size();
             t = f.state.TabParents.value(t, 0), ++steps)
            tabs.removeAll(t);
        if (tabs.isEmpty())
            return false;
        auto job = std::make_shared<EditedTabsJob>();
        job->identity = f.state.PackageIdentity;
        job->tabs = tabs;
        for (int t : tabs) {
            job->packages << buildui::packageCopyOf(t).value_or(buildui::PackageCopy{});
            job->captions << f.XTab1->caption(t);
        }
        const sisx::SisxReadResult &read = MainWindowPackage().sisx;
        job->embeddedComponentsFolder = read.embeddedComponentsFolder;
        job->packageFileNames = read.packageFileNames;
        job->build = std::move(build);
        buildEditedTabs(f, job, 0);
        return true;
    };
    Form1::hooks.openSisPackage = [](const QString &path, bool explorerMode, session::SessionState &candidate) {
        return OpenSisIntoSession(Form1::instance(), path, explorerMode, candidate);
    };
    Form1::hooks.FindFileRowForNode = [](const QString &nodeText) {
        const explorer::OpenSisResult &pkg = MainWindowPackage();
        return explorer::FindFileRowForNode(nodeText, pkg.package.read.fileList, pkg.sisx.fileTable);
    };
    Form8::hooks().drawMainProgress = [](const explorer::ProgressDrawing &d) {
        progressBox(Form1::instance()).draw(d);
    };
}

void RegisterExtractionCommands(Form1 &form)
{
    Form1 &f = form;
    using explorer::MainExtractCalls;
    using explorer::MainExtractState;
    // Extract All writes the files a build reads, and builds the embedded
    // packages after its run: all of it is one writing of the package files.
    const auto all = whenIdle(f, [&f](const MainExtractState &s, MainExtractCalls c) {
        f.state.IsWritingPackageFiles = true;
        c.ended = [&f] { f.endWritingPackageFiles(); };
        explorer::mnExtract_Click(s, c);
    });
    form.registerCommand(QStringLiteral("mnExtract_Click"), all);
    form.registerCommand(QStringLiteral("mnExtractAll_Click"), all);
    // The explorer list's "Extract All": the package as read, not read again.
    form.registerCommand(QStringLiteral("mnEtrA_Click"), whenIdle(f, [](const MainExtractState &s, const MainExtractCalls &c) {
                             const explorer::MainExtractor &run = s.TargetPlatform != 0 ? c.extractSisx : c.extractOldFormat;
                             run(explorer::ExtractOneRequest{}, [] {});
                         }));
    const auto selected = [&f](const QString &fileName) {
        return whenIdle(f, [fileName](const MainExtractState &s, const MainExtractCalls &c) {
            explorer::extractSelected(s, c, fileName);
        });
    };
    form.registerCommand(QStringLiteral("mnExtractFile_Click"), selected(QString()));
    form.registerCommand(QStringLiteral("mnExtractFileToFolder_Click"), selected(QStringLiteral("null")));
    form.registerCommand(QStringLiteral("mnOpenWith_Click"), selected(QStringLiteral("open")));
    form.registerCommand(QStringLiteral("mnExtractFile2_Click"),
                         whenIdle(f, [](const MainExtractState &s, const MainExtractCalls &c) {
                             explorer::mnExtractFile2_Click(s, c);
                         }));
}

void setLanguageNaming(sisx::SisxReadInput &input)
{
    if (Form1::isLoaded()) {
        input.sourceNameStyle = Form1::instance().state.SourceNameStyle;
        input.sourceExtensions = Form1::instance().state.SourceExtensions;
        return;
    }
    input.sourceNameStyle = shell::toWholeNumber(setting(QStringLiteral("RepName"), QStringLiteral("0"))).value_or(0);
    input.sourceExtensions = shell::splitSourceExtensions(setting(QStringLiteral("RepExt"), QString()));
}
