// The Search Files dialog: a real search, Cancel, Close and the main
// window's end while the worker runs, Paste and the results popup.
#include "dialogs/ui/DialogCommands.h"
#include "dialogs/ui/Form6.h"

#include "mainwindow/ui/Form1.h"

#include "Patience.h"
#include "Shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

// Drives the Search Files dialog through its own widgets, on top of the main window that the base
// fixture supplies. A search runs on a worker thread, so a test clicks a button and then polls
// until searching() turns false before it reads the final state. Form6::runner is static and
// decides what the worker does: null leaves the real search, while a HeldWalk reports chosen rows
// and then waits to be stopped. Main window hooks take the place of the popup and of the statement
// maker, so tests can see what the dialog passes to them.
class SearchDialog : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Form6::runner = nullptr;
        popups = 0;
        // The lambda captures the fixture, so it must not be called once the test object is gone.
        // It records the menu instead of showing it, which lets a test tell "no popup" from "the
        // wrong popup".
        Form1::hooks.showPopup = [this](QMenu *m, const QPoint &) {
            ++popups;
            popupMenu = m;
        };
    }
    void unloadDialogs() override
    {
        // A test may already have closed the dialog, in which case loaded() is null. Otherwise it
        // has to go here, because TearDown unloads the main window right after this call.
        if (Form6 *f = Form6::loaded())
            delete f;
        Form6::runner = nullptr;
    }
    // A closed dialog is deleted by a deferred event, which would wait for the event loop. Sending
    // those events by hand, to every receiver, makes loaded() give its final answer on the next
    // line.
    static void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Reads the rows in the order in which the list holds them, so a comparison checks the sorting
    // as well as the contents.
    static QStringList column(const Form6 &f, int c)
    {
        QStringList out;
        for (int i = 0; i < f.ListView1->topLevelItemCount(); ++i)
            out << f.ListView1->topLevelItem(i)->text(c);
        return out;
    }
    // The click goes to the viewport, since that is the widget that receives an item view's mouse
    // events. With rows present the point lies in the first one; in an empty list it hits blank
    // space.
    void rightClick(Form6 &f)
    {
        QTest::mouseClick(f.ListView1->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    }
    int popups = 0;
    // Not owned: the menu last handed to the hook, null until a popup is asked for.
    QMenu *popupMenu = nullptr;
};

// A walk that reports what it is given and then waits for the stop token;
// it says when it has returned.
struct HeldWalk
{
    QList<dialogs::FoundFile> rows;
    bool examine = true;
    // Shared because runner() copies the whole struct into its lambda. A plain flag would be set
    // in the worker's copy and the test would never see it change.
    std::shared_ptr<std::atomic<bool>> returned = std::make_shared<std::atomic<bool>>(false);
    int lingerMs = 0; // how long it takes to end after the stop

    // The lambda works on a copy of this struct, so rows, examine and lingerMs must be set before
    // the call; later changes do not reach the walk.
    Form6::Runner runner() const
    {
        return [*this](const dialogs::SearchOptions &, const std::atomic<bool> &stop,
                       const dialogs::SearchProgress &p) {
            dialogs::SearchResult r;
            for (const dialogs::FoundFile &f : rows) {
                // Each row goes both into the result and through the progress callback; the
                // callback is what lets the dialog list rows while the walk is still held.
                r.rows.append(f);
                p.found(f);
            }
            if (examine)
                p.examined(int(rows.size()));
            // Nothing but the stop token ends this loop, so a test that uses a held walk has to
            // cancel, close or unload before it can finish.
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
            r.stopped = true;
            *returned = true;
            return r;
        };
    }
};

