// SIS Explorer window (Form8).
#include "explorer/ui/Form8.h"

#include "explorer/ui/BatchFilesFace.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "explorer/ui/UiThreadHost.h"
#include "help/ui/HelpWindow.h"

#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/TreeColumn.h"
#include "platform/windowdir/ui/WidgetWindows.h"
#include "platform/EndSignals.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "shell/Module1.h"
#include "shell/ui/WindowIcons.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTreeWidget>

#include <map>

namespace {

QString setting(const QString &key, const QString &def)
{
    return Module1::ReadSetting(QStringLiteral("Corvane"), QStringLiteral("general"), key, def);
}

void writeSetting(const QString &key, const QString &value)
{
    QString why;
    // A store that cannot be written at all was named at the start; any
    // other failure is said now, or the next run opens elsewhere unasked.
    if (!Module1::WriteSetting(QStringLiteral("Corvane"), QStringLiteral("general"), key, value, &why)
        && !why.isEmpty() && RegistryStore::currentUser().whyUnwritable().isEmpty())
        MsgBox(QStringLiteral("The output folder %1 is not kept for the next run: %2").arg(value, why), MsgButtons::Ok,
               MsgIcon::Exclamation, explorer::kTitle);
}

int px(double twips)
{
    return mainwindow::twipsToPixels(twips, 96.0);
}

} // namespace

// Runs one extraction on a worker thread and answers its questions on the
// window's thread.
class Form8::Runner : public QThread, public UiThreadHost
{
public:
    Runner(Form8 *w, explorer::OpenedPackage package, explorer::ExtractOneRequest rq, explorer::ExtractSettings s)
        : UiThreadHost(w), m_w(w), m_package(std::move(package)), m_request(std::move(rq)), m_settings(std::move(s))
    {
        // The files go where the read named them (the session made from it,
        // the tree and the PKG name those paths).
        m_settings.extractAllToOne = m_package.read.extractAllToOne;
    }
    Runner(Form8 *w, explorer::SisxPackage package, explorer::ExtractOneRequest rq, explorer::ExtractSettings s)
        : UiThreadHost(w), m_w(w), m_sisx(std::move(package)), m_isSisx(true), m_request(std::move(rq)), m_settings(std::move(s))
    {
        m_settings.extractAllToOne = m_sisx.extractAllToOne;
    }

    ~Runner() override { platform::forgetJob(m_job); }

    // The program's end stops the run and waits for it.
    void registerJob()
    {
        m_job = platform::addJob([w = m_w] { w->state.IsExtractionAborted = true; }, [this] { return isFinished(); });
    }

    void run() override
    {
        if (m_isSisx)
            m_end = explorer::Form13::ExtractOne(m_sisx, m_request, m_settings, m_w->state, *this).end;
        else
            m_end = explorer::ExtractOne(m_package, m_request, m_settings, m_w->state, *this).end;
    }

    // How the run ended (read once the thread has finished).
    explorer::RunEnd runEnd() const { return m_end; }
    bool allFiles() const { return !m_request.selectedOnly; }

    // "Ignored process error" of the Batch Files face, when that face is
    // loaded; unticked otherwise.
    bool ignoreProcessErrors() override
    {
        bool on = false;
        onUi([&] {
            const BatchFilesFace *face = BatchFilesFace::find();
            on = face && face->Check15 && face->Check15->isChecked();
        });
        return on;
    }
    QString chooseExtractionFolder() override
    {
        QString r;
        onUi([&] {
            m_w->Command4_Click();
            r = setting(QStringLiteral("extpath"), QString());
        });
        return r;
    }
    void progress(int percent) override
    {
        QMetaObject::invokeMethod(m_w, [w = m_w, percent] { w->showProgress(percent); }, Qt::QueuedConnection);
    }

private:
    Form8 *m_w;
    explorer::OpenedPackage m_package;
    explorer::SisxPackage m_sisx;
    bool m_isSisx = false;
    explorer::ExtractOneRequest m_request;
    explorer::ExtractSettings m_settings;
    explorer::RunEnd m_end = explorer::RunEnd::Common;
    int m_job = 0;
};

ExplorerHooks &Form8::hooks()
{
    static ExplorerHooks h;
    return h;
}

