#pragma once
// Form1.ExportPKG: the session made from an opened SIS file. The read's
// rebuilt script (for an old-format package preceded by a block of comment
// lines with its header values, general\exportinfo) is compiled into the
// open's candidate, which also takes the package's platform, stub flag,
// counts and path and starts with an empty undo history and empty project
// properties. Nothing here touches the live session: the open adopts the
// candidate, or drops it.
//
//   explorer::PackageTabs tabs;
//   if (explorer::ExportPKG(read, {exportInfoSetting, true}, env, candidate, &tabs))
//       ... adopt candidate; the main window takes tabs ...

#include "explorer/OpenSis.h"
#include "session/SessionState.h"

#include <QString>
#include <QStringList>

namespace explorer {

// The information block in front of an old-format package's script: one
// comment line per header value, each ending in CR LF (an empty line after
// the checksum, the CRC and the build number). Sizes use "." as the decimal
// point; a release 3 to 5 package records no install space and gets no
// size lines.
QString ExportInfoBlock(const sis::legacy::LegacyHeader &header, bool isStubSis, const QString &programVersion);

// A size text as the block writes it: "1023 bytes", "1.0 Kbytes", "1.5 Kbytes";
// a text that is no number stays as it is, in the bytes form.
QString exportSizeText(const QString &bytesText);

struct ExportInput {
    QString exportInfo = QStringLiteral("True"); // general\exportinfo as read
    bool importMode = true; // the main window's mode: the read filled its package tabs
};

// What the main window's package tabs hold after the open: tab 0 the
// session's own compiled script, tabs 1.. the embedded packages of a
// Symbian 9 file read in the main window's mode.
struct PackageTabs {
    QStringList TabScripts{QString()};
    QStringList PackageNames;
    int SisxPackageCount = 0;
};

// ---- the extraction folder the sources name ----

// The folder below which the script read from a package names the
// package's files: the extraction folder it was read under, "bin/", the
// package's base name made safe, "/".
QString packageSourceFolder(const QString &extractionFolder, const QString &sisBaseName);
QString packageSourceFolder(const OpenSisResult &read);

// The script with every source that named a file below the folder `from`
// naming the same file below `to` (both as packageSourceFolder gives them).
QString movedSources(const QString &script, const QString &from, const QString &to);

// A Symbian 9 read made to name its files below the extraction folder
// root, as a read under root would have named them: its scripts, its file
// table's sources and its embedded packages' folder.
void moveSisxRead(OpenSisResult &read, const QString &root);

// Fills the candidate from the read. False, with the candidate unchanged,
// when the read gave no script (not a SIS file, damaged before any row) or
// the compile did not run to its end.
bool ExportPKG(const OpenSisResult &read, const ExportInput &input, const session::SessionEnvironment &env,
               session::SessionState &candidate, PackageTabs *tabs = nullptr);

} // namespace explorer
