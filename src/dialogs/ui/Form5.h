#pragma once
// Form5: the Find and Replace dialog ("Find") over the main window's PKG
// text view. Modeless and translucent; the rules are dialogs::FindReplace.

#include "dialogs/FindReplace.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class Form5 : public QDialog
{
    Q_OBJECT
public:
    static Form5 &instance();
    static Form5 *loaded();

    // Kept for the whole run of the program, whatever the dialog does.
    static inline dialogs::FindState kept;

    QLineEdit *Text4 = nullptr;  // Find What
    QLineEdit *Text5 = nullptr;  // Replace With
    QCheckBox *Check1 = nullptr; // Match Case
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;

    void Command1_Click(); // Find Next
    void Command2_Click(); // Replace
    void Command3_Click(); // Replace All
    void Command4_Click(); // Cancel

private:
    Form5();
    void run(dialogs::FindResult (*command)(const dialogs::FindInput &, int &, dialogs::FindState &));
};

// Edit > "Find..." of the text view: centres the dialog and shows it.
void mnFind_Click();