Form8::Form8(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);
    setFixedSize(px(7935) - 6, px(6825) - 25);
    AddHelpKey(this, [] { return help::ExplorerTopic; });

    Frame1 = new QWidget(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->hide();

    Picture3 = new QWidget(this);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setGeometry(rect());

    Frame4 = new QGroupBox(Picture3);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    Frame4->setGeometry(8, 4, width() - 16, height() - 118);
    TreeView1 = new QTreeWidget(Frame4);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // Long nodes scroll sideways: the column is fitted once the tree is shown.
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->setGeometry(6, 10, Frame4->width() - 12, Frame4->height() - 16);

    Frame3 = new QGroupBox(QStringLiteral("Output directory"), Picture3);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setGeometry(8, height() - 110, width() - 16, 48);
    Text1 = new QLineEdit(Frame3);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: #99CCCC; }"));
    Text1->setGeometry(8, 18, Frame3->width() - 56, 22);
    Text1->installEventFilter(this);
    Command4 = new QPushButton(QStringLiteral("..."), Frame3);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setGeometry(Frame3->width() - 44, 17, 36, 24);

    const int by = height() - 56;
    const int bw = (width() - 16 - 3 * 8) / 4;
    const auto button = [&](QPushButton *&b, const char *name, const QString &caption, int i) {
        b = new QPushButton(caption, Picture3);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(8 + i * (bw + 8), by, bw, 28);
    };
    button(Command1, "Command1", QStringLiteral("Open File"), 0);
    button(Command2, "Command2", QStringLiteral("Extract File"), 1);
    button(Command6, "Command6", QStringLiteral("PKG Script"), 2);
    button(Command7, "Command7", QStringLiteral("Editor>>"), 3);
    Command2->setEnabled(false);
    Command6->setEnabled(false);

    progressBar = new QProgressBar(Picture3);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(8, height() - 22, width() - 16, 16);
    progressBar->setTextVisible(false);
    progressText = new QLabel(progressBar);
    progressText->setAlignment(Qt::AlignCenter);
    progressText->setGeometry(progressBar->rect());
    progressBar->hide();

    connect(Command1, &QPushButton::clicked, this, &Form8::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form8::Command2_Click);
    connect(Command4, &QPushButton::clicked, this, &Form8::Command4_Click);
    connect(Command6, &QPushButton::clicked, this, &Form8::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &Form8::Command7_Click);

    windowdir::WidgetWindows::instance().registerWindow(this, QStringLiteral("ThunderRT6FormDC"));
    Form_Load();
}

Form8::~Form8()
{
    if (m_runner) {
        state.IsExtractionAborted = true;
        m_runner->wait();
        delete m_runner;
    }
}

QString Form8::defaultFolder() const
{
    QString d = hooks().defaultExtractionFolder ? hooks().defaultExtractionFolder()
                                                 : QCoreApplication::applicationDirPath();
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

void Form8::Form_Load()
{
    Module1::SetWindowIcons(this, QStringLiteral("CV"), true);
    Frame1->setEnabled(true);
    setWindowTitle(QStringLiteral("SIS Explorer"));
    const QString loadform = setting(QStringLiteral("loadform"), QStringLiteral("0"));
    Command7->setVisible(loadform.trimmed() != QLatin1String("0"));
    Text1->setText(setting(QStringLiteral("extpath"), defaultFolder()));
    QStringList args = QCoreApplication::arguments().mid(1);
    PendingExplorerFile = explorer::pendingFileFrom(args, hooks().mainWindowVisible(), loadform);
}

void Form8::Form_Activate()
{
    if (!PendingExplorerFile.isEmpty())
        RenderExplorerTree(PendingExplorerFile);
    Text1->setText(setting(QStringLiteral("extpath"), defaultFolder()));
    followOutputFolder();
}

void Form8::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Form_Activate();
}

bool Form8::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::FocusOut)
        Text1_LostFocus();
    return QWidget::eventFilter(watched, event);
}

void Form8::RenderExplorerTree(const QString &path)
{
    explorer::ExtractionHost host;
    renderPackage(path, host);
    if (opened.renamed)
        hooks().packageRenamed(opened.pathRead);
    PendingExplorerFile.clear();
}

QString Form8::followOutputFolder()
{
    if (m_running || (opened.outcome != explorer::OpenOutcome::OldFormat && opened.outcome != explorer::OpenOutcome::Sisx))
        return {};
    const explorer::OpenSisRequest rq = sisOpenRequest(opened.pathRead, true, Text1->text());
    // A new folder or a new layout ("Extract all files to the same folder")
    // is read again, so that the tree, the PKG and the run name one set of files.
    if (rq.outputFolder == m_readRequest.outputFolder && rq.sisxInput.extPath == m_readRequest.sisxInput.extPath
        && rq.sisxInput.extractAllToOne == m_readRequest.sisxInput.extractAllToOne)
        return {};
    // The tree shows the file as it was opened: one changed since is not
    // read in its place.
    const QString changed = explorer::pathChanged(opened.package.identity, opened.package.source);
    if (!changed.isEmpty())
        return changed;
    explorer::QuietReadHost quiet;
    const QString path = opened.pathRead; // the read starts from an empty package
    const explorer::PackageIdentity before = opened.package.identity;
    renderPackage(path, quiet);
    if (opened.package.identity.sameAs(before))
        return {};
    // Changed between the look and the read: the package keeps the identity
    // it was opened with, so that its extraction refuses it.
    opened.package.identity = before;
    return QStringLiteral("it changed while it was read again");
}

