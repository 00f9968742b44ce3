// Batch Files face of Form2 (the window captioned "Batch Files").
#include "explorer/ui/BatchFilesFace.h"

#include "commands/extra/FileEntries.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "explorer/ui/UiThreadHost.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/EndSignals.h"
#include "platform/UserInteraction.h"
#include "platform/ui/OnScreenWindow.h"
#include "preferences/Configurations.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Counts from a Run's constructor to its destructor, so a run whose window has closed is still in
// it until deleteLater has taken effect.
std::atomic<int> g_runsAlive{0};
// The runs not yet deleted (UI thread only).

const QString kTitle = QStringLiteral("Corvane");
// The captions double as state: isStop reads the button's text to tell a running batch from an
// idle one, so a button must get its text from these constants.
const QString kStop = QStringLiteral("Stop");
const QString kExtractAll = QStringLiteral("Extract All");
const QString kExportAll = QStringLiteral("Export All");

QString setting(const QString &key, const QString &def)
{
    return Module1::ReadSetting(kTitle, QStringLiteral("general"), key, def);
}

// The extraction folder of the runs: general\extpath, or Preferences'
// default extraction folder while none is set ("/" at the end).
QString extractionFolder()
{
    QString f = setting(QStringLiteral("extpath"), QString()).trimmed();
    if (f.isEmpty())
        f = preferences::defaultExtractionFolder();
    // An empty folder gets no "/", which would otherwise name the root of the file system.
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

QColor colourOf(int windowsColour)
{
    // The lowest byte is red and the third one blue: 255 gives pure red, 16711680 pure blue.
    return QColor(windowsColour & 0xFF, (windowsColour >> 8) & 0xFF, (windowsColour >> 16) & 0xFF);
}

bool isStop(const QPushButton *b)
{
    return b->text().compare(kStop, Qt::CaseInsensitive) == 0;
}

} // namespace

// One batch run on a worker thread. The run owns its state; the list, the
// statuses and the questions are served on the UI thread while the face
// lives. Once the window is closed the run only winds down: no question,
// no message, an empty list.
class BatchFilesFace::Run : public QThread, public UiThreadHost, public explorer::BatchList
{
public:
    Run(BatchFilesFace *face, Kind kind, explorer::BatchSettings settings)
        : UiThreadHost(this, &face->form), m_face(face), m_kind(kind), m_settings(std::move(settings))
    {
        ++g_runsAlive;
        // A run still going when the program ends is stopped and waited for
        // (it asks nothing more once stopped).
        m_job = platform::addJob([this] { close(); }, [this] { return isFinished(); });
    }
    ~Run() override
    {
        --g_runsAlive;
        // The job's two lambdas hold this, so the job has to be forgotten before the object is
        // gone.
        platform::forgetJob(m_job);
    }

    // Serves f on the UI thread unless the window has been closed.
    template<typename F>
    void served(F f)
    {
        // Tested on the worker thread, so the window may still close before f runs; that is why
        // the functions passed in test m_face again. They also write to locals of the caller by
        // reference, so onUi must be done with f when it returns.
        if (!isClosed)
            onUi(f);
    }

    // start fills it before the thread begins, and the finished handler reads it after the end. In
    // between the UI thread writes only the stop and abort flags in it.
    explorer::ExtractionState state;
    std::atomic<bool> isClosed{false};

    // Goes further than the "Stop" buttons, which set IsBatchStopRequested alone and leave
    // questions and statuses working. It does not wait for the thread to end.
    void close()
    {
        isClosed = true;
        state.IsBatchStopRequested = true;
        state.IsExtractionAborted = true;
    }

    // Runs on the worker thread. The run passes itself twice, as the host for questions and as the
    // list of rows, and so reaches the widgets only through the functions below.
    void run() override
    {
        if (m_kind == Kind::Extract)
            explorer::ExtractAll(m_settings, state, *this, *this);
        else
            explorer::ExportAll(m_settings, state, *this, *this);
    }

