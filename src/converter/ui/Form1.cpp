// Pictomill's main window (Form1): thumbnail list, information panel with
// preview, edit frame, menus and status bar.

#include "converter/ui/Form1.h"

#include "converter/WorkFolder.h"
#include "converter/ui/Form2.h"
#include "help/HelpTopics.h"
#include "help/ui/HelpViewer.h"
#include "platform/EndSignals.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>

namespace pictomill {

namespace {

constexpr int px(int twips)
{
    return twips / 15;
}

// Pictures load by their content, whatever the file's name says.
QPixmap loadPicture(const QString &path)
{
    QImageReader r(path);
    r.setDecideFormatFromContent(true);
    return QPixmap::fromImage(r.read());
}

bool percentBoxValid(const QString &text)
{
    return percentValid(text);
}

bool numberBoxValid(const QString &text)
{
    return parseNumber(text).has_value();
}

const char *const kLabelTexts[8] = {"Pixel Width", "Pixel Height", "Twip Width", "Twip Height",
                                    "Bit/Pixel",   "Colour Type",  "Compression", "Ratio"};

} // namespace

Form1::Form1(WorkPlace work, QWidget *parent) : QMainWindow(parent), m_work(std::move(work))
{
    setWindowTitle(kTitle);
    resize(px(8940), px(7785));
    buildControls();
    buildMenus();
    // F1: Pictomill's page of the help file the tool set ships, in a help
    // window of Pictomill's own name.
    help::ui::windowCaption = QStringLiteral("Pictomill Help");
    help::ui::addHelpKey(this, [] { help::ui::showHelp(help::PictomillTopic, HelpFolder); });
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &Form1::Timer_Timer);
    // The end of the program stops the job and waits for its bmconv run.
    m_endJob = platform::addJob([this] { stopJob(); }, [this] { return !m_launcher.running(); });
}

Form1::~Form1()
{
    platform::forgetJob(m_endJob);
    Form_Unload();
    // The list empties its model as the members go: the menu no longer
    // follows it then (the slot would run on a half-destroyed window).
    disconnect(ListView1->model(), nullptr, this, nullptr);
}

