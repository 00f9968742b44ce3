#pragma once
// Trovik's window, "Corvane Download Agent": hidden until an archive has
// been downloaded, then it shows the archive's size and version with Save
// and Close. Everything it does is the agent's.

#include <QDialog>

class QLabel;

namespace updater {
class UpdateAgent;
}

class Form1 : public QDialog
{
    Q_OBJECT
public:
    explicit Form1(updater::UpdateAgent &agent, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Picture1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void present();

    updater::UpdateAgent &m_agent;
};
