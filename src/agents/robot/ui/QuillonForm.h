#pragma once
// Quillon's only window, Form1: hidden for the robot's whole life, it
// carries the command box (frame "Command" holding Text3) through which
// Corvane says "run" and "close".

#include <QWidget>

class QGroupBox;
class QLineEdit;

namespace robot {

class QuillonForm : public QWidget
{
    Q_OBJECT
public:
    explicit QuillonForm(QWidget *parent = nullptr);

    QGroupBox *Frame1;
    QLineEdit *Text3;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace robot