void Form1::buildControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    ListView1 = new QListWidget(central);
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setMovement(QListView::Static);
    ListView1->setWrapping(true);
    // A text too long for its cell goes on in a second line, as in a list
    // view's icon mode, rather than being cut short.
    ListView1->setWordWrap(true);
    ListView1->setSpacing(6);
    ListView1->setAcceptDrops(true);
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->viewport()->installEventFilter(this);
    ListView1->setDragDropMode(QAbstractItemView::DropOnly);
    connect(ListView1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { ListView1_ItemClick(ListView1->row(item) + 1); });
    // A thumbnail chosen by the keys (arrows, Home, End, a letter) is shown
    // as a click shows it: the boxes and the edit always speak of the
    // highlighted bitmap.
    connect(ListView1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row + 1 != m_shownBitmap && ListView1->item(row)->isSelected())
            ListView1_ItemClick(row + 1);
    });
    // The panel speaks of the highlighted bitmap only: a click on the empty
    // part of the list or Ctrl+Space leaves none highlighted, and the panel
    // empties so that OK has nothing to act on.
    connect(ListView1, &QListWidget::itemSelectionChanged, this, &Form1::followSelection);

    Frame2 = new QGroupBox(central);
    QFont boxFont(QStringLiteral("Tahoma"));
    boxFont.setPointSizeF(8.25);
    QPalette boxPalette;
    // The pink is for boxes in use; a disabled box keeps the greyed text
    // that tells it apart.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        boxPalette.setColor(g, QPalette::Text, QColor(0xFF, 0xAC, 0xFF));
    boxPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    const auto makeBox = [&](QWidget *parent) {
        auto *t = new QLineEdit(parent);
        t->setFrame(false);
        t->setFont(boxFont);
        t->setPalette(boxPalette);
        return t;
    };
    for (int k = 0; k < 8; ++k) {
        Labels[k] = new QLabel(QLatin1String(kLabelTexts[k]), Frame2);
        Text[k + 1] = makeBox(Frame2);
        Text[k + 1]->setReadOnly(k != 1);
        if (k < 2) {
            Labels[k]->setGeometry(px(120), px(300 + 300 * k), px(1250), px(255));
            Text[k + 1]->setGeometry(px(1400), px(300 + 300 * k), px(1300), px(255));
        } else {
            Labels[k]->setGeometry(px(2650), px(300 + 300 * (k - 2)), px(1250), px(255));
            Text[k + 1]->setGeometry(px(3850), px(300 + 300 * (k - 2)), px(1900), px(255));
        }
        Labels[k]->hide();
    }
    Check1 = new QCheckBox(QStringLiteral("Edit Bitmap"), Frame2);
    Check1->setGeometry(px(120), px(1000), px(2000), px(300));
    Check1->setEnabled(false);
    connect(Check1, &QCheckBox::clicked, this, &Form1::Check1_Click);
    Label12 = new QLabel(QStringLiteral("Drop mbm and image files on to the window"), Frame2);
    Label12->setWordWrap(true);
    Label12->setStyleSheet(QStringLiteral("color: grey"));
    Label12->setGeometry(px(120), px(1500), px(2650), px(600));
    auto *line = new QFrame(Frame2);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(px(5800), px(200), px(30), px(2000));
    Image2 = new QLabel(Frame2);
    Image2->setScaledContents(true);
    Image2->setGeometry(px(6000), px(240), px(2580), px(1980));

    Frame1 = new QFrame(central);
    Frame1->setAutoFillBackground(true);
    // Placed 100 twips into the panel, the frame ends before the right-hand
    // captions at 2650 so that it covers none of their letters.
    Frame1->resize(px(2520), px(2050));
    Option2 = new QRadioButton(QStringLiteral("Pixel"), Frame1);
    Option2->setGeometry(px(120), px(100), px(1000), px(300));
    Option1 = new QRadioButton(QStringLiteral("%"), Frame1);
    Option1->setGeometry(px(1300), px(100), px(800), px(300));
    Label10 = new QLabel(QStringLiteral("Width"), Frame1);
    Label10->setGeometry(px(120), px(480), px(800), px(285));
    Text12 = makeBox(Frame1);
    Text12->setGeometry(px(900), px(480), px(800), px(285));
    Label9 = new QLabel(QStringLiteral("Height"), Frame1);
    Label9->setGeometry(px(120), px(820), px(800), px(285));
    Text11 = makeBox(Frame1);
    Text11->setGeometry(px(900), px(820), px(800), px(285));
    Text13 = makeBox(Frame1);
    Text13->setGeometry(px(1800), px(480), px(520), px(285));
    Text13->setText(QStringLiteral("100"));
    Label13 = new QLabel(QStringLiteral("%"), Frame1);
    Label13->setGeometry(px(2340), px(480), px(180), px(285));
    for (QLineEdit *t : {Text11, Text12, Text13})
        t->setFrame(true);
    Label11 = new QLabel(QStringLiteral("Colour Depth"), Frame1);
    Label11->setGeometry(px(120), px(1170), px(1200), px(300));
    Combo1 = new QComboBox(Frame1);
    Combo1->setGeometry(px(1300), px(1150), px(1200), px(330));
    Command1 = new QPushButton(QStringLiteral("OK"), Frame1);
    Command1->setGeometry(px(120), px(1600), px(1150), px(380));
    Command2 = new QPushButton(QStringLiteral("Cancel"), Frame1);
    Command2->setGeometry(px(1400), px(1600), px(1100), px(380));
    keepFocusWhileInvalid(Text12, numberBoxValid);
    keepFocusWhileInvalid(Text11, numberBoxValid);
    keepFocusWhileInvalid(Text13, percentBoxValid);
    connect(Option1, &QRadioButton::clicked, this, [this] {
        if (Option1->isChecked()) {
            Text13->setEnabled(true);
            Text11->setEnabled(false);
            Text12->setEnabled(false);
        }
    });
    connect(Option2, &QRadioButton::clicked, this, [this] {
        if (Option2->isChecked()) {
            Text13->setEnabled(false);
            Text11->setEnabled(true);
            Text12->setEnabled(true);
        }
    });
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    Frame1->hide();

    StatusPanel = new QLabel(QStringLiteral("Ready"));
    Progress = new QProgressBar;
    Progress->setMaximumWidth(px(3000));
    Progress->hide();
    statusBar()->addWidget(StatusPanel, 1);
    statusBar()->addPermanentWidget(Progress);
}

