#pragma once
// Form6: the Search Files dialog. Finds files below a folder by name and
// attributes and hands the chosen rows to the session (PasteData). The walk
// (dialogs::searchFiles) runs on a worker thread; the dialog shows its rows
// as they come, and Cancel, Close and the main window's end stop it.
//
//   Form6::Open();   // Tools > Collect Files > "From Search..."

#include "dialogs/FileSearch.h"

#include <QDialog>
#include <QListWidget>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace dialogs::ui {

// Dir1: the folder list. Shows the folders from "/" down to its path, then
// the path's sub-folders; a double click opens one. The empty path stands
// for the home folder.
class FolderList : public QListWidget
{
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent);
    QString path() const { return m_path; }
    void setPath(const QString &path);

signals:
    void pathChanged();

private:
    QString m_path;
};

// ListView1: the results, with the key and mouse-up events the dialog
// counts the selection on.
class ResultList : public QTreeWidget
{
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
    std::function<void()> keyDown;                            // after the key acts
    std::function<void(Qt::MouseButton, const QPoint &)> mouseUp; // after the release acts

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

} // namespace dialogs::ui

class Form6 : public QDialog
{
    Q_OBJECT
public:
    // Centres the dialog and shows it modeless; again while open it is
    // centred and brought to the front.
    static Form6 &Open();
    static Form6 *loaded();
    ~Form6() override;

    // The program-wide idle flag: false while a search runs, true when
    // idle or once Cancel asked the search to stop.
    static inline bool IsSearchStopped = true;
    // Whether the worker still runs (it may outlive a Cancel by one step).
    bool searching() const { return m_worker.joinable(); }

    // The walk the worker runs; tests put a controllable one here.
    using Runner = std::function<dialogs::SearchResult(const dialogs::SearchOptions &, const std::atomic<bool> &,
                                                       const dialogs::SearchProgress &)>;
    static inline Runner runner;

    QLineEdit *Text1 = nullptr;       // the name pattern
    QPushButton *Command3 = nullptr;  // Search
    QPushButton *Command5 = nullptr;  // Cancel
    QCheckBox *Check1 = nullptr;      // read only
    QCheckBox *Check2 = nullptr;      // hidden file
    QCheckBox *Check3 = nullptr;      // system file
    QCheckBox *Check4 = nullptr;      // alias name
    QComboBox *Drive1 = nullptr;
    dialogs::ui::FolderList *Dir1 = nullptr;
    dialogs::ui::ResultList *ListView1 = nullptr;
    QPushButton *Command1 = nullptr;  // Paste
    QPushButton *Command4 = nullptr;  // Close
    QStringList List1;                // the folder queue of the last search
    QStringList List2;                // the full paths of the last paste

    int FoundFileCount = 0;
    int LongestNameLength = 1;
    int LongestLocationLength = 1;

    void Command3_Click();
    void Command5_Click();
    void Command1_Click();
    void Command4_Click();
    void Drive1_Change();
    void ListView1_KeyDown();
    void ListView1_MouseUp(Qt::MouseButton button, const QPoint &pos);
    // "Search Files: N file(s) selected", or "Search Files" with none.
    void showSelectionCount();

    // Waits until the running search (if any) has ended.
    void waitForSearch();

protected:
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Form6();
    void Form_Load();
    void stopSearch();
    void takeFound();
    void searchEnded();
    void setSearchControlsEnabled(bool enabled);

    struct Found;
    std::shared_ptr<Found> m_found;
    int m_endJob = 0; // the program's end stops the search
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
    QTimer *m_poll = nullptr;
    bool m_dragging = false;
    QPoint m_dragStart;
};

// Adds a PKG statement for every selected search result to the session
// (through Form1's AddFileEntry hook) and recompiles; nothing while a
// search runs or the list is empty.
void PasteData();
// The results popup's "Select All".
void mnSA4_Click();
// Tools > Collect Files > "From Search...".
void mnCLS_Click();
