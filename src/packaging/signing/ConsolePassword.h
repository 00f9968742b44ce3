#pragma once
// makekeys asks for a new key's password in its console window when it is
// given none ("Do you want to use a password (y/n)? ", then "Enter
// password: " twice). What the user typed at that question is the new
// key's password, and the signing that follows must open the key with it.
// This follows the console's conversation and keeps that answer.
//
//   ConsolePassword watch;
//   watch.toolWrote("Do you want to use a password (y/n)? "); watch.userAnswered("y");
//   watch.toolWrote("Enter password: ");                      watch.userAnswered("pw");
//   watch.password();   // "pw"

#include <QString>

#include <optional>

namespace build::signing {

class ConsolePassword
{
public:
    // What the tool wrote, as it comes.
    void toolWrote(const QString &text);
    // A line the user typed and ended with Enter (without the line end).
    void userAnswered(const QString &line);
    // The last answer to a password question; none when none was asked.
    std::optional<QString> password() const { return m_password; }
    // The tool waits at a question: it wrote a line it did not end (its
    // prompt), and nobody has answered it since.
    bool asking() const { return !m_lastLine.trimmed().isEmpty(); }

private:
    QString m_lastLine;   // the tool's output since its last line end
    std::optional<QString> m_password;
};

} // namespace build::signing
