#pragma once
// A tool run with a terminal as its standard input, as when someone starts
// it from a shell: what the test types reaches the tool line by line, and
// the terminal's echo is thrown away so that it never fills up. The tool's
// output and errors stay with the QProcess.
//
//   cvtest::PseudoTerminal t;
//   ASSERT_TRUE(t.isOpen());
//   t.attach(process);            // before process.start(...)
//   process.start(...); t.started();
//   t.type("y\n");

#include <QByteArray>
#include <QProcess>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cvtest {

class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_terminal = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal()
    {
        started();
        if (m_master >= 0)
            ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isOpen() const { return m_master >= 0 && m_terminal >= 0; }
    // The process's standard input becomes the terminal.
    void attach(QProcess &p) const
    {
        const int terminal = m_terminal;
        p.setChildProcessModifier([terminal] { ::dup2(terminal, STDIN_FILENO); });
    }
    // Once the process has started, only it holds the terminal.
    void started()
    {
        if (m_terminal >= 0)
            ::close(m_terminal);
        m_terminal = -1;
    }
    bool type(const char *text) const
    {
        const auto n = ssize_t(std::strlen(text));
        return ::write(m_master, text, size_t(n)) == n;
    }
    // What the terminal has shown of the typing since the last call.
    QByteArray echo() const
    {
        QByteArray shown;
        pollfd pf{m_master, POLLIN, 0};
        char buffer[256];
        ssize_t n = 0;
        while (::poll(&pf, 1, 0) > 0 && (pf.revents & POLLIN) && (n = ::read(m_master, buffer, sizeof buffer)) > 0)
            shown.append(buffer, qsizetype(n));
        return shown;
    }
    void drainEcho() const
    {
        pollfd pf{m_master, POLLIN, 0};
        char echo[256];
        while (::poll(&pf, 1, 0) > 0 && (pf.revents & POLLIN) && ::read(m_master, echo, sizeof echo) > 0) {
        }
    }

private:
    int m_master = -1;
    int m_terminal = -1;
};

} // namespace cvtest
