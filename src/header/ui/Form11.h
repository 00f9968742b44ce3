#pragma once
// Form11: the "Select Device Platform" dialog. Modeless from the main
// window; modal when an opener cannot tell a file's platform. OK switches
// the session's platform and brings the main window in line; the decisions
// are header::PlatformPlan's, this window applies them.

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;

class Form11 : public QDialog
{
    Q_OBJECT
public:
    // The dialog, created on first use; OK only hides it.
    static Form11 &instance();
    static Form11 *loaded();
    static void unload();

    // What the dialog needs beyond the main window; unset members do
    // nothing visible.
    struct Hooks {
        // Form1.InitCopyFilePage: the entry editor's Copy File page prepared
        // again for the new platform.
        std::function<void()> InitCopyFilePage;
    };
    static inline Hooks hooks;

    QRadioButton *Option1 = nullptr; // "Series60 1st and 2nd Edition / Pre-Symbian v9.x"
    QRadioButton *Option2 = nullptr; // "Series60 3rd Edition / Symbian v9.x"
    QPushButton *Command1 = nullptr; // OK
    QPushButton *Command2 = nullptr; // Cancel
    QLabel *Picture1 = nullptr;
    QLabel *FileLabel = nullptr; // the file an opener asks about

    // From the menus and the platform caption: shown modeless.
    void showModeless();
    // From an opener: shown modal, naming the file it asks about (when
    // given); the chosen platform, or nothing when cancelled. Asked while
    // it is already asking, it chooses nothing: one answer is never taken
    // for two files.
    std::optional<int> askModal(const QString &file = {});

    void Form_Activate();
    void Command1_Click();
    void Command2_Click();
    // The exit without a main window: the work files go.
    void EXt();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    Form11();
    ~Form11() override;
    // OK's work: the chosen platform applied (and, when it changes, the
    // session switched to it).
    void applyChosenPlatform();
    bool m_cancelled = false;
    bool m_asking = false;
};

// Form1.UpdateInfo: the main window's platform effects for the platform an
// opener has set.
void UpdateInfo();

// Fills the main window's hooks: the platform question of the openers and
// the refresh after an open.
void InstallPlatformSwitch();
class Form1;
// The platform caption's click shows the dialog.
void RegisterPlatformCommands(Form1 &form);
