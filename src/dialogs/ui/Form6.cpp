// Form6: the Search Files dialog.
#include "dialogs/ui/Form6.h"

#include "dialogs/ui/DialogParts.h"
#include "help/ui/HelpWindow.h"
#include "platform/EndSignals.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/Form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <mutex>

using dialogs::ui::button;

namespace {

QPointer<Form6> g_form;

const QString kCaption = QStringLiteral("Search Files");
const QString kGathering = QStringLiteral("Search Files: gathering folders...");

// Design places are in twips; the dialog is laid out at 15 twips a pixel.
constexpr int px(int twips)
{
    // Integer division drops any remainder: 7110 twips give 474 pixels, and 4999 would give 333.
    return twips / 15;
}

QRect place(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

} // namespace

// ---------------------------------------------------------------- Dir1

namespace dialogs::ui {

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    // The path is copied out of the item before setPath clears the list, which destroys the item
    // that was double-clicked.
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        setPath(item->data(Qt::UserRole).toString());
    });
}

// Rebuilds the whole list for a folder; an empty path means the home folder. For /usr/lib the rows
// are / at depth 0, usr at 1, lib at 2 and the sub-folders of lib at 3, each depth indenting by
// three spaces. The full path is kept in UserRole, because the shown text is only an indented
// name.
void FolderList::setPath(const QString &path)
{
    const QString folder = QDir::cleanPath(QDir(path.isEmpty() ? QDir::homePath() : path).absolutePath());
    const bool changed = folder != m_path;
    m_path = folder;
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QIcon &icon, const QString &text, const QString &full, int depth) {
        auto *item = new QListWidgetItem(icon, QString(depth * 3, QLatin1Char(' ')) + text, this);
        item->setData(Qt::UserRole, full);
        return item;
    };
    // The folders from the root down to the path, then its sub-folders.
    QString full = QStringLiteral("/");
    // current follows the last ancestor added, so it ends on the folder itself. For the root there
    // are no parts and it stays on the first row.
    QListWidgetItem *current = add(open, full, full, 0);
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        full = QDir::cleanPath(full + QLatin1Char('/') + parts.at(i));
        current = add(open, parts.at(i), full, i + 1);
    }
    const QStringList subs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &s : subs)
        add(closed, s, QDir::cleanPath(folder + QLatin1Char('/') + s), int(parts.size()) + 1);
    setCurrentItem(current);
    // Sent only for a different folder, and after the list is complete. Double-clicking the
    // current folder just reads it again, and the window's caption stays.
    if (changed)
        emit pathChanged();
}

void ResultList::keyPressEvent(QKeyEvent *e)
{
    // Counted after the key acted, so that Ctrl+A or Shift+Down is counted.
    QTreeWidget::keyPressEvent(e);
    if (keyDown)
        keyDown();
}

void ResultList::mouseReleaseEvent(QMouseEvent *e)
{
    // The base class acts first, so the selection is already up to date when the handler counts
    // it.
    QTreeWidget::mouseReleaseEvent(e);
    if (mouseUp)
        mouseUp(e->button(), e->position().toPoint());
}

} // namespace dialogs::ui

// ---------------------------------------------------------------- Form6

// What the worker hands to the window; the window takes it on its poll.
struct Form6::Found
{
    // Guards the four fields below. The worker writes them and the window's thread takes them, so
    // neither side may touch them without it.
    std::mutex lock;
    QList<dialogs::FoundFile> rows;
    int count = 0;
    // Tells a reported count of 0 from no report yet: until it is set, the window leaves the
    // gathering caption in place.
    bool examined = false;
    QStringList folders;
};

// Shows the dialog that is already open, if there is one, so its results and options stay. Closing
// destroys it, and the next call starts with an empty one.
Form6 &Form6::Open()
{
    if (!g_form)
        g_form = new Form6;
    Form6 &f = *g_form;
    dialogs::ui::showCentred(f);
    return f;
}

