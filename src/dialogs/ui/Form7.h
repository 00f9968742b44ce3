#pragma once
// Form7: the Project Properties dialog. Shows the open session's project
// properties; OK writes the four texts into the live session and marks it
// changed, Close keeps nothing.
//
//   Form7::Open();   // the Project Properties command

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class Form7 : public QDialog
{
    Q_OBJECT
public:
    // Created and filled on first use; while open only centred and shown.
    static Form7 &Open();
    static Form7 *loaded();

    static constexpr int kDescriptionLimit = 4000;

    QLineEdit *Text1 = nullptr;      // Project Name
    QPlainTextEdit *Text2 = nullptr; // Description
    QLineEdit *Text3 = nullptr;      // Owner
    QLineEdit *Text4 = nullptr;      // Target SIS File
    QLabel *Label9 = nullptr;        // UID
    QLabel *Label6 = nullptr;        // Last Built
    QLabel *Label8 = nullptr;        // Generator
    QLabel *Label10 = nullptr;       // Product Platform
    QPushButton *Command3 = nullptr; // OK
    QPushButton *Command1 = nullptr; // Close

    void Command3_Click();

private:
    Form7();
    void Form_Load();
};
