#pragma once
// How a program hands a key password to signsis and makekeys without
// putting it on their command line, where every local user can read it
// (/proc/PID/cmdline): the environment variable CV_KEY_PASSWORD, which only
// the user who started the tool can read. A password given on the command
// line, as people type it, takes precedence.
//
//   const std::optional<QByteArray> given = toolreport::keyPasswordFromEnvironment();

#include <QByteArray>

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

} // namespace toolreport
