#pragma once
// Pictomill's Setup dialog (Form2): the thumbnail box size.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace pictomill {

class Form2 : public QDialog {
    Q_OBJECT
public:
    explicit Form2(QWidget *parent = nullptr);

    QLineEdit *Text1 = nullptr; // width
    QLineEdit *Text2 = nullptr; // height
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;

    // Fills the boxes from thumb\width and thumb\height ("50" when missing).
    void loadSettings();
    // OK: saves both values when both are valid and closes; true when saved.
    bool Command1_Click();
};

// Keeps the focus in a line edit while its text is refused.
void keepFocusWhileInvalid(QLineEdit *box, bool (*valid)(const QString &));

} // namespace pictomill