void Form1::buildMenus()
{
    mnFile = menuBar()->addMenu(QStringLiteral("&File"));
    connect(mnFile, &QMenu::aboutToShow, this, &Form1::mnFile_Click);
    mnOpen = mnFile->addAction(QStringLiteral("Open Multi Bitmap"), QKeySequence(QStringLiteral("Ctrl+O")), this,
                               &Form1::mnOpen_Click);
    mnImport = mnFile->addAction(QStringLiteral("Import Image"), QKeySequence(QStringLiteral("Ctrl+N")), this,
                                 &Form1::mnImport_Click);
    mnFile->addSeparator();
    mnExp = mnFile->addMenu(QStringLiteral("Export"));
    mnExport = mnExp->addAction(QStringLiteral("Export Bitmaps..."), QKeySequence(QStringLiteral("Ctrl+E")), this,
                                [this] { ExportBitmap(true); });
    mnExportThumb = mnExp->addAction(QStringLiteral("Export Thumbnails..."), QKeySequence(QStringLiteral("Ctrl+L")),
                                     this, [this] { ExportBitmap(false); });
    mnSave = mnFile->addAction(QStringLiteral("Convert to  Multi Bitmap"), QKeySequence(QStringLiteral("Ctrl+S")),
                               this, &Form1::mnSave_Click);
    mnFile->addSeparator();
    mnClose = mnFile->addAction(QStringLiteral("Close       "), QKeySequence(QStringLiteral("Ctrl+T")), this,
                                &Form1::mnClose_Click);
    mnFile->addSeparator();
    mnExit = mnFile->addAction(QStringLiteral("Exit     "), QKeySequence(QStringLiteral("Ctrl+Q")), this,
                               [this] { close(); });
    QMenu *setup = menuBar()->addMenu(QStringLiteral("&Setup"));
    mnSystemSetup = setup->addAction(QStringLiteral("System Setup          "), this, &Form1::mnSystemSetup_Click);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    mnAbout = help->addAction(QStringLiteral("About Pictomill"), this, &Form1::mnAbout_Click);
    mnFile_Click();
    // The shortcuts reach the items without the menu being opened: their
    // state follows the thumbnail list as well.
    QAbstractItemModel *items = ListView1->model();
    connect(items, &QAbstractItemModel::rowsInserted, this, &Form1::mnFile_Click);
    connect(items, &QAbstractItemModel::rowsRemoved, this, &Form1::mnFile_Click);
    connect(items, &QAbstractItemModel::modelReset, this, &Form1::mnFile_Click);
}

void Form1::Form_Load(const QStringList &arguments)
{
    // Without its own bmconv nothing converts: said now, not as a tool that
    // ended without a message at the first conversion.
    // A folder the start's settings box named is not said again.
    QString why;
    bool said = false;
    if (!writeResourceFiles(m_work.installFolder, m_work.binFolder, &why, &said) && !said)
        MsgBox(why + QStringLiteral("\r\nPictomill cannot convert until its work files can be written."),
               MsgButtons::Ok, MsgIcon::Critical, kTitle);
    AppSettings::SaveSetting(kProgramName, QStringLiteral("locate"), QStringLiteral("exe"),
                             programPathSetting(folders::programFolder()));
    setStatus(QStringLiteral("Ready"));
    for (QLabel *l : Labels)
        l->hide();
    m_work.thumbWidth = AppSettings::GetSetting(kProgramName, QStringLiteral("thumb"), QStringLiteral("width"),
                                                QStringLiteral("50")).toInt();
    m_work.thumbHeight = AppSettings::GetSetting(kProgramName, QStringLiteral("thumb"), QStringLiteral("height"),
                                                 QStringLiteral("50")).toInt();
    // The Setup dialog writes 10 to 500; anything else comes from a damaged
    // or hand-edited store and would ask for thumbnails of any size.
    if (!thumbSideAllowed(m_work.thumbWidth))
        m_work.thumbWidth = 50;
    if (!thumbSideAllowed(m_work.thumbHeight))
        m_work.thumbHeight = 50;
    Frame1->hide();
    Image2->clear();
    Combo1->clear();
    Combo1->addItems({QStringLiteral("Normal"), QStringLiteral("4 bits"), QStringLiteral("8 bits")});
    Option2->setChecked(true);
    Check1->setChecked(false);
    Check1->setEnabled(false);
    setEditControlsEnabled(false);
    Text13->setEnabled(false);
    Text11->setEnabled(false);
    Text12->setEnabled(false);
    const LoadAction a = decideLoad(arguments);
    if (a.kind == LoadAction::OpenMbm)
        OpenFile(a.mbmPath);
    else if (a.kind == LoadAction::Import)
        ImportFile(a.paths);
}

