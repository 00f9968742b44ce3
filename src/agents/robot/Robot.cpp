#include "agents/robot/Robot.h"

#include "platform/toolrun/ToolBatchRun.h"

#include <QCoreApplication>
#include <QTimer>

namespace robot {

namespace {

// Retitling a console must not hold the robot up for long when its owner
// is busy.
constexpr int kSetTextTimeoutMs = 500;

} // namespace

Robot::Robot(std::function<QString()> commandText, QObject *parent)
    : QObject(parent), m_commandText(std::move(commandText)), m_timer1(new QTimer(this)), m_timer2(new QTimer(this))
{
    m_timer1->setInterval(kAnswerMs);
    m_timer2->setInterval(kPollMs);
    connect(m_timer1, &QTimer::timeout, this, &Robot::Timer1_Timer);
    connect(m_timer2, &QTimer::timeout, this, &Robot::Timer2_Timer);
}

void Robot::start()
{
    m_timer2->start();
}

bool Robot::isAnswering() const
{
    return m_timer1->isActive();
}

void Robot::Timer2_Timer()
{
    QCoreApplication::processEvents();
    const QString text = m_commandText();
    if (text == QLatin1String("run")) {
        if (!m_timer1->isActive())
            m_timer1->start();
    } else if (text == QLatin1String("close")) {
        m_timer1->stop();
        m_timer2->stop();
        emit closeRequested();
    }
}

void Robot::Timer1_Timer()
{
    // Only the consoles of our own tool runner are published here, so the
    // robot never types into a console that some other program opened.
    windowdir::WindowDirectory *directory = windowdir::WindowDirectory::instance();
    const windowdir::WindowHandle console = directory->findWindow(toolrun::consoleClassName(), QString());
    if (console.isNull()) {
        m_timer1->stop();
        return;
    }
    QCoreApplication::processEvents();
    directory->sendSetText(console, kCaption, kSetTextTimeoutMs);
    directory->postActivate(console, QString());
    directory->postKeystrokes(console, kKeys);
}

} // namespace robot
