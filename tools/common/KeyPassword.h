#pragma once
// How a program hands a key password to signsis and makekeys without
// putting it on their command line, where every local user can read it
// (/proc/PID/cmdline): the environment variable CV_KEY_PASSWORD, which only
// the user who started the tool can read. A password given on the command
// line, as people type it, takes precedence.
//
//   const std::optional<QByteArray> given = toolreport::keyPasswordFromEnvironment();

#include <QByteArray>

#include <cstdio>
#include <optional>

namespace toolreport {

inline constexpr char kKeyPasswordVariable[] = "CV_KEY_PASSWORD";

// The variable's value when it is set and not empty; an empty one gives no
// password.
inline std::optional<QByteArray> keyPasswordFromEnvironment()
{
    const QByteArray value = qgetenv(kKeyPasswordVariable);
    return value.isEmpty() ? std::nullopt : std::optional<QByteArray>(value);
}

// The longest key password the tools take (no key reader takes longer).
inline constexpr qsizetype kMaxPasswordBytes = 1024;
// How many lines of standard input are tried as a key password.
inline constexpr int kPasswordTries = 3;

// A line of standard input without its line end (LF or CR LF); nullopt at
// the end of input. At most kMaxPasswordBytes and a CR LF are read: a
// longer line (or a stream without line ends, such as /dev/zero) gives more
// than kMaxPasswordBytes and the rest is left unread, for the caller to
// refuse.
inline std::optional<QByteArray> readInputLine()
{
    QByteArray line;
    int c = EOF;
    bool any = false;
    while (line.size() <= kMaxPasswordBytes + 1 && (c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.append(char(c));
    }
    if (!any)
        return std::nullopt;
    if (c == '\n' && line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace toolreport
