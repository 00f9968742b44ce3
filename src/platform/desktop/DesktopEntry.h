#pragma once
// Desktop entries (the freedesktop.org ".desktop" files): composing and
// parsing their Exec lines, reading a key of the [Desktop Entry] group and
// finding an entry by its id in the XDG data folders.
//
// An Exec line has two escape levels: the value level of the file
// ("\\s", "\\n", "\\t", "\\r", "\\\\") and, inside it, the argument level
// (an argument with reserved characters is double-quoted, where "\"", "`",
// "$" and "\\" are backslash-escaped; a literal "%" is "%%").
//
//   const QString exec = desktop::execLine({"/opt/my tools/Corvane"}, "%f");
//   // "\"/opt/my tools/Corvane\" %f" as written to the file
//   desktop::parseExecLine(exec, "/tmp/a b.sis");
//   // {"/opt/my tools/Corvane", "/tmp/a b.sis"}

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace desktop {

// The Exec value, as written to the file, that runs the arguments as they
// are (each one double-quoted), followed by the field code ("%f"; "" for
// none).
QString execLine(const QStringList &arguments, const QString &fieldCode = QString());

// The arguments of an Exec value as found in the file: both escape levels
// undone, "%f", "%F", "%u" and "%U" replaced by `path` (dropped when it is
// empty), "%%" a literal "%", every other field code dropped. A backslash
// before any other character is kept inside quotes and dropped outside them.
// nullopt when a quote is left open or the line holds no program.
std::optional<QStringList> parseExecLine(const QString &value, const QString &path = QString());

// The raw value of a key in the [Desktop Entry] group (its escapes kept);
// nullopt when the group or the key is missing.
std::optional<QString> desktopEntryValue(const QByteArray &fileText, const QString &key);

// The file of a desktop entry id ("corvane-sis_ext.desktop") in
// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS; an id's "-"
// may stand for a sub-folder. "" when there is none.
QString findDesktopEntry(const QString &id);

// Replaces the file whole (a uniquely named temporary renamed over it),
// and only when its content or mode differs; creates the folders on the
// way. `changed` tells whether it wrote. False when it could not.
bool writeFileIfChanged(const QString &path, const QByteArray &content, bool executable = false,
                        bool *changed = nullptr);

// The XDG data folders, the user's first.
QString dataHome();
QStringList dataFolders();

} // namespace desktop