    // ---- the host ----
    MsgAnswer message(const QString &text, MsgIcon icon, MsgButtons buttons) override
    {
        // With nobody left to ask, a question is answered with Cancel, so that a closed window
        // never agrees to anything; a plain notice counts as read.
        if (isClosed)
            return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
        return UiThreadHost::message(text, icon, buttons);
    }
    explorer::ReplaceReply askReplace(const explorer::ReplacePrompt &p) override
    {
        // NoToAll counts as an abort for the writers, so the run ends instead of coming to the
        // next existing file.
        if (isClosed)
            return {explorer::ReplaceAnswer::NoToAll, {}};
        return UiThreadHost::askReplace(p);
    }
    bool ignoreProcessErrors() override
    {
        // Stays false when the window is gone, so errors are then not ignored. The box is read at
        // each call, so a change during a run takes effect.
        bool on = false;
        served([&] { on = m_face && m_face->Check15->isChecked(); });
        return on;
    }
    void batchStatus(int row, const QString &status, int colour) override
    {
        served([&] {
            if (m_face)
                m_face->setStatus(row, status, colour);
        });
    }

    // ---- the list ----
    int rowCount() override
    {
        // Read from the widget at each call, so rows dropped in during a run are counted too.
        int n = 0;
        served([&] { n = m_face ? m_face->ListView6->topLevelItemCount() : 0; });
        return n;
    }
    QString rowPath(int row) override { return cell(row, 0); }
    QString rowStatus(int row) override { return cell(row, 1); }
    void showRow(int row) override
    {
        served([&] {
            if (m_face)
                m_face->showRow(row);
        });
    }
    bool closed() override { return isClosed; }
    void runEnded() override
    {
        // Comes from the worker while the thread still runs, and ended calls buttonsBack once more
        // after it. A click in between is caught by the running() tests of the click handlers.
        served([&] {
            if (m_face)
                m_face->buttonsBack(m_kind);
        });
    }
    void hideMainProgress() override
    {
        // Concerns the main window and not the face, hence no m_face test; once the Batch Files
        // window is closed it is skipped all the same.
        served([] {
            if (Form1::isLoaded() && Form1::instance().Picture3)
                Form1::instance().Picture3->hide();
        });
    }

private:
    // Rows count from 1 and tree items from 0, so row 3 reads item 2. A row out of range, or a
    // closed window, gives an empty text.
    QString cell(int row, int column)
    {
        QString text;
        served([&] {
            if (m_face && row >= 1 && row <= m_face->ListView6->topLevelItemCount())
                text = m_face->ListView6->topLevelItem(row - 1)->text(column);
        });
        return text;
    }

    // The face can be deleted while the run winds down, and the pointer is null from then on. It
    // is tested inside the served functions, on the UI thread, where it cannot change between test
    // and use.
    QPointer<BatchFilesFace> m_face;
    Kind m_kind;
    int m_job = 0;
    explorer::BatchSettings m_settings;
};

// ---------------------------------------------------------------- building

BatchFilesFace &BatchFilesFace::of(Form2 &form)
{
    // Keeps to one face per window: the constructor sets the name searched for here and makes the
    // form the parent, so the next call finds it and the form deletes it.
    if (auto *face = form.findChild<BatchFilesFace *>(QStringLiteral("BatchFilesFace"), Qt::FindDirectChildrenOnly))
        return *face;
    return *new BatchFilesFace(form);
}

BatchFilesFace *BatchFilesFace::find()
{
    // Unlike of(), this creates neither the window nor the face, so it suits callers that only
    // want to know whether one exists.
    if (!Form2::isLoaded())
        return nullptr;
    return Form2::instance().findChild<BatchFilesFace *>(QStringLiteral("BatchFilesFace"),
                                                        Qt::FindDirectChildrenOnly);
}