void Form1::setEditControlsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{Command1, Combo1, Label9, Label13, Label10, Label11, Option1,
                                                        Option2})
        w->setEnabled(enabled);
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    QWidget *c = centralWidget();
    const int w = c->width(), h = c->height();
    const int listW = std::max(px(600), w - px(240));
    const int listH = std::max(px(600), h - px(2370) - px(300) - px(120));
    ListView1->setGeometry(px(120), px(120), listW, listH);
    Frame2->setGeometry(px(120), px(120) + listH + px(180), listW, px(2370));
    Frame1->move(Frame2->x() + px(100), Frame2->y() + px(200));
}

void Form1::setStatus(const QString &text)
{
    StatusPanel->setText(text);
}

QString Form1::statusText() const
{
    return StatusPanel->text();
}

void Form1::setBusyPointer(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

bool Form1::busy() const
{
    return (m_open && m_open->running()) || writing() || (m_import && m_import->running())
           || (m_edit && m_edit->running());
}

bool Form1::writing() const
{
    return m_write && m_write->running();
}

// Open, Import, Convert, Close and Exit would drop a running conversion or
// change the set it writes: they are off until it ends.
void Form1::followWrite()
{
    const bool free = !writing();
    for (QAction *a : {mnOpen, mnImport, mnClose, mnExit})
        a->setEnabled(free);
    mnFile_Click();
}

void Form1::stopJob()
{
    m_timer->stop();
    if (m_open && m_open->running()) {
        // An open stopped half way must not leave Open disabled for good.
        m_open->cancel();
        mnOpen->setEnabled(true);
    }
    if (m_write)
        m_write->cancel();
    if (m_import && m_import->running()) {
        // What was imported so far stays in the set.
        m_set = m_import->set();
        m_import->cancel();
    }
    if (m_edit) {
        // An edit whose files were already being written is waited for and
        // kept; one stopped before leaves its bitmap as it was.
        m_edit->cancel();
        if (m_edit->state() == JobState::Done)
            m_set = m_edit->set();
        m_edit.reset();
    }
    m_launcher.stop();
    Progress->hide();
    setBusyPointer(false);
}

void Form1::emptyTextBoxes()
{
    m_shownBitmap = 0;
    for (int k = 1; k <= 8; ++k)
        Text[k]->clear();
    Text12->clear();
    Text11->clear();
}

// The picture at its natural size, fitted to 2000 twips and centred in the
// panel's height; the edit frame goes back to its starting state.
void Form1::Preview(const QString &picturePath)
{
    // A large picture is read at the preview's size: kept whole, every
    // repaint of the box would scale it again.
    QImageReader reader(picturePath);
    reader.setDecideFormatFromContent(true);
    const QSize natural = reader.size();
    const auto fitOf = [](QSize s) {
        const Fit f = previewFit(qint64(s.width()) * 15, qint64(s.height()) * 15);
        return QSize(std::max(1, int(f.width / 15)), std::max(1, int(f.height / 15)));
    };
    if (natural.isValid() && (fitOf(natural).width() < natural.width() || fitOf(natural).height() < natural.height()))
        reader.setScaledSize(fitOf(natural));
    const QPixmap pm = QPixmap::fromImage(reader.read());
    if (!pm.isNull()) {
        const QSize shown = fitOf(natural.isValid() ? natural : pm.size());
        const int w = shown.width(), h = shown.height();
        Image2->setPixmap(pm);
        // Right of the separator, where the panel's information ends.
        Image2->setGeometry(px(6000), (Frame2->height() - h) / 2 + px(50), w, h);
    } else {
        Image2->clear();
    }
    Combo1->setCurrentIndex(0);
    Text13->setText(QStringLiteral("100"));
    Option2->setChecked(true);
    Check1->setChecked(false);
    Text11->setEnabled(false);
    Text12->setEnabled(false);
    Text13->setEnabled(false);
    setEditControlsEnabled(false);
}

void Form1::showBitmap(int i)
{
    if (i < 1 || i > m_set.count())
        return;
    Preview(folders::joinPath(m_work.binFolder, bitmapFileName(i)));
    m_shownBitmap = i;
    const BitmapRow &r = m_set.rows[size_t(i - 1)];
    for (int k = 0; k < 8; ++k) {
        Text[k + 1]->setText(r[k]);
        Text[k + 1]->setCursorPosition(0);
    }
    Text12->setText(Text[1]->text());
    Text11->setText(Text[2]->text());
}

void Form1::renderList()
{
    ListView1->clear();
    ListView1->setIconSize(QSize(m_work.thumbWidth, m_work.thumbHeight));
    ListView1->setGridSize(QSize(std::max(m_work.thumbWidth, 90) + 12,
                                 m_work.thumbHeight + 2 * ListView1->fontMetrics().lineSpacing() + 12));
    for (int i = 1; i <= m_set.count() && i <= m_set.itemTexts.size(); ++i) {
        const QPixmap thumb = loadPicture(folders::joinPath(m_work.binFolder, thumbFileName(i)));
        // Thumbnails sit in a box of the thumbnail size, as in an image list.
        QPixmap boxed(m_work.thumbWidth, m_work.thumbHeight);
        boxed.fill(Qt::transparent);
        if (!thumb.isNull()) {
            QPainter p(&boxed);
            p.drawPixmap((boxed.width() - thumb.width()) / 2, (boxed.height() - thumb.height()) / 2, thumb);
        }
        ListView1->addItem(new QListWidgetItem(QIcon(boxed), m_set.itemTexts[i - 1]));
    }
}

void Form1::followSelection()
{
    const QList<QListWidgetItem *> selected = ListView1->selectedItems();
    if (!selected.isEmpty()) {
        const int row = ListView1->row(selected.first()) + 1;
        if (row != m_shownBitmap)
            ListView1_ItemClick(row);
        return;
    }
    if (m_shownBitmap == 0)
        return;
    emptyTextBoxes();
    Image2->clear();
    Frame1->hide();
    Check1->setChecked(false);
    Check1_Click(false);
}

void Form1::ListView1_ItemClick(int i)
{
    if (ListView1->count() == 0 || i < 1 || i > m_set.count())
        return;
    showBitmap(i);
    Frame1->hide();
}

void Form1::mnFile_Click()
{
    const bool any = ListView1->count() > 0;
    for (QAction *a : {mnExport, mnExportThumb})
        a->setEnabled(any);
    mnExp->setEnabled(any);
    mnSave->setEnabled(any && !writing());
}

void Form1::mnOpen_Click()
{
    if (writing())
        return;
    stopJob();
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Open;
    r.title = QStringLiteral("Open MBM File");
    r.filter = QStringLiteral("Multi Bitmap file (*.[mM][bB][mM])");
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
    if (a.accepted && !a.paths.isEmpty())
        OpenFile(a.paths.first());
}

void Form1::OpenFile(const QString &path)
{
    if (writing())
        return;
    stopJob();
    mnOpen->setEnabled(false);
    setBusyPointer(true);
    m_openShown = false;
    // The set on show stays until the file has passed its check: a refused
    // file leaves it as it was.
    m_open = std::make_unique<OpenJob>(m_work, m_launcher);
    m_open->start(path, std::max(m_set.count(), ListView1->count()));
    followOpen();
    if (!m_open->running()) {
        endOpen();
        return;
    }
    Progress->setRange(0, 0);
    Progress->show();
    m_timer->start();
}

// Once the open has dropped the previous set's files, the window lets go of
// that set too.
void Form1::followOpen()
{
    if (m_openShown || !m_open->previousDropped())
        return;
    m_openShown = true;
    for (QLabel *l : Labels)
        l->show();
    emptyTextBoxes();
    Image2->clear();
    m_set.clear();
    ListView1->clear();
}

void Form1::Timer_Timer()
{
    if (m_edit) {
        m_edit->tick();
        Progress->setValue(m_edit->progress());
        if (!m_edit->running())
            endEdit();
        return;
    }
    if (m_open) {
        m_open->tick();
        followOpen();
        if (!m_open->status().isEmpty())
            setStatus(m_open->status());
        if (m_open->stage() == OpenJob::Stage::Thumbnails) {
            Progress->setRange(0, std::max(1, m_open->total()));
            Progress->setValue(m_open->progress());
        }
        if (!m_open->running())
            endOpen();
        return;
    }
    if (m_write) {
        m_write->tick();
        if (!m_write->running())
            endWrite();
        return;
    }
    if (m_import) {
        m_import->tick();
        Progress->setRange(0, std::max(1, m_import->total()));
        Progress->setValue(m_import->progress());
        if (m_import->lastThumbnail() != m_shownThumb) {
            m_shownThumb = m_import->lastThumbnail();
            Image2->setPixmap(loadPicture(m_shownThumb));
        }
        if (!m_import->running())
            endImport();
        return;
    }
    m_timer->stop();
}

void Form1::endOpen()
{
    m_timer->stop();
    Progress->hide();
    std::unique_ptr<OpenJob> job = std::move(m_open);
    if (job->state() != JobState::Done) {
        setBusyPointer(false);
        setStatus(QStringLiteral("Ready"));
        mnOpen->setEnabled(true);
        if (!job->error().isEmpty())
            MsgBox(job->error(), MsgButtons::Ok, MsgIcon::Critical, kTitle);
        return;
    }
    m_set = job->set();
    setStatus(QStringLiteral("Rendering thumbnail images..."));
    renderList();
    mnOpen->setEnabled(true);
    if (m_set.count() > 0) {
        ListView1->setCurrentRow(m_set.count() - 1);
        showBitmap(m_set.count());
        Check1->setEnabled(true);
    }
    ListView1->setFocus();
    setBusyPointer(false);
    setStatus(QStringLiteral("Ready"));
}

void Form1::mnImport_Click()
{
    if (writing())
        return;
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::OpenMany;
    r.title = QStringLiteral("Open Image");
    r.filter = importDialogFilter();
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
    if (a.accepted)
        ImportFile(a.paths);
}

void Form1::ImportFile(const QStringList &paths)
{
    if (writing())
        return;
    stopJob();
    m_open.reset();
    m_write.reset();
    for (QLabel *l : Labels)
        l->show();
    setBusyPointer(true);
    emptyTextBoxes();
    ListView1->setFocus();
    Check1->setEnabled(true);
    setStatus(QStringLiteral("Gathering image information..."));
    m_import = std::make_unique<ImportJob>(m_work);
    m_import->start(paths, m_set);
    m_shownThumb.clear();
    Progress->show();
    m_timer->start();
}

void Form1::endImport()
{
    m_timer->stop();
    Progress->hide();
    std::unique_ptr<ImportJob> job = std::move(m_import);
    m_set = job->set();
    if (job->state() == JobState::Done) {
        setStatus(QStringLiteral("Rendering thumbnail..."));
        renderList();
        if (m_set.count() > 0) {
            mnOpen->setEnabled(true);
            ListView1->setCurrentRow(m_set.count() - 1);
            showBitmap(m_set.count());
        }
    }
    setBusyPointer(false);
    setStatus(QStringLiteral("Ready"));
    if (!job->refusals().isEmpty())
        MsgBox(job->refusals().join(QStringLiteral("\r\n")), MsgButtons::Ok, MsgIcon::Critical, kTitle);
}

void Form1::mnSave_Click()
{
    if (writing())
        return;
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Save;
    r.title = QStringLiteral("Save Bitmap File As");
    r.filter = QStringLiteral("Multi Bitmap File (*.mbm)");
    r.fileName = QStringLiteral("Unnamed");
    r.replaceTitle = kTitle;
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
    if (!a.accepted || a.paths.isEmpty())
        return;
    const QString chosen = a.paths.first();
    const QString target = targetMbmPath(chosen);
    // The dialog asked about the name it gave; only another name is asked here.
    if (target != chosen && QFile::exists(target)
        && MsgBox(replaceQuestion(chosen), MsgButtons::YesNo, MsgIcon::Exclamation, kTitle) == MsgAnswer::No)
        return;
    stopJob();
    // Pictures whose colours no depth keeps are named before anything is
    // written; the others keep theirs.
    const WritePlan plan = planWrite(m_set, m_work.binFolder);
    if (!plan.changing.empty()
        && MsgBox(changingPicturesMessage(plan.changing, m_set.sources), MsgButtons::YesNo, MsgIcon::Exclamation, kTitle,
                  1)
               != MsgAnswer::Yes)
        return;
    setStatus(QStringLiteral("Making Bitmap file..."));
    m_write = std::make_unique<WriteJob>(m_work, m_launcher);
    if (!m_write->start(m_set, target, &plan)) {
        const QString why = m_write->error();
        m_write.reset();
        setStatus(QStringLiteral("Ready"));
        MsgBox(QStringLiteral("Internal error!") + (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why),
               MsgButtons::Ok, MsgIcon::Critical, kTitle);
        return;
    }
    Progress->setRange(0, 0);
    Progress->show();
    followWrite();
    m_timer->start();
}

void Form1::endWrite()
{
    m_timer->stop();
    Progress->hide();
    std::unique_ptr<WriteJob> job = std::move(m_write);
    followWrite();
    setStatus(QStringLiteral("Ready"));
    if (job->state() == JobState::Done)
        MsgBox(job->target() + QStringLiteral(" created."), MsgButtons::Ok, MsgIcon::Information, kTitle);
    else if (job->outOfMemory())
        MsgBox(QStringLiteral("Internal error: out of memory"), MsgButtons::Ok, MsgIcon::Critical, kTitle);
    else if (!job->error().isEmpty())
        MsgBox(job->error(), MsgButtons::Ok, MsgIcon::Critical, kTitle);
}

void Form1::ExportBitmap(bool bitmaps)
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Folder;
    r.title = QStringLiteral("Export to folder");
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
    if (!a.accepted || a.paths.isEmpty())
        return;
    setStatus(bitmaps ? QStringLiteral("Exporting Bitmap files...") : QStringLiteral("Exporting Thumbnail files..."));
    const ExportResult res = exportFiles(m_work.binFolder, a.paths.first(), ListView1->count(), bitmaps);
    if (res.notExported.isEmpty())
        MsgBox((bitmaps ? QStringLiteral("Bitmap Files are exported to ") : QStringLiteral("Thumbnail Files are exported to "))
                   + res.folder,
               MsgButtons::Ok, MsgIcon::Information, kTitle);
    else {
        // Each file with the system's reason: "file1.bmp (No space left on device)".
        QStringList named;
        for (qsizetype i = 0; i < res.notExported.size(); ++i)
            named << QStringLiteral("%1 (%2)").arg(res.notExported[i], res.reasons.value(i));
        MsgBox(QStringLiteral("These files could not be exported to %1: %2").arg(res.folder, named.join(QStringLiteral(", "))),
               MsgButtons::Ok, MsgIcon::Critical, kTitle);
    }
    setStatus(QStringLiteral("Ready"));
}

