#pragma once
// The desktop's default applications, as xdg-mime reports them.
//
//   if (const auto exec = desktop::defaultApplicationExec("text/plain"))
//       args = desktop::parseExecLine(*exec, path);

#include <QString>

#include <optional>

namespace desktop {

// The desktop entry id of the type's default application ("" when none):
// `xdg-mime query default TYPE`, run through the program launcher with a
// time limit.
QString defaultApplication(const QString &mimeType);

// The raw Exec value of that application's desktop entry; nullopt when there
// is no default, no entry file or no Exec line.
std::optional<QString> defaultApplicationExec(const QString &mimeType);

} // namespace desktop