BatchFilesFace::BatchFilesFace(Form2 &f) : QObject(&f), form(f)
{
    setObjectName(QStringLiteral("BatchFilesFace"));
    QFrame *frame = form.Frame23;
    // At 96 dpi 15 twips make a pixel, so the margin of 120 twips is 8 pixels and a form 616 wide
    // leaves w = 600.
    const auto px = [&](double twips) { return mainwindow::twipsToPixels(twips, 96.0); };
    // The frame stands at 120, 200 twips; everything else fits below it.
    const int w = form.width() - 2 * px(120);
    frame->setGeometry(px(120), px(200), w, form.height() - px(200) - 8);

    ListView6 = new QTreeWidget(frame);
    ListView6->setObjectName(QStringLiteral("ListView6"));
    ListView6->setColumnCount(2);
    ListView6->setHeaderLabels({QStringLiteral("SIS File"), QStringLiteral("Status")});
    ListView6->setRootIsDecorated(false);
    ListView6->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView6->setGeometry(0, 0, w, 262);
    ListView6->header()->resizeSection(0, w - 170);
    // Drops arrive at the viewport and keys at the tree itself, so the filter goes on both.
    m_listArea = ListView6->viewport();
    m_listArea->setAcceptDrops(true);
    m_listArea->installEventFilter(this);
    ListView6->installEventFilter(this);

    TargetFolderFrame = new QGroupBox(QStringLiteral("Target Folder"), frame);
    TargetFolderFrame->setObjectName(QStringLiteral("TargetFolderFrame"));
    TargetFolderFrame->setGeometry(0, 268, w, 50);
    // The box belongs to Form2 and is borrowed for this frame. setParent hides a widget, which is
    // why show() has to follow.
    form.Text10->setParent(TargetFolderFrame);
    form.Text10->setGeometry(8, 20, w - 56, 22);
    // The box shows the extraction folder the runs use; a typed folder
    // would be shown and then ignored, so it is chosen with "..." instead.
    form.Text10->setReadOnly(true);
    form.Text10->show();
    TargetFolderBrowse = new QPushButton(QStringLiteral("..."), TargetFolderFrame);
    TargetFolderBrowse->setObjectName(QStringLiteral("TargetFolderBrowse"));
    TargetFolderBrowse->setGeometry(w - 44, 19, 36, 24);
    // No change during a run: it took its copy of the folder at the start, and the box would show
    // another one. The direct call shows a new choice without waiting for the timer.
    connect(TargetFolderBrowse, &QPushButton::clicked, this, [this] {
        if (!running() && Form2::pickExtractionFolder())
            Timer2_Timer();
    });

    Check15 = new QCheckBox(QStringLiteral("Ignored process error"), frame);
    Check15->setObjectName(QStringLiteral("Check15"));
    Check15->setGeometry(0, 324, w, 22);

    const int gap = 6;
    // Five buttons with four gaps: w = 600 gives bw = 115 and left edges at 0, 121, 242, 363 and
    // 484. The fifth place goes to Form2's own Command21.
    const int bw = (w - 4 * gap) / 5;
    const int by = 352;
    const auto button = [&](QPushButton *&b, const char *name, const QString &caption, int i) {
        b = new QPushButton(caption, frame);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(i * (bw + gap), by, bw, 28);
    };
    button(Command51, "Command51", QStringLiteral("Import"), 0);
    button(Command54, "Command54", QStringLiteral("Clear List"), 1);
    button(Command53, "Command53", kExportAll, 2);
    button(Command52, "Command52", kExtractAll, 3);
    form.Command21->setGeometry(4 * (bw + gap), by, bw, 28);
    Command52->setEnabled(false);
    Command53->setEnabled(false);

    connect(Command51, &QPushButton::clicked, this, &BatchFilesFace::Command51_Click);
    connect(Command52, &QPushButton::clicked, this, &BatchFilesFace::Command52_Click);
    connect(Command53, &QPushButton::clicked, this, &BatchFilesFace::Command53_Click);
    connect(Command54, &QPushButton::clicked, this, &BatchFilesFace::Command54_Click);
    connect(form.Command21, &QPushButton::clicked, this, &BatchFilesFace::Command21_Click);

    // Polling ten times a second keeps the row count and the folder up to date, so code that
    // changes the list or the setting need not refresh them.
    Timer2 = new QTimer(this);
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &BatchFilesFace::Timer2_Timer);
    Timer2->start();
    Timer2_Timer();
}