void Form1::mnClose_Click()
{
    if (writing())
        return;
    stopJob();
    m_open.reset();
    m_write.reset();
    m_import.reset();
    setBusyPointer(false);
    deleteNumberedFiles(m_work.binFolder, std::max(ListView1->count(), m_set.count()));
    for (QLabel *l : Labels)
        l->hide();
    m_set.clear();
    ListView1->clear();
    emptyTextBoxes();
    Text13->setText(QStringLiteral("100"));
    Image2->clear();
    Check1->setEnabled(false);
    deleteFixedWorkFiles(m_work.binFolder);
    setStatus(QStringLiteral("Ready"));
}

void Form1::mnAbout_Click()
{
    MsgBox(QStringLiteral("Pictomill version1.0\r\nReads, edits and writes multi-bitmap (MBM) files."), MsgButtons::Ok,
           MsgIcon::None, kTitle);
}

void Form1::mnSystemSetup_Click()
{
    Form2 setup(this);
    setup.loadSettings();
    if (setup.exec() == QDialog::Accepted) {
        m_work.thumbWidth = int(roundHalfEven(*parseNumber(setup.Text1->text())));
        m_work.thumbHeight = int(roundHalfEven(*parseNumber(setup.Text2->text())));
    }
}

void Form1::Check1_Click(bool checked)
{
    if (checked) {
        Frame1->move(Frame2->x() + px(100), Frame2->y() + px(200));
        Frame1->show();
        Frame1->raise();
        setEditControlsEnabled(true);
        Text13->setEnabled(Option1->isChecked());
        Text12->setEnabled(Option2->isChecked());
        Text11->setEnabled(Option2->isChecked());
    } else {
        setEditControlsEnabled(false);
        Text11->setEnabled(false);
        Text12->setEnabled(false);
        Text13->setEnabled(false);
    }
}