Form6 *Form6::loaded()
{
    return g_form;
}

Form6::Form6() : QDialog(&Form1::instance())
{
    setObjectName(QStringLiteral("Form6"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    // The menus' page describes the search and its list.
    AddHelpKey(this, [] { return help::kMenusTopic; });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(px(7110), px(6600));

    auto *frame2 = new QGroupBox(QStringLiteral("File Name"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    frame2->setGeometry(place(120, 120, 3855, 660));
    auto *picture1 = new QWidget(frame2);
    picture1->setObjectName(QStringLiteral("Picture1"));
    picture1->setGeometry(px(120), px(260), px(3615), px(330));
    Text1 = new QLineEdit(picture1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(0, 0, picture1->width(), picture1->height());
    Command3 = button(this, "Command3", "Search", place(4080, 240, 1335, 375));
    Command5 = button(this, "Command5", "Cancel", place(5520, 240, 1335, 375));

    auto *frame3 = new QGroupBox(this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    frame3->setGeometry(place(120, 840, 6855, 495));
    // Each box reaches to the next one, so that wider fallback fonts fit.
    auto check = [frame3](const char *name, const char *caption, int left, int width) {
        auto *c = new QCheckBox(QLatin1String(caption), frame3);
        c->setObjectName(QLatin1String(name));
        c->setGeometry(place(left, 130, width, 300));
        return c;
    };
    Check1 = check("Check1", "read only", 120, 1200);
    Check2 = check("Check2", "hidden file", 1320, 1200);
    Check3 = check("Check3", "system file", 2520, 1320);
    Check4 = check("Check4", "alias name", 3840, 2900);

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(place(120, 1440, 6855, 315));
    Dir1 = new dialogs::ui::FolderList(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(place(120, 1800, 6855, 1215));

    auto *frame1 = new QGroupBox(this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    frame1->setGeometry(place(120, 3120, 6855, 2895));
    ListView1 = new dialogs::ui::ResultList(frame1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(place(15, 120, 6795, 2745));
    ListView1->setHeaderLabels({QStringLiteral("File name"), QStringLiteral("Location")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setUniformRowHeights(true);
    // The last column would otherwise stretch to fill the view and ignore the width that
    // searchEnded gives it for the longest location.
    ListView1->header()->setStretchLastSection(false);
    const double dpi = logicalDpiX();
    ListView1->setColumnWidth(0, mainwindow::twipsToPixels(dialogs::nameColumnTwips(1), dpi));

    Command1 = button(this, "Command1", "Paste", place(4200, 6120, 1335, 375));
    Command4 = button(this, "Command4", "Close", place(5640, 6120, 1335, 375));

    m_poll = new QTimer(this);
    // Rows reach the list in batches every 50 milliseconds, which spares the window one event for
    // each file found.
    m_poll->setInterval(50);
    connect(m_poll, &QTimer::timeout, this, &Form6::takeFound);

    connect(Command3, &QPushButton::clicked, this, &Form6::Command3_Click);
    connect(Command5, &QPushButton::clicked, this, &Form6::Command5_Click);
    connect(Command1, &QPushButton::clicked, this, &Form6::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &Form6::Command4_Click);
    connect(Drive1, &QComboBox::currentIndexChanged, this, &Form6::Drive1_Change);
    connect(Dir1, &dialogs::ui::FolderList::pathChanged, this, [this] { setWindowTitle(kCaption); });
    connect(Text1, &QLineEdit::textChanged, this, [this] { setWindowTitle(kCaption); });
    ListView1->keyDown = [this] { ListView1_KeyDown(); };
    ListView1->mouseUp = [this](Qt::MouseButton b, const QPoint &p) { ListView1_MouseUp(b, p); };
    // The program's end waits for a running search too (the search asks
    // nothing, so the wait is a join).
    m_endJob = platform::addJob([this] { stopSearch(); }, [] { return true; });
    Form_Load();
}

// The end job captures this, so it is withdrawn before the object goes. The thread must be joined
// as well: destroying a std::thread that is still joinable ends the program.
Form6::~Form6()
{
    platform::forgetJob(m_endJob);
    stopSearch();
}

void Form6::Form_Load()
{
    IsSearchStopped = true;
    Dir1->setPath(QDir::currentPath());
    // Adding the first item makes it current and would fire currentIndexChanged. Drive1_Change
    // would then replace the current directory just set in Dir1 with the drive's folder.
    const QSignalBlocker quiet(Drive1);
    int best = -1, bestLength = -1;
    const QString start = Dir1->path() + QLatin1Char('/');
    for (const dialogs::Volume &v : dialogs::mountedVolumes()) {
        Drive1->addItem(v.text);
        // The longest matching root wins. For a start of /home/ann/ and the roots / and /home/,
        // the first matches with length 1 and the second replaces it with length 6. If none
        // matches, best stays -1 and the box shows no selection.
        if (start.startsWith(v.root) && v.root.size() > bestLength) {
            best = Drive1->count() - 1;
            bestLength = int(v.root.size());
        }
    }
    Drive1->setCurrentIndex(best);
}

// Cancel, Paste and Close are left out on purpose, so that a running search can still be stopped
// or the dialog closed.
void Form6::setSearchControlsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{Command3, Text1, Dir1, Drive1, Check1, Check2, Check3, Check4})
        w->setEnabled(enabled);
}

// Starts a search: the window's state is reset, the options are copied from the widgets, and a
// thread is started that reports through m_found. takeFound shows the rows while it runs and
// searchEnded finishes up.
void Form6::Command3_Click()
{
    if (searching())
        return;
    IsSearchStopped = false;
    FoundFileCount = 0;
    Text1->setText(Text1->text().trimmed());
    setWindowTitle(kGathering); // after the trim, which counts as a change of the box
    ListView1->clear();
    // The longest lengths start again at 1 for each search; takeFound only raises them, and
    // searchEnded turns them into column widths.
    LongestNameLength = 1;
    LongestLocationLength = 1;
    setCursor(Qt::WaitCursor);
    setSearchControlsEnabled(false);
    List1.clear();

    // Copied here because widgets may be used only on the window's thread; the worker sees nothing
    // but this copy.
    dialogs::SearchOptions o;
    o.root = Dir1->path();
    o.pattern = Text1->text();
    o.readOnly = Check1->isChecked();
    o.hidden = Check2->isChecked();
    o.system = Check3->isChecked();
    o.alias = Check4->isChecked();

    // Cleared before the thread starts, or a stop left from the previous search would end this one
    // at once.
    m_stop = false;
    // Each search gets its own buffer. The callbacks and the thread hold shares of it, so it stays
    // valid for them after the window lets go of its own.
    m_found = std::make_shared<Found>();
    std::shared_ptr<Found> found = m_found;
    dialogs::SearchProgress progress;
    progress.found = [found](const dialogs::FoundFile &f) {
        const std::lock_guard<std::mutex> hold(found->lock);
        found->rows.append(f);
    };
    progress.examined = [found](int count) {
        const std::lock_guard<std::mutex> hold(found->lock);
        found->count = count;
        found->examined = true;
    };
    // A runner that has been set takes the place of the real search; it must accept the same
    // arguments.
    const Runner run = runner ? runner : Runner(&dialogs::searchFiles);
    // The thread reads m_stop through this, so the dialog has to join it before it is destroyed.
    // The folders are stored before searchEnded is queued, so that they are there when it runs.
    m_worker = std::thread([this, run, o, progress, found] {
        const dialogs::SearchResult r = run(o, m_stop, progress);
        {
            const std::lock_guard<std::mutex> hold(found->lock);
            found->folders = r.folders;
        }
        // Dropped when the dialog is gone; it waits for this thread first.
        QMetaObject::invokeMethod(this, &Form6::searchEnded, Qt::QueuedConnection);
    });
    m_poll->start();
}

// Runs on the window's thread, from the timer and once more from searchEnded. Each call takes only
// the rows that arrived since the last one.
void Form6::takeFound()
{
    if (!m_found)
        return;
    QList<dialogs::FoundFile> rows;
    int count = 0;
    bool examined = false;
    {
        const std::lock_guard<std::mutex> hold(m_found->lock);
        // Swapping empties the shared list in one short step, so the worker is not held up while
        // the tree items are built below.
        rows.swap(m_found->rows);
        count = m_found->count;
        examined = m_found->examined;
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const dialogs::FoundFile &f : std::as_const(rows)) {
        items.append(new QTreeWidgetItem({f.name, f.location}));
        LongestNameLength = std::max(LongestNameLength, int(f.name.size()));
        LongestLocationLength = std::max(LongestLocationLength, int(f.location.size()));
    }
    ListView1->addTopLevelItems(items);
    if (examined) {
        // Assigned, not added: the worker reports a running total, so two reports of 100 and 200
        // leave 200.
        FoundFileCount = count;
        setWindowTitle(QStringLiteral("Search Files: %1 file(s)").arg(count));
    }
}

// Finishes a search on the window's thread. It is reached by the worker's queued call or directly
// through waitForSearch; whichever comes second finds m_found empty and returns.
void Form6::searchEnded()
{
    if (!m_found)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_poll->stop();
    {
        const std::lock_guard<std::mutex> hold(m_found->lock);
        List1 = m_found->folders;
    }
    // Fetches the rows that arrived after the last poll. It must come before the reset, since
    // takeFound does nothing without m_found.
    takeFound();
    m_found.reset();
    // With no results the index is -1, topLevelItem returns null and the scrolling is skipped.
    if (QTreeWidgetItem *last = ListView1->topLevelItem(ListView1->topLevelItemCount() - 1))
        ListView1->scrollToItem(last);
    const double dpi = logicalDpiX();
    ListView1->setColumnWidth(0, mainwindow::twipsToPixels(dialogs::nameColumnTwips(LongestNameLength), dpi));
    ListView1->setColumnWidth(1, mainwindow::twipsToPixels(dialogs::locationColumnTwips(LongestLocationLength), dpi));
    setSearchControlsEnabled(true);
    unsetCursor();
    IsSearchStopped = true;
    // The caption still reads gathering only if no count was ever reported. Any other caption,
    // such as the final count, is kept.
    if (windowTitle() == kGathering)
        setWindowTitle(kCaption);
}

// Asks the worker to stop but does not wait, so the window stays responsive. The thread may run on
// for a while; the remaining controls and the cursor come back in searchEnded.
void Form6::Command5_Click()
{
    if (!IsSearchStopped && windowTitle() == kGathering)
        setWindowTitle(kCaption);
    IsSearchStopped = true;
    m_stop = true;
    Dir1->setEnabled(true);
    Drive1->setEnabled(true);
}

// Blocks until the running search is over and its rows are in the list. It does not set m_stop, so
// the search runs to its own end.
void Form6::waitForSearch()
{
    if (m_worker.joinable())
        searchEnded();
}

// Stops and waits, as the dialog needs before it goes away. Unlike searchEnded it neither collects
// the last rows nor restores the controls. A second call finds nothing to join and does no harm.
void Form6::stopSearch()
{
    // Set before the join, or the wait would last for the whole search. The join cannot deadlock
    // on the worker's last call, which is queued and waits for no answer.
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    m_poll->stop();
    IsSearchStopped = true;
}

void Form6::Command1_Click()
{
    // A change of the session as the popup's Paste is.
    if (Form1::isLoaded())
        Form1::instance().runChange([] { PasteData(); });
    else
        PasteData();
    ListView1->setFocus();
}

void Form6::Command4_Click()
{
    close();
}

void Form6::closeEvent(QCloseEvent *e)
{
    // The search ends before the lists and boxes go.
    stopSearch();
    QDialog::closeEvent(e);
}

void Form6::done(int r)
{
    stopSearch(); // Escape closes without a close event
    QDialog::done(r);
}

void Form6::Drive1_Change()
{
    // Set here as well, because setPath sends pathChanged only when the folder differs.
    setWindowTitle(kCaption);
    const QString folder = dialogs::driveFolder(Drive1->currentText());
    // A volume that cannot be listed leaves the empty path (the home folder).
    Dir1->setPath(!folder.isEmpty() && dialogs::volumeReady(folder) ? folder : QString());
}

void Form6::showSelectionCount()
{
    const int n = int(ListView1->selectedItems().size());
    setWindowTitle(n ? QStringLiteral("Search Files: %1 file(s) selected").arg(n) : kCaption);
}

void Form6::ListView1_KeyDown()
{
    showSelectionCount();
}

void Form6::ListView1_MouseUp(Qt::MouseButton button, const QPoint &pos)
{
    // Both tests are needed: Cancel sets IsSearchStopped at once, while the worker may still be
    // running.
    if (button == Qt::RightButton && IsSearchStopped && !searching() && ListView1->topLevelItemCount() > 0) {
        QMenu *pop = Form1::instance().menu(QStringLiteral("mnPop2"));
        // The view reports mouse positions relative to its viewport, below the header, so the
        // viewport does the mapping.
        const QPoint global = ListView1->viewport()->mapToGlobal(pos);
        if (Form1::hooks.showPopup)
            Form1::hooks.showPopup(pop, global);
        else if (pop)
            pop->exec(global);
    }
    // Counted after the menu, whose exec() returns only when it is closed, so a selection changed
    // from the menu is included.
    showSelectionCount();
}

// The window drag of the free surface.
void Form6::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragStart = e->position().toPoint();
    }
    QDialog::mousePressEvent(e);
}

void Form6::mouseMoveEvent(QMouseEvent *e)
{
    // The position is relative to the window, which moves along. Grabbed at (10, 10) with the
    // pointer now at (14, 12), the window shifts by (4, 2) and the pointer is at (10, 10) in it
    // again.
    if (m_dragging)
        move(pos() + e->position().toPoint() - m_dragStart);
    QDialog::mouseMoveEvent(e);
}

void Form6::mouseReleaseEvent(QMouseEvent *e)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------- commands

void PasteData()
{
    Form6 *f = Form6::loaded();
    // IsSearchStopped belongs to the class, not to one dialog, so it is tested together with the
    // state of this dialog's own search.
    if (!f || f->ListView1->topLevelItemCount() == 0 || !Form6::IsSearchStopped || f->searching())
        return;
    f->List2.clear();
    for (int i = 0; i < f->ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = f->ListView1->topLevelItem(i);
        // Location and name are joined with nothing between, so the location must carry its
        // closing separator: /home/ann/ and a.txt give /home/ann/a.txt.
        if (row->isSelected())
            f->List2.append(row->text(1) + row->text(0));
    }
    if (!Form1::hooks.AddFileEntry)
        return;
    Form1 &main = Form1::instance();
    // Called while the session still holds the old script; Render puts in the new one only
    // afterwards.
    main.SaveUndo();
    // Builds the new script in a copy. For a script S and entries A and B the result is S, two
    // spaces, A, a line break, B, a line break and four spaces.
    QString script = main.session.SessionScript + QStringLiteral("  ");
    for (const QString &path : std::as_const(f->List2))
        script += Form1::hooks.AddFileEntry(path) + QStringLiteral("\r\n");
    script += QStringLiteral("    ");
    main.Render(script);
    main.session.IsSessionSaved = false;
}

void mnSA4_Click()
{
    Form6 *f = Form6::loaded();
    if (!f)
        return;
    f->ListView1->selectAll();
    // Selecting by code sends no key or mouse event to the list, so the caption has to be updated
    // here.
    f->showSelectionCount();
}

void mnCLS_Click()
{
    Form6::Open();
}