TEST_F(SearchDialog, SearchListsSubFoldersFirstThenPastesTheSelection)
{
    const QString root = cvtest::testDir() + "/search";
    // The names cover a match in the root, a wrong extension, a hidden file, a match one folder
    // down and one two folders down whose extension is in capitals.
    for (const char *f : {"top.txt", "other.dat", ".hidden.txt", "sub/inner.txt", "sub/deeper/last.TXT"})
        ASSERT_TRUE(cvtest::writeFile(root + "/" + f, "x"));
    Form1 &main = Form1::instance();
    RegisterDialogCommands(main);
    // Has to be an ASSERT: the next line dereferences loaded(), which is null if the command
    // opened nothing.
    ASSERT_TRUE(main.runCommand("mnCLS_Click"));
    Form6 &f = *Form6::loaded();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Search Files");
    EXPECT_TRUE(Form6::IsSearchStopped);
    EXPECT_GT(f.Drive1->count(), 0);
    EXPECT_TRUE(f.Drive1->currentText().contains(" ["));

    f.Dir1->setPath(root);
    // The blanks around the pattern are trimmed when the search starts, and the trimmed text is
    // written back into the box.
    f.Text1->setText("  *.txt ");
    f.Command3->click();
    // The click returns while the worker is still busy. The macro keeps processing events while it
    // waits, which is what lets the worker's results reach the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!f.searching(), cvtest::kPatienceMs);
    EXPECT_EQ(f.Text1->text(), "*.txt");
    EXPECT_EQ(column(f, 0), QStringList({"inner.txt", "last.TXT", "top.txt"}));
    EXPECT_EQ(column(f, 1), QStringList({root + "/sub/", root + "/sub/deeper/", root + "/"}));
    // List1 holds the sub-folders only, each with a closing slash; the root is not in it.
    EXPECT_EQ(f.List1, QStringList({root + "/sub/", root + "/sub/deeper/"}));
    EXPECT_EQ(f.windowTitle(), "Search Files: 3 file(s)");
    EXPECT_TRUE(Form6::IsSearchStopped);
    for (QWidget *w : std::initializer_list<QWidget *>{f.Command3, f.Text1, f.Dir1, f.Drive1, f.Check1, f.Check4})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Column widths: at least 2300 and 4000 twips, 85 a character beyond.
    const double dpi = f.logicalDpiX();
    EXPECT_EQ(f.ListView1->columnWidth(0), mainwindow::twipsToPixels(2300, dpi));
    // The minimum holds up to 47 characters, as 47 * 85 is 3995; a path of 48 characters gives
    // 4080 and widens the column.
    EXPECT_EQ(f.ListView1->columnWidth(1),
              mainwindow::twipsToPixels(std::max(4000, int((root + "/sub/deeper/").size()) * 85), dpi));
    shot(&f, "form6");

    // Hidden files only with their box ticked.
    f.Check2->setChecked(true);
    f.Command3->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.searching(), cvtest::kPatienceMs);
    EXPECT_TRUE(column(f, 0).contains(".hidden.txt"));

    // Select All from the popup's command, then Paste through the hook.
    ASSERT_TRUE(main.runCommand("mnSA4_Click"));
    // Four and not seven: the second search replaced the three rows of the first and added the
    // hidden file.
    EXPECT_EQ(f.windowTitle(), "Search Files: 4 file(s) selected");
    f.ListView1->topLevelItem(0)->setSelected(false);
    f.ListView1->topLevelItem(1)->setSelected(false);
    QStringList asked;
    // The lambda holds a reference to the local list, so the hook must be replaced before the test
    // returns; the step without a statement maker does that.
    Form1::hooks.AddFileEntry = [&asked](const QString &p) {
        asked << p;
        return QStringLiteral("\"%1\"-\"!:\\sys\\bin\\x\",FILE").arg(p);
    };
    main.session.IsSessionSaved = true;
    f.Command1->click();
    // The folder column ends in a slash, so folder and name join without a separator. Rows 2 and 3
    // are the ones still selected.
    EXPECT_EQ(f.List2, QStringList({f.ListView1->topLevelItem(2)->text(1) + f.ListView1->topLevelItem(2)->text(0),
                                    f.ListView1->topLevelItem(3)->text(1) + f.ListView1->topLevelItem(3)->text(0)}));
    EXPECT_EQ(asked, f.List2);
    for (const QString &p : std::as_const(f.List2))
        EXPECT_TRUE(main.session.SessionScript.contains(p)) << p.toStdString();
    EXPECT_FALSE(main.session.IsSessionSaved);
    // A widget has focus only in an active window, and a test platform may never activate one, so
    // either outcome passes.
    EXPECT_TRUE(f.ListView1->hasFocus() || !f.isActiveWindow());

    // No row selected: nothing is added, yet the paste still takes its
    // snapshot and compiles (the session counts as changed).
    f.ListView1->clearSelection();
    asked.clear();
    const int undoBefore = main.session.UndoIndex;
    const QString scriptBefore = main.session.SessionScript;
    main.session.IsSessionSaved = true;
    main.TreeView1->clear(); // a compile draws it again
    f.Command1->click();
    EXPECT_TRUE(f.List2.isEmpty());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_GT(main.session.UndoIndex, undoBefore);
    EXPECT_EQ(main.session.SessionScript.trimmed(), scriptBefore.trimmed());
    EXPECT_GT(main.TreeView1->topLevelItemCount(), 0);
    EXPECT_FALSE(main.session.IsSessionSaved);

    // With no statement maker, a paste adds nothing to the session.
    Form1::hooks.AddFileEntry = nullptr;
    const QString before = main.session.SessionScript;
    main.session.IsSessionSaved = true;
    f.Command1->click();
    EXPECT_EQ(main.session.SessionScript, before);
    EXPECT_TRUE(main.session.IsSessionSaved);

    // Close keeps nothing.
    f.Command4->click();
    settle();
    EXPECT_EQ(Form6::loaded(), nullptr);
    ASSERT_TRUE(main.runCommand("mnCLS_Click"));
    EXPECT_EQ(Form6::loaded()->ListView1->topLevelItemCount(), 0);
}

