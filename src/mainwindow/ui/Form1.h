#pragma once
// The main window. For now it holds only what the start-up needs: the
// hidden "Command" frame with the command box Text3, the About menu items,
// the timers that follow the splash, the key handler and the check for the
// deployment agent at every activation. Its full set-up comes with the
// main-window frame.

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QGroupBox;
class QLineEdit;
class QTimer;

class Form1 : public QMainWindow
{
    Q_OBJECT
public:
    // The main window, loaded (hidden) on first use.
    static Form1 &instance();
    static bool isLoaded();
    // Destroys the main window without any shutdown work (tests).
    static void unload();

    // How the program ends when the deployment agent is missing; tests
    // replace it.
    static inline std::function<void()> endProgram;

    QGroupBox *Frame5 = nullptr;  // "Command"
    QLineEdit *Text3 = nullptr;   // the command box
    QAction *mnAbout = nullptr;   // "About Corvane"
    QAction *mnAbout2 = nullptr;  // "About..."
    QTimer *Timer3 = nullptr;     // 2000 ms: shows the first window after the splash
    QTimer *Timer4 = nullptr;     // 1000 ms: closes the splash, enables the main window

    void Timer3_Timer();
    void Timer4_Timer();
    void mnAbout_Click();
    void Form_Activate();
    // Handles a key press seen before the controls; true when taken.
    bool Form_KeyPress(int keyCode);

    // The SIS Explorer and the Batch Files window opened alone.
    static void LoadExplorerForm();
    static void LoadBatchForm();
    static QWidget *ExplorerWindow();
    static QWidget *BatchFilesWindow();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Form1();
    ~Form1() override;
    void Form_Load();
};
