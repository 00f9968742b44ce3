#pragma once
// Form14: the extraction's modal dialog with two faces. The replace
// prompt ("Confirm File Replace") asks before an extracted file would
// overwrite an existing one and returns the answer; the result window
// lists the files of a run and opens their folder. Every use makes a new
// window, so each starts from the prompt face.
//
//   explorer::ReplaceReply r = Form14::AskReplace(prompt);   // Module1.ConfirmReplace's showing
//   Form14::ShowResult(explorer::resultFace(h, list, folder)); // Form13.ShowResult

#include "explorer/ExtractionDialogs.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class Form14 : public QDialog
{
    Q_OBJECT
public:
    Form14(QWidget *owner = nullptr);
    ~Form14() override;

    // Fill a face (the window is not shown).
    void fillPrompt(const explorer::ReplacePrompt &prompt);
    void fillResult(const explorer::ResultFace &face);
    // The prompt's answer once the window is gone (Closed until one is given).
    explorer::ReplaceReply reply() const { return m_reply; }
    bool answered() const { return m_answered; }

    // Shown modal; the answer comes back. Plays "excl.wav".
    static explorer::ReplaceReply AskReplace(const explorer::ReplacePrompt &prompt);
    // Shown modal, closing a shown Form14 first. Plays "err.wav".
    static void ShowResult(const explorer::ResultFace &face);
    // The window being shown, if any.
    static Form14 *loaded();
    // Called once the window shows modal (tests drive it from here).
    static inline std::function<void(Form14 &)> onShown;

    // The prompt face; everything up to cd1 lies on it.
    QWidget *Picture1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QLabel *Picture5 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Picture2 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Picture3 = nullptr;
    QLabel *Label6 = nullptr;
    QWidget *Picture6 = nullptr;
    QPushButton *Command7 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command6 = nullptr;
    // The result face, under the prompt face.
    QGroupBox *Frame1 = nullptr;
    QLabel *Label1 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command1 = nullptr;
    QLineEdit *Text2 = nullptr;   // the folder of "View File", never seen
    QLabel *Picture4 = nullptr;   // the picture of a file without an icon, never seen

    // The proposed path of "Save As..." (the common dialog's file name).
    QString cd1FileName;

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();

private:
    void answer(explorer::ReplaceAnswer a, const QString &saveAsPath = {});
    // Modal, centred on the active window; returns once the window is gone.
    void showModal();

    explorer::ReplaceReply m_reply;
    bool m_answered = false;
};

// Makes Form14 answer the extraction's questions and show its results
// where someone can answer (or always, for tests); elsewhere message boxes
// through UserInteraction stand in.
void InstallReplaceDialog(bool evenWithoutAPerson = false);
