#pragma once
// Text typed into the main window's PKG view as a user types it, and the
// texts of the message boxes a scripted interaction was asked.

#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>

namespace cvtest {

// `line` typed on a new last line of the PKG view.
inline void typeLastLine(Form1 &m, const QString &line)
{
    m.Text1->setFocus();
    QTest::keyClick(m.Text1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(m.Text1, Qt::Key_Return);
    QTest::keyClicks(m.Text1, line);
}

inline QStringList messageTexts(const ScriptedInteraction &ui)
{
    QStringList texts;
    for (const MessageRequest &r : ui.messages)
        texts << r.text;
    return texts;
}

} // namespace cvtest