void Form1::Command2_Click()
{
    Frame1->hide();
    Check1->setChecked(false);
    Check1_Click(false);
}

void Form1::Command1_Click()
{
    // The edit acts on the bitmap whose values the boxes show, never on
    // another one the list may have moved to meanwhile.
    const int i = m_shownBitmap;
    if (ListView1->count() == 0 || i < 1 || i > m_set.count() || !ListView1->item(i - 1)->isSelected())
        return;
    EditRequest r;
    r.percentMode = Option1->isChecked();
    r.widthText = Text12->text();
    r.heightText = Text11->text();
    r.percentText = Text13->text();
    r.depthChoice = Combo1->currentIndex();
    // One job changes the set at a time: OK waits for the one running.
    if (busy())
        return;
    // The resample runs off the window's thread: a large picture takes
    // seconds, and the window is served meanwhile.
    m_edit = std::make_unique<EditJob>(m_work);
    if (!m_edit->start(m_set, i, r)) {
        m_edit.reset();
        return;
    }
    Progress->setRange(0, m_edit->total());
    Progress->setValue(0);
    Progress->show();
    setBusyPointer(true);
    m_timer->start();
}

void Form1::endEdit()
{
    m_timer->stop();
    Progress->hide();
    setBusyPointer(false);
    std::unique_ptr<EditJob> job = std::move(m_edit);
    if (job->state() != JobState::Done)
        return;
    m_set = job->set();
    const int i = job->bitmap();
    Frame1->hide();
    renderList();
    if (m_set.count() > 0) {
        showBitmap(i);
        ListView1->setCurrentRow(i - 1);
    }
}