void Form8::renderPackage(const QString &path, explorer::ExtractionHost &host)
{
    TreeView1->clear();
    ListView7.clear();
    opened = {};
    m_readRequest = sisOpenRequest(path, true, Text1->text());
    opened = explorer::OpenSISFile(m_readRequest, host);
    state.ExtractableFileCount = opened.ExtractableFileCount;
    if (opened.outcome == explorer::OpenOutcome::OldFormat) {
        setWindowTitle(QStringLiteral("SIS Explorer - ") + QFileInfo(opened.pathRead).fileName());
        showTree(explorer::explorerTree(opened.package.read));
    } else if (opened.outcome == explorer::OpenOutcome::Sisx && !opened.sisx.scriptLines.isEmpty()) {
        setWindowTitle(QStringLiteral("SIS Explorer - ") + QFileInfo(opened.pathRead).fileName());
        ListView7 = explorer::explorerFileList(opened.sisx.fileTable);
        showTree(explorer::sisxExplorerTree(opened.sisx.headerLines, ListView7));
    }
    Command2->setEnabled(opened.ExtractableFileCount != 0 && opened.readable());
    Command6->setEnabled(!opened.RebuiltScript.isEmpty());
}

void Form8::showTree(const std::vector<explorer::TreeNode> &nodes)
{
    std::map<QString, QTreeWidgetItem *> byKey;
    for (const auto &n : nodes) {
        auto *item = n.parentKey.isEmpty() ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(byKey[n.parentKey]);
        item->setText(0, n.text);
        item->setData(0, Qt::UserRole, n.key);
        item->setForeground(0, QColor(n.red, n.green, n.blue));
        if (n.bold) {
            QFont bf = item->font(0);
            bf.setBold(true);
            item->setFont(0, bf);
        }
        byKey[n.key] = item;
    }
    TreeView1->expandAll();
    treecolumn::fitToEntries(TreeView1);
}

void Form8::Command1_Click()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Open;
    r.title = QStringLiteral("Open SIS File");
    r.filter = QStringLiteral("SIS File (.sis,.sisx) (*.sis *.sisx)");
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
    if (a.accepted && !a.paths.isEmpty())
        RenderExplorerTree(a.paths.first());
    unsetCursor();
}

void Form8::Command2_Click()
{
    if (m_running)
        return;
    explorer::ExtractOneRequest rq;
    rq.Explore = true;
    if (opened.IsSisxPackage) {
        // A layout changed since the read is read again first, as a folder is.
        if (const QString changed = followOutputFolder(); !changed.isEmpty()) {
            explorer::ExtractionHost().message(explorer::packageChangedMessage(opened.pathRead, changed),
                                               MsgIcon::Critical);
            return;
        }
        // Form13.ExtractOne (0, 0, "", -1): the run asks for a folder itself.
        startSisxRun(explorer::sisxPackageOf(opened), opened.ExtractableFileCount, rq);
        return;
    }
    if (Text1->text().isEmpty())
        Command4_Click();
    // The blocks' destinations were made from the folder of the read: the
    // package is read again when the folder has changed since, so that the
    // files, the tree and the PKG script name one folder.
    const QString changed = followOutputFolder();
    if (!changed.isEmpty()) {
        explorer::ExtractionHost().message(explorer::packageChangedMessage(opened.pathRead, changed),
                                           MsgIcon::Critical);
        return;
    }
    startRun(opened.package, opened.ExtractableFileCount, rq);
}

explorer::ExtractSettings Form8::runSettings() const
{
    explorer::ExtractSettings s;
    s.extpath = setting(QStringLiteral("extpath"), QString());
    s.extractAllToOne = setting(QStringLiteral("extractalltoone"), QStringLiteral("False")) == QLatin1String("True");
    s.tempFolder = Module1::TempFolder;
    return s;
}

bool Form8::startRun(const explorer::OpenedPackage &package, qint64 extractableFiles,
                     const explorer::ExtractOneRequest &request)
{
    if (m_running)
        return false;
    return startRunner(new Runner(this, package, request, runSettings()), extractableFiles);
}

bool Form8::startSisxRun(const explorer::SisxPackage &package, qint64 extractableFiles,
                         const explorer::ExtractOneRequest &request)
{
    if (m_running)
        return false;
    return startRunner(new Runner(this, package, request, runSettings()), extractableFiles);
}

