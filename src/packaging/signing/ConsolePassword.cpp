#include "packaging/signing/ConsolePassword.h"

namespace build::signing {

namespace {

// makekeys' question for a password (asked twice, the answers compared).
const QString kPasswordQuestion = QStringLiteral("Enter password:");
// A question is one line; anything longer is not one of makekeys'.
constexpr qsizetype kLineLimit = 4096;

} // namespace

void ConsolePassword::toolWrote(const QString &text)
{
    const qsizetype end = text.lastIndexOf(QLatin1Char('\n'));
    if (end >= 0)
        m_lastLine = text.mid(end + 1);
    else
        m_lastLine += text;
    if (m_lastLine.size() > kLineLimit)
        m_lastLine = m_lastLine.right(kLineLimit);
}

void ConsolePassword::userAnswered(const QString &line)
{
    if (m_lastLine.trimmed() == kPasswordQuestion)
        m_password = line;
    // The answer ends the question: what the tool writes next is new.
    m_lastLine.clear();
}

} // namespace build::signing
