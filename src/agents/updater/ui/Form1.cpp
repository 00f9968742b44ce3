// Trovik's window "Corvane Download Agent" (Form1).
#include "agents/updater/ui/Form1.h"

#include "agents/updater/UpdateAgent.h"
#include "platform/ui/OnScreenWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Picture1: an archive box with an arrow coming down into it.
QPixmap drawPicture()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2b, 0x4a, 0x7a), 2));
    p.setBrush(QColor(0xe8, 0xc3, 0x6a));
    p.drawRoundedRect(QRectF(8, 34, 48, 24), 3, 3);
    p.drawLine(QPointF(8, 44), QPointF(56, 44));
    QPainterPath arrow;
    // The tip at y 36 lies below the box's top edge at 34, and the arrow is painted after the box,
    // so it covers that edge and seems to enter it.
    arrow.moveTo(26, 4);
    arrow.lineTo(38, 4);
    arrow.lineTo(38, 20);
    arrow.lineTo(46, 20);
    arrow.lineTo(32, 36);
    arrow.lineTo(18, 20);
    arrow.lineTo(26, 20);
    arrow.closeSubpath();
    p.setBrush(QColor(0x3a, 0x8d, 0x4f));
    p.drawPath(arrow);
    return pixmap;
}

} // namespace

Form1::Form1(updater::UpdateAgent &agent, QWidget *parent)
    : QDialog(parent), m_agent(agent)
{
    setWindowTitle(updater::kTitle);
    // A fixed dialog border: no minimise, maximise or resizing, no icon.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    // With no icon set, a window takes the application's, so a transparent one is set instead.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));
    // At 15 twips to a pixel, 5520 / 15 = 368 and 3375 / 15 = 225.
    setFixedSize(368, 225); // 5520 by 3375 twips

    Label5 = new QLabel(QStringLiteral("Corvane is already downloaded ."), this);
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    Label2 = new QLabel(agent.label2Text(), this);
    Label1 = new QLabel(QStringLiteral("File type: Zip file"), this);
    Label3 = new QLabel(agent.label3Text(), this);
    Label4 = new QLabel(QStringLiteral("Corvane update service by VelmoraTech"), this);
    Label4->setAlignment(Qt::AlignHCenter);
    Label4->setEnabled(false);
    Picture1 = new QLabel(this);
    Picture1->setPixmap(drawPicture());
    Picture1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *Command1 = new QPushButton(QStringLiteral("Save"), this);
    auto *Command3 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { m_agent.Command1_Click(); });
    connect(Command3, &QPushButton::clicked, this, &QDialog::close);

    auto *texts = new QVBoxLayout;
    texts->addWidget(Label5);
    texts->addSpacing(8);
    texts->addWidget(Label2);
    texts->addWidget(Label1);
    texts->addWidget(Label3);
    texts->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(Picture1);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(Label4);
    layout->addLayout(buttons);

    // The program entry never shows the window itself. It builds the window before it starts the
    // agent's timers, so this connection stands before a timer can ask for the window.
    connect(&agent, &updater::UpdateAgent::showWindow, this, &Form1::present);
}

// Reads both texts again, since the constructor filled the labels before the agent's timers were
// started.
void Form1::present()
{
    Label2->setText(m_agent.label2Text());
    Label3->setText(m_agent.label3Text());
    centreOnAvailableScreen(this);
    show();
}

// Accepting only hides the window, which the program entry owns on its stack. Quitting on the last
// closed window is switched off there, so the program ends through the agent's ended signal, not
// through this close.
void Form1::closeEvent(QCloseEvent *event)
{
    m_agent.Unload();
    event->accept();
}

// QDialog's own reject() hides the dialog without a close event, so Unload() would be skipped.
// closeEvent() in turn does not call the base version, which would call reject() again.
void Form1::reject()
{
    // Escape closes the window the way its title-bar button does.
    close();
}