bool Form8::startRunner(Runner *runner, qint64 extractableFiles)
{
    // Counts start at each run: the progress drawn as it starts, and any
    // question asked before its first file is written, shows none of the
    // run before.
    state.ExtractedFileCount = 0;
    state.HandledFileCount = 0;
    state.ExtractableFileCount = extractableFiles;
    // Cleared here, not by the worker: a stop given once the run counts as
    // running holds even before its first step.
    state.IsExtractionAborted = false;
    m_allFilesRun = runner->allFiles();
    setRunning(true);
    delete m_runner;
    m_runner = runner;
    m_lastRunWhole = false;
    connect(m_runner, &QThread::finished, this, [this] {
        setRunning(false);
        m_lastRunWhole = m_runner && m_runner->runEnd() == explorer::RunEnd::Common && !state.stopped();
        if (m_runner && m_runner->runEnd() == explorer::RunEnd::FailurePath)
            failurePath();
        // A folder chosen during the run is the one the files went to.
        followOutputFolder();
        emit runFinished();
    });
    m_runner->registerJob();
    m_runner->start();
    return true;
}

std::optional<QString> Form8::GetExtractpath()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Folder;
    r.title = QStringLiteral("Select the folder to save the extracted file");
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
    if (!a.accepted || a.paths.isEmpty())
        return std::nullopt;
    const auto folder = explorer::acceptBrowsedFolder(a.paths.first());
    if (folder)
        writeSetting(QStringLiteral("extpath"), *folder);
    return folder;
}

void Form8::Command4_Click()
{
    if (const auto folder = GetExtractpath()) {
        Text1->setText(*folder);
        followOutputFolder();
    }
}

void Form8::failurePath()
{
    // The box goes back to the program's folder, which gets its "bin"; the
    // folder is kept as the extraction folder at once, so that the next
    // extraction does not fail the same way.
    Text1->setText(defaultFolder());
    writeSetting(QStringLiteral("extpath"), Text1->text());
    QDir().mkpath(Text1->text() + QStringLiteral("bin"));
    followOutputFolder();
}

void Form8::Command6_Click()
{
    hooks().showTextViewer(QStringLiteral("Uncompiled PKG Script"), opened.RebuiltScript);
}

void Form8::Command7_Click()
{
    hooks().showMainWindow();
}

void Form8::Text1_LostFocus()
{
    Text1->setText(explorer::acceptOutputText(Text1->text(), defaultFolder()));
    writeSetting(QStringLiteral("extpath"), Text1->text());
    followOutputFolder();
}

void Form8::setRunning(bool on)
{
    m_running = on;
    state.IsExtracting = on || state.IsExtracting;
    if (!on)
        state.IsExtracting = false;
    // Every way out of a run restores what it disabled.
    Command1->setEnabled(!on);
    Command2->setEnabled(!on && opened.ExtractableFileCount != 0);
    Frame1->setEnabled(!on);
    if (on) {
        setCursor(Qt::WaitCursor);
        // A run over one entry shows no count of the package's files: its
        // questions and messages are its progress.
        if (m_allFilesRun)
            showProgress(0);
    } else {
        unsetCursor();
        progressBar->hide();
    }
}

void Form8::showProgress(int percent)
{
    if (!m_running)
        return;
    if (!isVisible()) {
        const explorer::ProgressDrawing d = explorer::ProgressTask(percent, false, state);
        if (d.draw)
            hooks().drawMainProgress(d);
        return;
    }
    if (percent < 0 || percent > 100)
        return;
    progressBar->show();
    progressBar->setValue(percent);
    progressText->setText(explorer::ProgressTask(percent, false, state).text);
}

void Form8::waitForRun()
{
    while (m_running) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

void Form8::closeEvent(QCloseEvent *event)
{
    if (isVisible() && m_running) {
        MessageRequest r;
        r.text = QStringLiteral("Files extraction inprogress.  Do you want to exit?");
        r.buttons = MsgButtons::OkCancel;
        r.icon = MsgIcon::Exclamation;
        r.title = explorer::kTitle;
        if (UserInteraction::instance().message(r) != MsgAnswer::Ok) {
            event->ignore();
            return;
        }
        state.IsExtractionAborted = true;
    }
    // Unload.
    writeSetting(QStringLiteral("extpath"), Text1->text());
    if (!hooks().mainWindowVisible())
        hooks().showMainWindow();
    Frame1->setEnabled(true);
    hooks().enableBatchMenu();
    hooks().hideMainEntryTree();
    // Only a session without unsaved changes is closed; the explorer's own
    // package is always released.
    hooks().closeSavedSession();
    hooks().hideMainEntryTree();
    if (!m_running)
        opened = {};
    event->accept();
}
