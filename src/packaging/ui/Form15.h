#pragma once
// Form15: the Digitally Sign Tools dialog. Three pages behind one tab
// strip: making a key and self-signed certificate (or a certificate
// request) with makekeys, signing a Symbian 9 package with signsis, and
// removing its signatures. Modeless; opened by Tools > Digitally Sign
// Tools (F12). While a job runs the tab strip and its page are locked and
// the dialog refuses to close.

#include "packaging/signing/UnsignJob.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QWindow;
class TabStrip;

namespace signui {
class ConsoleWindow;
}

namespace toolrun {
class ToolBatchRun;
}

class Form15 : public QDialog
{
    Q_OBJECT
public:
    // The dialog, created (its load run) on first use.
    static Form15 &instance();
    static Form15 *loaded();

    TabStrip *XTab1 = nullptr;
    QFrame *Frame7 = nullptr;   // Create page
    QFrame *Frame2 = nullptr;   // Sign page
    QFrame *Frame4 = nullptr;   // UnSign page

    // Create page.
    QRadioButton *Option1 = nullptr, *Option2 = nullptr;
    QLineEdit *Text17 = nullptr, *Text18 = nullptr, *Text19 = nullptr;
    QPushButton *Command12 = nullptr, *Command13 = nullptr, *Command14 = nullptr;
    QLineEdit *Text20 = nullptr, *Text21 = nullptr, *Text22 = nullptr, *Text26 = nullptr, *Text27 = nullptr;
    QComboBox *Combo4 = nullptr, *Combo3 = nullptr, *Combo8 = nullptr;
    QLabel *Label35 = nullptr;
    QPushButton *Command28 = nullptr;

    // Sign page.
    QLineEdit *Text11 = nullptr, *Text36 = nullptr, *Text37 = nullptr, *Text38 = nullptr, *Text42 = nullptr;
    QPushButton *Command16 = nullptr, *Command17 = nullptr, *Command23 = nullptr, *Command27 = nullptr;
    QComboBox *Combo7 = nullptr;
    QPlainTextEdit *Text39 = nullptr;
    QLabel *Label33 = nullptr;
    QPushButton *Command24 = nullptr;
    QTimer *Timer3 = nullptr;

    // UnSign page.
    QLineEdit *Text46 = nullptr, *Text45 = nullptr;
    QPushButton *Command32 = nullptr, *Command31 = nullptr;
    QComboBox *Combo9 = nullptr;
    QPlainTextEdit *Text40 = nullptr;
    QLabel *Label40 = nullptr;
    QPushButton *Command29 = nullptr;
    QTimer *Timer4 = nullptr;

    // Form1.mnMK_Click: the opening command.
    static void mnMK_Click();

    void Form_Activate();
    void XTab1_Event();
    void Option1_Click();
    void Option2_Click();
    void Command12_Click();
    void Command13_Click();
    void Command14_Click();
    void Command28_Click();   // Create: Form1.Makekey
    void Command16_Click();
    void Command17_Click();
    void Command23_Click();
    void Command27_Click();
    void Combo7_Click(int row);
    void Command24_Click();   // Sign: Form1.SignSIS
    void Timer3_Timer();
    void Command32_Click();
    void Command31_Click();
    void Text46_Change();
    void Text45_Change();
    void Command29_Click();   // UnSign: Form1.UnSignSIS
    void Timer4_Timer();

    // A job (key creation, signing or unsigning) is running.
    bool busy() const { return m_busy; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Form15();
    ~Form15() override;
    void Form_Load();
    void buildCreatePage();
    void buildSignPage();
    void buildUnsignPage();
    void showPage(int tab);
    void noteFocus(QWindow *w);
    bool ownsWindow(QWindow *w) const;
    void SignSIS();
    void signIdle();
    // The key creation's wait for another program writing in its folder,
    // shown in place of "Please Wait"; an empty folder ends it.
    void showLockWait(const QString &folder);
    void UnSignSIS();
    void handleUnsign(build::signing::UnsignJob::Step step);
    void unsignFinish();

    bool m_busy = false;
    bool m_inChange = false;
    bool m_abandoned = false;
    // The last window other than the dialog that had the focus: one of the
    // dialog's own, another of the program's, or none since its activation.
    enum class CameFrom { Nowhere, Own, Program };
    CameFrom m_cameFrom = CameFrom::Nowhere;
    QPointer<signui::ConsoleWindow> m_console;
    std::unique_ptr<toolrun::ToolBatchRun> m_run;
    qint64 m_runStarted = 0;
    std::unique_ptr<build::signing::UnsignJob> m_unsign;
    QString m_unsignSource; // the user's file the unsign job's work copy stands for
};
