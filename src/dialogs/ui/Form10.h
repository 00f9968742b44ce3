#pragma once
// Form10: the read-only text viewer. One at a time; showing it again
// replaces its text and caption.
//
//   Form10::Open(rebuiltScript, "Uncompiled PKG Script");
//   Form10::Unload();   // the entry editor's closing

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class Form10 : public QDialog
{
    Q_OBJECT
public:
    // The opener: text, centred on the screen, caption, shown modeless.
    static Form10 &Open(const QString &text, const QString &caption);
    static Form10 *loaded();
    static void Unload();

    QPlainTextEdit *Text1 = nullptr;
    QPushButton *Command1 = nullptr; // Close

private:
    Form10();
};