TEST_F(SearchDialog, CancelKeepsTheRowsAndPasteAndPopupWaitForTheEnd)
{
    HeldWalk walk;
    walk.rows = {{"a.txt", "/x/"}, {"b.txt", "/x/"}};
    Form6::runner = walk.runner();
    Form6 &f = Form6::Open();
    // With a statement maker in place, an empty paste further down can only come from the running
    // search.
    Form1::hooks.AddFileEntry = [](const QString &p) { return p; };
    f.Command3->click();
    EXPECT_FALSE(Form6::IsSearchStopped);
    EXPECT_FALSE(f.Command3->isEnabled());
    EXPECT_FALSE(f.Check2->isEnabled());
    EXPECT_TRUE(f.Command5->isEnabled());
    // The walk is still held at this point, so the two rows must have arrived as progress and not
    // with the final result.
    QTRY_COMPARE_WITH_TIMEOUT(f.ListView1->topLevelItemCount(), 2, cvtest::kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.windowTitle(), QString("Search Files: 2 file(s)"), cvtest::kPatienceMs);

    // While it runs: no paste, no popup.
    f.ListView1->selectAll();
    const QString script = Form1::instance().session.SessionScript;
    f.Command1->click();
    EXPECT_TRUE(f.List2.isEmpty());
    EXPECT_EQ(Form1::instance().session.SessionScript, script);
    rightClick(f);
    EXPECT_EQ(popups, 0);
    EXPECT_EQ(f.windowTitle(), "Search Files: 2 file(s) selected");

    f.Command5->click();
    // Cancel sets the flag and frees the folder boxes at once, while the worker may still be on
    // its way out. Search itself is checked only after searching() has turned false.
    EXPECT_TRUE(Form6::IsSearchStopped);
    EXPECT_TRUE(f.Dir1->isEnabled());
    EXPECT_TRUE(f.Drive1->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!f.searching(), cvtest::kPatienceMs);
    EXPECT_TRUE(*walk.returned);
    EXPECT_EQ(f.ListView1->topLevelItemCount(), 2);
    EXPECT_TRUE(f.Command3->isEnabled());

    // Idle with rows: the popup is the main window's pop2.
    f.ListView1->clearSelection();
    f.ListView1->topLevelItem(0)->setSelected(true);
    rightClick(f);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(popupMenu, Form1::instance().menu("mnPop2"));
    f.Command1->click();
    EXPECT_EQ(f.List2, QStringList({"/x/a.txt"}));
}

