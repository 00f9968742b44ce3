#pragma once
// The Symbian 9 SIS reader: a SISX file (or a bare controller) in, the
// header lines, rebuilt script lines, file table, one rebuilt PKG script per
// package and the package tree out. Everything is built in memory; no
// setting is read here, the caller passes what the settings say.
//
//   SisxReadInput in;
//   in.explore = true;
//   in.extPath = settings.extpath;
//   const SisxReadResult r = openSisxFile(path, in);
//   if (r.outcome == SisxOutcome::Read) show(r.rebuiltScript);

#include "sis/common/ByteSource.h"
#include "sis/sisx/SisxParser.h"
#include "sis/sisx/SisxTables.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace sisx {

class SisxMainWindowSink;

// The largest controller the readers inflate (or take stored bare).
constexpr quint64 kMaxControllerSize = 64ull * 1024 * 1024;

struct SisxReadInput
{
    QByteArray bytes;            // the whole file, when read from memory
    QString filePath;            // the path the file was opened under
    bool explore = false;        // explore mode (SIS Explorer, Batch Files) or open mode
    QString extPath;             // general\extpath ("" = use outputRoot)
    bool extractAllToOne = false; // general\extractalltoone
    int sourceNameStyle = 0;     // general\RepName
    QStringList sourceExtensions; // general\RepExt entries
    QString outputRoot;          // folder an empty extPath falls back to ("" = the file's folder)
    ParseLimits limits;
    quint64 maxControllerSize = kMaxControllerSize;
    // Inflate every stored file and compare it with its description's hash
    // (a file that does not is damage); otherwise only the lengths are
    // compared. Reads all the data: for the tools that sign or embed it.
    bool checkFileData = false;
    SisxMainWindowSink *mainWindow = nullptr; // open mode only
};

// Invalid: the file could not be opened, or is no regular file (a folder,
// a pipe); nothing was read. Unreadable: the system refused a read of it
// (the one message and damage say so, naming the file); nothing is listed.
enum class SisxOutcome { Read, Damaged, NotSis, Invalid, Unreadable };

struct SisxMessage
{
    enum class Icon { None, Critical, Exclamation, Information };
    QString text;
    Icon icon = Icon::Information;
};

// One node of the embedded-package tree, in the panel's node order: node 0
// is the main package, then the embedded packages from the last numbered
// down to package 1, each after its parent.
struct SisxPackageNode
{
    int package = 0;        // index into tabScripts / packageNames
    int parent = -1;        // node index of the parent, -1 for the root
    QString name;           // the file's base name for the root
    QString uid;
    int depth = 1;          // 1 for the main package
    quint32 dataIndex = 0;  // as stored (relative to the parent)
    int dataUnit = 1;       // 1-based data unit holding the package's files
};

struct SisxReadResult
{
    SisxOutcome outcome = SisxOutcome::NotSis;
    QString damage;              // what was found wrong, for damaged files
    QStringList warnings;        // e.g. a cut data area (also among the messages)
    // The data area is missing, cut or damaged (the controller read whole):
    // files after that point have no data.
    bool dataAreaDamaged = false;
    std::vector<SisxMessage> messages; // to show, in order

    QStringList headerLines;     // SisxHeaderLines
    QStringList scriptLines;     // SisxScriptLines, with the block markers
    SisxFileTable fileTable;     // SisxFileTable
    QStringList tabScripts;      // TabScripts: 0 main, 1.. embedded (innermost first)
    QStringList packageNames;    // PackageNames
    QStringList packageUids;     // PackageUids
    // Each package's own file name in embeddedComponentsFolder, without
    // ".sis" (also the name of its files' folder there): the name made
    // safe, and for a name another package has already taken, "_2", "_3"...
    QStringList packageFileNames;
    QStringList tabCaptions;     // the main package's name, the embedded ones' file names; + ".sis"
    std::vector<SisxPackageNode> packageTree;
    QString exploreText;         // the explore-mode text
    QString rebuiltScript;       // what the reader returns for its mode
    QString embeddedComponentsFolder;
    QString extractionRoot;      // the folder the sources name files below ("/" at the end)
    bool extractAllToOne = false; // the sources name the one-folder layout's files

    bool isBareController = false;
    bool isStubSis = false;
    int sisxPackageCount = 0;
    int packageFileCount = 0;
    int extractableFileCount = 0;
    QString sisInstallFileCountText = QStringLiteral("0");
    int targetPlatform = 0;      // 1 after an open-mode read
    QString openedSisPath;
    QString sisBaseName;
    QString packageBaseName;
};

// Reads the file held in input.bytes.
SisxReadResult readSisx(const SisxReadInput &input);

// Reads the file through a byte source, which the caller owns (and keeps
// for as long as it reads files' data at the offsets of the file table).
// input.bytes is not used. The controller is read and inflated whole; the
// data area is walked by its field headers, and of the files' data only an
// executable's first bytes are read. A source found damaged or changed by
// the end of the read gives Damaged.
SisxReadResult readSisx(const SisxReadInput &input, sis::ByteSource &source);

// Reads the file at path, opened once and closed when the read ends
// (input.filePath defaults to path). A file that cannot be opened, or is
// no regular file, gives Invalid at once.
SisxReadResult openSisxFile(const QString &path, SisxReadInput input);

// The message texts of the reader.
extern const char *const kNotValidSisMessage;  // "This is not the valid SIS file!"
extern const char *const kDamagedMessage;      // "SIS file is corrupted or dammaged!"
extern const char *const kStubMessage;         // "This is a stub sis file which contains no file inside"

} // namespace sisx
