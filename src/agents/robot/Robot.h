#pragma once
// Quillon, the signing robot, without its window: what its two timers do.
//
// Timer2 (every 300 ms) reads the command box: "run" switches the
// answering on, "close" ends the robot; both compare exactly, and a word
// stays in the box, so "run" switches the answering on again at every poll.
// Timer1 (every 100 ms while answering) takes the first console window of
// our tool runner, titles it "Quillon", activates it and types "n" and
// Enter into it; with no console left it switches the answering off.
//
//   Robot robot([box] { return box->text(); });
//   QObject::connect(&robot, &Robot::closeRequested, qApp, &QCoreApplication::quit);
//   robot.start();

#include "platform/windowdir/WindowDirectory.h"

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace robot {

class Robot : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 300;    // Timer2
    static constexpr int kAnswerMs = 100;  // Timer1
    static inline const QString kCaption = QStringLiteral("Quillon");
    static inline const QString kKeys = QStringLiteral("n\n");

    explicit Robot(std::function<QString()> commandText, QObject *parent = nullptr);

    void start();
    bool isAnswering() const;

    // One tick of each timer (the timers call these; tests may too).
    void Timer2_Timer();
    void Timer1_Timer();

signals:
    void closeRequested();

private:
    std::function<QString()> m_commandText;
    QTimer *m_timer1;
    QTimer *m_timer2;
};

} // namespace robot