BatchFilesFace::~BatchFilesFace()
{
    // The window is going: a run still going winds down on its own.
    stopRun();
}

// Only asks the run to end. The object stays until its finished handler deletes it, and m_run is
// null when no run is left.
void BatchFilesFace::stopRun()
{
    if (m_run)
        m_run->close();
}

// ---------------------------------------------------------------- opening

void BatchFilesFace::arrange(bool mainWindowVisible)
{
    // The window may be showing the header pages: they are let go of.
    if (!form.placeBeforeLettingGo(QStringLiteral("the header pages were turned into Batch Files")))
        return;
    // Set before SetUpForm2, which is called with it below.
    Form2::Form2Page = 0;
    form.XTab1->hide();
    form.showFace(form.Frame23);
    Check15->setChecked(false);
    Command52->setEnabled(false);
    Command53->setEnabled(false);
    // Centre minus half the form gives the top left corner: a form of 600 by 400 on a free area of
    // 1920 by 1040 goes to 660, 320.
    if (const QScreen *screen = QApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    QStringList commandLine;
    // With the main window visible the tool starts with an empty list, unless a run still finds
    // its rows by position. Without it the program's arguments are the files to list.
    if (mainWindowVisible) {
        if (!running())
            ListView6->clear();
    } else {
        // The first argument is the program itself and is dropped; a hook can supply the list
        // instead.
        commandLine = hooks.commandLine ? hooks.commandLine() : QCoreApplication::arguments().mid(1);
    }
    form.setWindowTitle(QStringLiteral("Batch Files"));
    form.faces.batchToolOpened = true;
    form.SetUpForm2(Form2::Form2Page);
    if (!commandLine.isEmpty())
        OpenMultiFiles(commandLine);
    form.XTab1->hide();
}

// Gives the window, or nullptr after a message. Both refusals come before anything is changed, so
// a refused call leaves the main window's menus as they were.
QWidget *LoadBatchForm()
{
    Form1 &main = Form1::instance();
    // Close Session is off while a build runs: asking for it would be no answer.
    if (main.isBuildRunning()) {
        MsgBox(QStringLiteral("A build is running: Batch Files can start once it has ended."), MsgButtons::Ok,
               MsgIcon::Exclamation, kTitle);
        return nullptr;
    }
    if (!main.session.SessionFilePath.isEmpty()) {
        MsgBox(QStringLiteral("Please select menu File ---> Close Session before start Batch File"), MsgButtons::Ok,
               MsgIcon::Exclamation, kTitle);
        return nullptr;
    }
    if (QAction *a = main.action(QStringLiteral("mnExplor")))
        a->setEnabled(false);
    main.DisableMenu();
    Form2 &form = Form2::instance();
    BatchFilesFace::of(form).arrange(main.isVisible());
    showInFront(&form);
    return &form;
}

// ---------------------------------------------------------------- the list

void BatchFilesFace::addRow(const QString &path)
{
    auto *item = new QTreeWidgetItem(ListView6, {path, QString()});
    item->setForeground(0, colourOf(explorer::kColourRowText));
    item->setForeground(1, colourOf(explorer::kColourRowText));
}

bool BatchFilesFace::OpenMultiFiles(const QStringList &add)
{
    // Works on a copy of the list: commands::OpenMultiFiles decides what is added, and only the
    // entries past the old size go into the widget. With 3 rows and 2 new ones, items 3 and 4 are
    // added and the older rows keep their statuses.
    QList<commands::BatchRow> rows;
    for (int i = 0; i < ListView6->topLevelItemCount(); ++i)
        rows.append({ListView6->topLevelItem(i)->text(0), ListView6->topLevelItem(i)->text(1)});
    const int before = rows.size();
    const bool any = commands::OpenMultiFiles(rows, add);
    for (int i = before; i < rows.size(); ++i)
        addRow(rows.at(i).path);
    // The buttons are only ever turned on here; a call that adds nothing leaves them as they are.
    if (any) {
        Command52->setEnabled(true);
        Command53->setEnabled(true);
    }
    return any;
}

QStringList BatchFilesFace::paths() const
{
    QStringList p;
    for (int i = 0; i < ListView6->topLevelItemCount(); ++i)
        p << ListView6->topLevelItem(i)->text(0);
    return p;
}

QStringList BatchFilesFace::statuses() const
{
    QStringList s;
    for (int i = 0; i < ListView6->topLevelItemCount(); ++i)
        s << ListView6->topLevelItem(i)->text(1);
    return s;
}

void BatchFilesFace::showRow(int row)
{
    // The row number comes from the run, and the list may have become shorter since, so a row that
    // is not there is passed over.
    if (row < 1 || row > ListView6->topLevelItemCount())
        return;
    ListView6->scrollToItem(ListView6->topLevelItem(row - 1));
    // Then a page up for the first twenty rows, a line down after them.
    ListView6->verticalScrollBar()->triggerAction(row <= 20 ? QAbstractSlider::SliderPageStepSub
                                                            : QAbstractSlider::SliderSingleStepAdd);
}

void BatchFilesFace::setStatus(int row, const QString &status, int colour)
{
    if (row < 1 || row > ListView6->topLevelItemCount())
        return;
    QTreeWidgetItem *item = ListView6->topLevelItem(row - 1);
    item->setText(1, status);
    // -1 keeps the colour the status already has.
    if (colour != -1)
        item->setForeground(1, colourOf(colour));
}

void BatchFilesFace::resetStatuses()
{
    for (int i = 0; i < ListView6->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ListView6->topLevelItem(i);
        item->setText(1, QString());
        item->setForeground(0, colourOf(explorer::kColourRowText));
        item->setForeground(1, colourOf(explorer::kColourRowText));
        // addRow sets no bold, so a status turns bold once an import or the start of a run has
        // passed through here.
        QFont f = item->font(1);
        f.setBold(true);
        item->setFont(1, f);
    }
}

void BatchFilesFace::Command51_Click()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::OpenMany;
    r.title = QStringLiteral("Import SIS Files");
    r.filter = QStringLiteral("SIS Files (*.sis *.sisx)");
    const FileDialogAnswer a = FileDialog(r);
    if (!a.accepted || a.paths.isEmpty())
        return;
    // Only a single choice can equal a listed row.
    const bool listed = a.paths.size() == 1
                        && paths().contains(a.paths.first(), Qt::CaseInsensitive);
    // A file that is already listed is not added again; several files go on together, and
    // commands::OpenMultiFiles sorts them out.
    if (!listed)
        OpenMultiFiles(a.paths);
    // Reached for a listed file too, so any accepted import wipes the results of the last run.
    resetStatuses();
}

