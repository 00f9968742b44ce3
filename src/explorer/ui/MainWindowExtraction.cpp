// The main window's extraction commands and its progress box (Form1.Picture3).
#include "explorer/ui/MainWindowExtraction.h"

#include "explorer/SessionFromSis.h"
#include "explorer/ui/Form8.h"
#include "mainwindow/ui/Form1.h"
#include "preferences/Configurations.h"
#include "shell/Module1.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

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

// The main window's read of a SIS file (also the read again before "Extract All Files").
explorer::OpenSisRequest openRequest(const Form1 &f, const QString &path, bool explorerMode)
{
    explorer::OpenSisRequest rq;
    rq.path = path;
    rq.explore = explorerMode;
    rq.outputFolder = outputFolder();
    rq.UseExtractPathSources = setting(QStringLiteral("exportoffset"), QStringLiteral("True")) != QLatin1String("False");
    rq.sisxInput.extPath = setting(QStringLiteral("extpath"), QString());
    rq.sisxInput.extractAllToOne =
        setting(QStringLiteral("extractalltoone"), QStringLiteral("False")) == QLatin1String("True");
    // Language variants of Symbian 9 files are named as the preferences say.
    rq.sisxInput.sourceNameStyle = f.state.SourceNameStyle;
    rq.sisxInput.sourceExtensions = f.state.SourceExtensions;
    return rq;
}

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

    bool previewMode = false;
    bool clear = false;
    QString uidCaption;
    QString signaturesOf;
};

// The main window's run: its menus and entry tree off while it lasts, all
// restored and the progress box hidden at every end.
void startMainRun(Form1 &f, const explorer::ExtractOneRequest &request, bool readAgain)
{
    auto *w = qobject_cast<Form8 *>(Form1::LoadedExplorerWindow());
    if (!w || w->running())
        return;
    explorer::OpenSisResult &pkg = MainWindowPackage();
    if (readAgain) {
        explorer::ExtractionHost host;
        const explorer::OpenSisRequest rq =
            openRequest(f, pkg.pathRead.isEmpty() ? f.session.OpenedSisPath : pkg.pathRead, false);
        explorer::OpenSisResult again = explorer::OpenSISFile(rq, host);
        // A failed read extracts nothing.
        if (!again.readable())
            return;
        pkg = std::move(again);
    }
    if (pkg.outcome != explorer::OpenOutcome::OldFormat && pkg.outcome != explorer::OpenOutcome::Sisx)
        return;

    f.state.IsExtracting = true;
    f.DisableMenu();
    if (!w->isVisible())
        f.TreeView1->setEnabled(false);
    // The box is placed over the status bar's second panel as the bar
    // stands now (its panels are laid out only once the window shows).
    f.AdjustForm();
    progressBox(f).draw(explorer::ProgressTask(0, w->isVisible(), w->state));
    QObject::connect(
        w, &Form8::runFinished, &f,
        [&f] {
            f.state.IsExtracting = false;
            f.TreeView1->setEnabled(true);
            f.EnableMenu();
            f.Picture3->hide();
        },
        Qt::SingleShotConnection);
    const bool started = pkg.IsSisxPackage
                             ? w->startSisxRun(explorer::sisxPackageOf(pkg), pkg.ExtractableFileCount, request)
                             : w->startRun(pkg.package, pkg.ExtractableFileCount, request);
    if (!started) {
        f.state.IsExtracting = false;
        f.TreeView1->setEnabled(true);
        f.EnableMenu();
        f.Picture3->hide();
    }
}

explorer::ExtractOneRequest selectedNodeRequest(Form1 &f, const QString &fileName)
{
    explorer::ExtractOneRequest rq;
    rq.selectedOnly = true;
    rq.Id = f.session.SelectedNodeIndex;
    if (QTreeWidgetItem *item = f.treeItem(rq.Id))
        rq.nodeText = item->text(0);
    rq.FileName = fileName;
    return rq;
}

} // namespace

explorer::OpenSisResult &MainWindowPackage()
{
    static explorer::OpenSisResult p;
    return p;
}

bool OpenSisIntoSession(Form1 &f, const QString &path, bool explorerMode, session::SessionState &candidate)
{
    DeferredSink sink;
    explorer::ExtractionHost host;
    explorer::OpenSisRequest rq = openRequest(f, path, explorerMode);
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
    Form1::hooks.openSisPackage = [](const QString &path, bool explorerMode, session::SessionState &candidate) {
        return OpenSisIntoSession(Form1::instance(), path, explorerMode, candidate);
    };
    Form8::hooks().drawMainProgress = [](const explorer::ProgressDrawing &d) {
        progressBox(Form1::instance()).draw(d);
    };
}

void RegisterExtractionCommands(Form1 &form)
{
    Form1 *f = &form;
    const auto all = [f] { startMainRun(*f, explorer::ExtractOneRequest{}, true); };
    form.registerCommand(QStringLiteral("mnExtract_Click"), all);
    form.registerCommand(QStringLiteral("mnExtractAll_Click"), all);
    form.registerCommand(QStringLiteral("mnEtrA_Click"), [f] { startMainRun(*f, explorer::ExtractOneRequest{}, false); });
    const auto selected = [f] { startMainRun(*f, selectedNodeRequest(*f, QString()), false); };
    form.registerCommand(QStringLiteral("mnExtractFile_Click"), selected);
    form.registerCommand(QStringLiteral("mnExtractFile2_Click"), selected);
    form.registerCommand(QStringLiteral("mnExtractFileToFolder_Click"),
                         [f] { startMainRun(*f, selectedNodeRequest(*f, QStringLiteral("null")), false); });
    form.registerCommand(QStringLiteral("mnOpenWith_Click"),
                         [f] { startMainRun(*f, selectedNodeRequest(*f, QStringLiteral("open")), false); });
}