void Form1::dropUriList(const QByteArray &uriList)
{
    if (writing())
        return;
    const QStringList paths = localFilesFromUriList(uriList);
    const LoadAction a = decideLoad(paths);
    if (a.kind == LoadAction::OpenMbm)
        OpenFile(a.mbmPath);
    else if (a.kind == LoadAction::Import)
        ImportFile(a.paths);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *e = static_cast<QDropEvent *>(event);
            if (!writing() && e->mimeData()->hasFormat(QStringLiteral("text/uri-list"))
                && (e->possibleActions() & Qt::CopyAction)) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            if (writing()) {
                e->ignore();
            } else if (e->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
                const QByteArray list = e->mimeData()->data(QStringLiteral("text/uri-list"));
                QTimer::singleShot(0, this, [this, list] { dropUriList(list); });
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    stopJob();
    deleteFixedWorkFiles(m_work.binFolder);
    mnClose_Click();
    removeWorkFolder(m_work.binFolder);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Exit waits for a running conversion, as the other commands do.
    if (writing()) {
        event->ignore();
        return;
    }
    event->accept();
    CloseApp();
}

void Form1::CloseApp()
{
    if (m_ended)
        return;
    m_ended = true;
    // Nothing is removed while bmconv may still write into the work folder.
    platform::stopAndJoinJobs();
    Form_Unload();
    // The help window is the program's too: it goes with it.
    if (QTextBrowser *help = HelpBrowser())
        help->close();
    hide();
    if (platform::mainLoopRunning())
        QCoreApplication::exit(0);
}

void Form1::EndSession()
{
    if (m_ending || m_ended)
        return;
    m_ending = true;
    platform::recordEndRequest();
    if (platform::insideNestedLoop()) {
        // A box's loop runs below this call and a job may wait for that
        // box: every loop unwinds first.
        QCoreApplication::exit(0);
        return;
    }
    CloseApp();
}

void Form1::FinishEnd()
{
    if (platform::endRequested())
        CloseApp();
}

} // namespace pictomill