// The caption counts the rows a key has selected, after the key acted.
TEST_F(SearchDialog, SelectionKeysCountTheRowsTheyLeaveSelected)
{
    Form6 &f = Form6::Open();
    for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt"})
        new QTreeWidgetItem(f.ListView1, {QLatin1String(n), QStringLiteral("/x/")});
    const QRect first = f.ListView1->visualItemRect(f.ListView1->topLevelItem(0));
    // The click selects the first row and also makes it the current one, which is where the keys
    // below start from.
    QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(f.windowTitle(), "Search Files: 1 file(s) selected");
    // Each step starts from the state the one before it left, so the order matters. Ctrl+A selects
    // all four; Down leaves row 1 alone; Shift+Down adds row 2 and Shift+End row 3; Ctrl+Space
    // then takes the current row 3 out again, leaving two.
    const struct { Qt::Key key; Qt::KeyboardModifiers mods; const char *caption; } steps[] = {
        {Qt::Key_A, Qt::ControlModifier, "Search Files: 4 file(s) selected"},
        {Qt::Key_Down, Qt::NoModifier, "Search Files: 1 file(s) selected"},
        {Qt::Key_Down, Qt::ShiftModifier, "Search Files: 2 file(s) selected"},
        {Qt::Key_End, Qt::ShiftModifier, "Search Files: 3 file(s) selected"},
        {Qt::Key_Space, Qt::ControlModifier, "Search Files: 2 file(s) selected"},
    };
    for (const auto &s : steps) {
        QTest::keyClick(f.ListView1, s.key, s.mods);
        EXPECT_EQ(f.windowTitle(), QString(s.caption)) << QKeySequence(s.key | s.mods).toString().toStdString();
    }
}

TEST_F(SearchDialog, CancelWhileGatheringFoldersLeavesTheListEmpty)
{
    HeldWalk walk;
    walk.examine = false;
    Form6::runner = walk.runner();
    Form6 &f = Form6::Open();
    f.Command3->click();
    EXPECT_EQ(f.windowTitle(), "Search Files: gathering folders...");
    f.Command5->click();
    // The caption is reset by the click itself. It is read again after the worker has ended, to
    // show that the late result does not write over it.
    EXPECT_EQ(f.windowTitle(), "Search Files");
    QTRY_VERIFY_WITH_TIMEOUT(!f.searching(), cvtest::kPatienceMs);
    EXPECT_EQ(f.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(f.windowTitle(), "Search Files");
    // An empty list offers no popup.
    rightClick(f);
    EXPECT_EQ(popups, 0);
}

TEST_F(SearchDialog, CloseAndTheMainWindowsEndWaitForTheSearch)
{
    for (int round = 0; round < 2; ++round) {
        HeldWalk walk;
        walk.lingerMs = 150;
        Form6::runner = walk.runner();
        Form6 &f = Form6::Open();
        f.Command3->click();
        ASSERT_TRUE(f.searching());
        if (round == 0)
            f.Command4->click();
        else
            Form1::unload(); // the dialog goes with the main window
        // Checked without polling: the click or the unload must itself wait out the 150 ms the
        // walk lingers, or the worker would outlive its dialog.
        EXPECT_TRUE(*walk.returned);
        EXPECT_TRUE(Form6::IsSearchStopped);
        settle();
        EXPECT_EQ(Form6::loaded(), nullptr);
    }
}

TEST_F(SearchDialog, DriveListGivesTheFolderOrTheHomeFolderWhenNotReady)
{
    Form6 &f = Form6::Open();
    // The folder is the part of the entry before " [", so this one leads to "/".
    f.Drive1->addItem("/ [root]");
    f.Drive1->setCurrentIndex(f.Drive1->count() - 1);
    EXPECT_EQ(f.Dir1->path(), "/");
    f.Dir1->setPath(QDir::tempPath());
    // A stale caption, set by hand so that the change of drive can be seen to reset it.
    f.setWindowTitle("Search Files: 2 file(s) selected");
    f.Drive1->addItem(cvtest::testDir() + "/no-such-volume [gone]");
    f.Drive1->setCurrentIndex(f.Drive1->count() - 1);
    EXPECT_EQ(f.Dir1->path(), QDir::homePath());
    EXPECT_EQ(f.windowTitle(), "Search Files");

    // A double click opens a sub-folder.
    const QString root = cvtest::testDir() + "/dirs";
    ASSERT_TRUE(cvtest::writeFile(root + "/inner/x.txt", "x"));
    f.Dir1->setPath(root);
    // The root has a single sub-folder, so it is the last entry. Its text is indented in the list,
    // hence the trim.
    QListWidgetItem *inner = f.Dir1->item(f.Dir1->count() - 1);
    EXPECT_EQ(inner->text().trimmed(), "inner");
    emit f.Dir1->itemDoubleClicked(inner);
    EXPECT_EQ(f.Dir1->path(), root + "/inner");
}

} // namespace