void BatchFilesFace::ListView6_OLEDragDrop(const QStringList &dropped)
{
    // Dropped paths are taken as they come, with no test of extension or of being listed already.
    // They go to the end, so a run in progress keeps its positions.
    for (const QString &p : dropped)
        addRow(p);
    if (!dropped.isEmpty()) {
        Command53->setEnabled(true);
        Command52->setEnabled(true);
    }
}

void BatchFilesFace::ListView6_KeyUp(int key)
{
    // Not during a run: the run finds its rows and writes its statuses by
    // position, so a removed row would shift them onto other files.
    if (key != Qt::Key_Delete || ListView6->topLevelItemCount() == 0 || running())
        return;
    // Deleting the item takes it out of the tree. The run buttons keep their state even if that
    // was the last row, as their handlers test for an empty list.
    if (QTreeWidgetItem *item = ListView6->currentItem(); item && item->isSelected())
        delete item;
    ListView6->setFocus();
}

void BatchFilesFace::Command54_Click()
{
    // Clearing would pull the rows from under a run, so start turns this button off until the run
    // has ended.
    ListView6->clear();
    Command52->setEnabled(false);
    Command53->setEnabled(false);
}

void BatchFilesFace::Command21_Click()
{
    Form1::instance().show();
}

void BatchFilesFace::Timer2_Timer()
{
    // Three rows give "SIS File(3)", an empty list the bare caption.
    const int n = ListView6->topLevelItemCount();
    ListView6->headerItem()->setText(0, n > 0 ? QStringLiteral("SIS File(%1)").arg(n) : QStringLiteral("SIS File"));
    // The folder the runs write below, also while no extraction folder is
    // set: a bare "bin" named no folder a user could find.
    form.Text10->setText(extractionFolder() + QStringLiteral("bin"));
}

