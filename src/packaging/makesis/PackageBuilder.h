#pragma once
// makesis's work without its console: a PKG text compiled by the session
// compiler (every filter on) and turned into a SIS file of either format,
// with the readers' own tables read backwards, so that reading the file
// gives back the statements that built it.
//
//   makesis::BuildInput in;
//   in.text = session::decodePkgText(bytes);
//   in.pkgFolder = "/home/me/app";
//   in.targetPlatform = 1;                       // Symbian 9
//   makesis::BuildOutput out = makesis::buildPackage(in);
//   if (out.errors.empty()) write(out.sis);

#include "pkg/parsers/ScriptLines.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace cv::compiler {
struct BuildNode;
enum class EntryKind;
}
namespace cv::parsers {
class PositionSet;
}

namespace makesis {

struct BuildError
{
    int line = 0; // 1-based physical line where the statement begins; 0: none
    QString message;
};

struct BuildInput
{
    QString text;           // the decoded PKG text
    QString pkgFolder;      // relative sources are found here
    int targetPlatform = 0; // 0 older format (release 6), 1 Symbian 9
    bool stub = false;      // -s: Symbian 9 controller only, older format a stub
    // Reads a source file; the default reads the disk. nullopt: unreadable.
    std::function<std::optional<QByteArray>(const QString &path)> readFile;
    // The size of a source file, asked before it is read; the default asks
    // the disk (with readFile given: the size of what it reads).
    std::function<std::optional<qint64>(const QString &path)> fileSize;
    // Called as each file's data is packed (n of m).
    std::function<void(int n, int m)> progress;
    // Called with each source read from the disk once it is open and found
    // as listed, before its bytes are read (a test changes the file here).
    std::function<void(const QString &path)> whileReading;
    // How many files are packed (deflated, hashed) at once; 0: one a core
    // of the machine. The package is the same whatever the number.
    int packThreads = 0;
    // The build time a Symbian 9 package carries; unset: the clock. Two
    // builds of one script at one time give one file.
    std::optional<QDateTime> builtAt;
};

// What an older-format signature line asks for (Symbian 9 files are signed
// by signsis instead).
struct SignatureRequest
{
    int line = 0;
    QString keyPath;         // resolved like a source
    QString certificatePath;
    QString password;        // KEY= of the line, may be empty
};

// How many errors a build keeps (the first by line); the others are
// counted only.
constexpr std::size_t kMaxKeptErrors = 1000;

struct BuildOutput
{
    std::vector<BuildError> errors;   // in line order, the first kMaxKeptErrors; the SIS is empty then
    std::size_t errorCount = 0;       // every error found, kept or not
    QByteArray sis;                   // the file (older format: ready for its
                                      // signature block when `signature` is set)
    std::optional<SignatureRequest> signature;
    // Every signature line of the script, whether or not this build signs
    // with it: its key and certificate are files of the package as well.
    std::vector<SignatureRequest> signatureLines;
    int fileCount = 0;                // files whose data was packed
    QStringList sources;              // every source file the build read, resolved
};

BuildOutput buildPackage(const BuildInput &in);

// Every file the script names for its build, resolved as the build
// resolves it: each source of a file line (a removed file has none), each
// embedded package, the logo, and the key and certificate of each
// signature line. Found from the statements alone: nothing is read, and
// a fault elsewhere in the script hides none of them.
QStringList namedInputs(const BuildInput &in);

// The physical lines of a text, read as the compile reads them.
using ScriptLines = cv::parsers::ScriptLines;

// What a script asks of a SIS file, one line per item in a fixed form: the
// UID, the languages, each option's names, each dependency, and each file
// and embedded package with its target, kind and options under the chain
// of conditions it stands in (a language-dependent file gives one line per
// language). Comparing the items of a script with those of the script a
// reader rebuilds from the built file shows what the file lost; the lines
// are sorted, since a Symbian 9 block keeps its files before its blocks.
QStringList packageItems(const QString &text, int targetPlatform);

// The physical lines of a text (CR LF, LF or CR end a line).
QStringList normalizeLines(const QString &text);

// Why makesis refuses a statement of the compiled tree on its own, as it
// says it in a build: a condition that does not parse, a file statement
// with an option no makesis knows; "" when it takes it as written (files
// and other packages it names are not looked at).
QString statementRefusal(cv::compiler::EntryKind kind, const QString &statement, int targetPlatform);

// A source path of the script resolved against the PKG file's folder ("\"
// and "/" both separate folders).
QString resolveSource(const QString &pkgFolder, const QString &source);

} // namespace makesis
