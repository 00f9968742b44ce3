#pragma once
// Form12: the row input dialog ("Input"). Edits the rows handed over by its
// opener one at a time; "< Back" and "Next >" store the row and step,
// wrapping at both ends. Modal.
//
//   Module1::InputDialogMode = 5;
//   QString unused;
//   Module1::ShowInputDialog(unused, in);   // returns when it is closed

#include "dialogs/InputRows.h"

#include <QDialog>
#include <QPointer>

class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;

class Form12 : public QDialog
{
    Q_OBJECT
public:
    // The dialog, created (hidden, its load run) on first use.
    static Form12 &instance();
    static Form12 *loaded();

    QLineEdit *Text1 = nullptr;
    QFrame *Frame1 = nullptr;
    QGroupBox *FrameKey = nullptr;
    QGroupBox *FrameValue = nullptr;
    QLineEdit *Text2 = nullptr;
    QLineEdit *Text3 = nullptr;
    QPushButton *Command2 = nullptr; // Cancel
    QPushButton *Command3 = nullptr; // < Back
    QPushButton *Command4 = nullptr; // Next >

    int CurrentRow = 1;
    int CurrentOption = 1;

    // The opening set-up: what the dialog edits, the first row's text.
    void setUp(const dialogs::RowInput &input, const QString &text);

    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void SaveIndex();
    void ReadIndex();

    // Called before the dialog shows modal (tests drive it from here).
    static inline std::function<void(Form12 &)> onShown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Form12();
    void Form_Activate();
    void filterKeyValue(QLineEdit *box);
    dialogs::RowList *list() const { return m_input.list; }
    dialogs::RowInput m_input;
};

namespace Module1 {
// Fills the boxes (mode 5: key and value from the selected row of
// input.list; otherwise Text1 = text) and shows Form12 modal.
void ShowInputDialog(QString &text, const dialogs::RowInput &input);
} // namespace Module1