bool BatchFilesFace::eventFilter(QObject *watched, QEvent *event)
{
    // The answer true keeps the tree's own drag handling out; other events, key releases included,
    // go on to the base class.
    if (m_listArea && watched == m_listArea) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's drag enter and drag move events both derive from QDropEvent, so one cast serves
            // the two cases.
            auto *e = static_cast<QDropEvent *>(event);
            if (e->mimeData()->hasUrls()) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            QStringList dropped;
            // Links that are no local file are left out, so a drop can end with nothing to add.
            for (const QUrl &u : e->mimeData()->urls())
                if (u.isLocalFile())
                    dropped << u.toLocalFile();
            ListView6_OLEDragDrop(dropped);
            e->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    } else if (watched == ListView6 && event->type() == QEvent::KeyRelease) {
        ListView6_KeyUp(static_cast<QKeyEvent *>(event)->key());
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- runs

void BatchFilesFace::Command52_Click()
{
    // The stop test comes first, because during a run this same button is "Stop". The caption goes
    // back at once although the run still winds down; a second click then ends at the running()
    // test.
    if (isStop(Command52)) {
        if (m_run)
            m_run->state.IsBatchStopRequested = true;
        Command52->setText(kExtractAll);
        return;
    }
    Form2::SisOpenFailed = false;
    // A run still winding down after its "Stop" starts nothing new.
    if (running() || ListView6->topLevelItemCount() == 0)
        return;
    start(Kind::Extract);
}

void BatchFilesFace::Command53_Click()
{
    Form2::SisOpenFailed = false;
    if (ListView6->topLevelItemCount() == 0)
        return;
    // Here the caption stays "Stop" until buttonsBack, so further clicks just set the flag again.
    if (isStop(Command53)) {
        if (m_run)
            m_run->state.IsBatchStopRequested = true;
        return;
    }
    if (running())
        return;
    start(Kind::Export);
}

// Copies all settings on the UI thread before the worker starts, so a preference changed during a
// run counts from the next one. Callers make sure that no run is active and the list is not empty.
void BatchFilesFace::start(Kind kind)
{
    explorer::BatchSettings s;
    s.extpath = extractionFolder();
    s.extractAllToOne = setting(QStringLiteral("extractalltoone"), QStringLiteral("False")) == QLatin1String("True");
    s.tempFolder = Module1::TempFolder;
    // The reader gets the same folder and layout as the extraction, so the paths named in the
    // scripts are the ones the files are written to.
    s.open.outputFolder = s.extpath;
    // The two settings treat an odd text differently: only the exact "True" turns extractalltoone
    // on, while anything but "False" leaves this one on.
    s.open.UseExtractPathSources =
        setting(QStringLiteral("exportoffset"), QStringLiteral("True")) != QLatin1String("False");
    s.open.sisxInput.extPath = s.extpath;
    s.open.sisxInput.extractAllToOne = s.extractAllToOne;
    setLanguageNaming(s.open.sisxInput);

    resetStatuses();
    // Import, Clear List and the other run button go off for the run; the button that started it
    // stays on as its "Stop".
    Command51->setEnabled(false);
    if (kind == Kind::Extract) {
        Command52->setText(kStop);
        Command53->setEnabled(false);
        // The window's close check asks while these are set.
        if (Form1::isLoaded()) {
            Form1::instance().state.IsExtracting = true;
            Form1::instance().state.IsBatchExtracting = true;
        }
    } else {
        Command53->setText(kStop);
        Command52->setEnabled(false);
    }
    Command54->setEnabled(false);
    form.setCursor(Qt::WaitCursor);

    // Has no parent, since it must be able to outlive the face; the finished handler below deletes
    // it.
    auto *run = new Run(this, kind, std::move(s));
    // "Yes to all" holds across the packages of a batch and into the next.
    run->state.ReplaceYesToAll = m_replaceYesToAll;
    m_run = run;
    // The run object is the context and lives on the UI thread, so the handler runs there, and it
    // still runs when the face is gone. Connecting before run->start() makes sure a very short run
    // is not missed.
    connect(run, &QThread::finished, run, [run, kind, face = QPointer<BatchFilesFace>(this)] {
        if (Form1::isLoaded()) {
            Form1::instance().state.IsExtracting = false;
            Form1::instance().state.IsBatchExtracting = false;
        }
        if (face) {
            // Read after the thread has ended, so nothing writes to it any more. m_run is cleared
            // before ended emits runFinished, so a listener no longer finds the old run there.
            face->m_replaceYesToAll = run->state.ReplaceYesToAll;
            face->m_run = nullptr;
            face->ended(kind);
        }
        // Deleted through the event loop, because the run is still sending its own signal here.
        run->deleteLater();
    });
    run->start();
}

void BatchFilesFace::ended(Kind kind)
{
    // Every end, a zlib failure's too, leaves the buttons as a normal end.
    buttonsBack(kind);
    emit runFinished();
}

// Can run twice for one batch, from runEnded and from ended, so it sets fixed states and toggles
// nothing.
void BatchFilesFace::buttonsBack(Kind kind)
{
    form.unsetCursor();
    for (QPushButton *b : {Command51, Command52, Command53, Command54})
        b->setEnabled(true);
    if (kind == Kind::Extract)
        Command52->setText(kExtractAll);
    else
        Command53->setText(kExportAll);
}

int BatchFilesFace::runsAlive()
{
    return g_runsAlive;
}

// Events have to be handled while waiting: the run gets its rows and answers from the UI thread,
// and its finished handler is delivered there too, so a blocking wait would never end.
void BatchFilesFace::waitForRun()
{
    while (running()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the loop from taking a whole processor core.
        QThread::msleep(2);
    }
}

void InstallBatchFiles()
{
    Form1::hooks.loadBatchForm = [] { return LoadBatchForm(); };
    // Closing the tool closes the main window's session only when nothing
    // in it is unsaved (changes made through "Editor >>" stay, and stay
    // marked unsaved after the window's own unload).
    static bool keptUnsaved = false;
    // Relies on being called before the Unload hook: it records whether the session has a file and
    // unsaved changes, and Unload uses that note to restore the unsaved mark.
    Form2::hooks.closeSession = [] {
        Form1 &f = Form1::instance();
        keptUnsaved = !f.session.SessionFilePath.isEmpty() && !f.session.IsSessionSaved;
        if (!keptUnsaved)
            f.CloseSession();
    };
    Form2::hooks.Unload = [] {
        if (keptUnsaved && Form1::isLoaded())
            Form1::instance().session.IsSessionSaved = false;
        // Reset after use, so that the next closing of the tool starts without an old note.
        keptUnsaved = false;
    };
}
