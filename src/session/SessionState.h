#pragma once
// The live session as the session files see it: the compiled tree and
// script, the parsed package state, the project properties and the values
// that name and track the session. The main window owns one; the readers
// build a candidate copy and the caller swaps it in only on success.

#include "pkg/compiler/EntryTree.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/PackageState.h"
#include "platform/files/FileStamp.h"
#include "session/FileOnDisk.h"
#include "session/PackageXml.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace session {

// A slot file as this session last left it: the digest of what follows
// its tag (the slot number, the only part a move to another slot changes)
// and the file's stamp, so that a move can tell the file is still the one
// written without reading it.
struct UndoSlotFile {
    QByteArray bodyDigest; // SHA-256 of the bytes after the tag
    fileid::Stamp stamp;
};

// The snapshot files of one session's undo history (UndoSnapshots.h): a
// name of their own, so no other session's files are ever taken for this
// one's, and per slot what this session last wrote there, or why that
// write failed. A slot with no record is never loaded. Emptied whenever
// another session takes the place of this one; the files of ended
// histories go when the next history starts.
struct UndoHistory {
    QString name;                      // "" until the first snapshot
    QHash<int, UndoSlotFile> written;  // slot -> the file as written
    QHash<int, QString> failed;        // slot -> "Cannot write PATH: REASON"
};

struct SessionState {
    // The compiled session.
    cv::compiler::EntryTree tree;
    QString SessionScript;
    cv::parsers::PackageState state;
    cv::compiler::HeldStatements held;
    int TargetPlatform = 0;
    int SelectedNodeIndex = 0;
    int ScriptLengthBaseline = 0;
    // The report of the compile that made the tree ("Compiled n bytes in t
    // Seconds"), which status panel 5 shows.
    QString CompileReport;

    // Values the header editor keeps beside the parsed state.
    int SignatureAlgorithm = 0;
    bool IsStubSis = false;

    // Project properties.
    QString ProjectName;
    QString ProjectDescription;
    QString ProjectOwner;
    QString TargetSisFile;
    QString LastBuilt;

    // The version of the program that wrote the session file last read or written.
    int FileSoftMajor = 0;
    int FileSoftMinor = 0;
    int FileSoftBuild = 0;
    QString PlatformCaption;

    // Naming and tracking.
    QString SessionFilePath;      // "" = no session
    bool IsSessionSaved = true;
    // The session's file as last read or written here, and the outside
    // version of it the user was last asked about (FileOnDisk.h).
    FileOnDisk SessionFileOnDisk;
    FileOnDisk SessionFileSeenOutside;
    QString OutputSisPath;
    // The target this session's last build wrote, when that build succeeded
    // or was stopped; "" otherwise. Building to it again replaces it
    // without asking; no other file is replaced unasked.
    QString BuiltTargetPath;
    QString OpenedSisPath;
    QString SessionTabCaption;    // caption of tab 0 of the package tabs
    bool IsEditMode = true;
    int ExtractableFileCount = 0;
    int PackageFileCount = 0;
    QString LoadedFileText;

    // Undo position.
    int UndoIndex = 0;
    int UndoTop = 0;
    QString LastUndoOperation;
    UndoHistory UndoFiles;
};

// What the readers need from the program around them.
struct SessionEnvironment {
    cv::compiler::ScriptCompiler *compiler = nullptr; // required for .csd and PKG text
    // When set, compiles run through it instead of `compiler` directly (the
    // main window runs them on a worker it can cancel).
    std::function<cv::compiler::CompileResult(const cv::compiler::CompileInput &)> compileHook;
    cv::compiler::SessionFilters filters;
    cv::compiler::EntryColours colours;
    QString toolFolder;      // ends in "/"
    QString programVersion;
    int undoLimit = 50;
};

// Compiles `script` into `s` (tree, normalized script, parsed state, held
// statements, selection and baseline). False, with `s` unchanged, when the
// compile did not run to its end; *result (when given) gets the compile's
// own report (status text, error texts) for the caller to show.
bool compileInto(SessionState &s, const QString &script, const SessionEnvironment &env,
                 cv::compiler::CompileResult *result = nullptr);

// The Info values of a package file taken from a session, and put back.
PackageInfoValues infoValuesOf(const SessionState &s);
void applyInfoValues(const PackageInfoValues &v, SessionState *s);

// The PKG items of the tree, one per node, IDs from the node kinds.
QList<CpfEntry> entriesOf(const cv::compiler::EntryTree &tree);

// Ends an open from a file: on success the reader's candidate becomes the
// live session; on failure its message (when there is one) is shown as an
// error and the live session stays as it was.
bool adoptCandidate(SessionState &live, bool ok, const QString &message, SessionState &candidate);

// "Series60 1st and 2nd Edition" or "Series60 3rd Edition".
QString platformCaptionFor(int targetPlatform);

} // namespace session
