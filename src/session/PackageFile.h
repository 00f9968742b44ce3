#pragma once
// Writing and reading whole package files (.cpf) and undo snapshots.
//
// Reading never touches the live session: it returns a candidate built from
// a base state, and the caller makes it the session only when it is valid.

#include "pkg/compiler/NodeColours.h"
#include "session/SessionState.h"
#include "session/ZlibBuffer.h"

#include <QByteArray>
#include <QString>

namespace session {

// Texts of the package-file messages.
QString invalidPackageMessage(const QString &path);
QString corruptStreamMessage(qint64 fileLength);
// A body that is not well-formed XML: the reader's own description follows.
QString parserErrorMessage(const QString &description);
QString undoCrashedMessage();

// Builds the whole file: header and compressed XML. Sets the writer version
// in `s` (FileSoftMajor and FileSoftMinor from the program version,
// FileSoftBuild 0), as every write does. False with *error set when the
// body is larger than the readers accept or zlib fails.
// `maxBody` is the readers' cap; only tests pass a smaller one.
bool buildPackageFile(SessionState &s, const QByteArray &tag, const QString &programVersion,
                      QByteArray *file, QString *error, qint64 maxBody = kInflateCap);

// Builds a package file with `tag` and writes it at `path` through a save
// file. Shows its own failure message and returns false then.
bool writePackageFile(SessionState &s, const QByteArray &tag, const QString &programVersion, const QString &path);

// Saves the session as a package file at `path`, replacing an earlier file
// only once the new one is complete (a failed write leaves it intact).
// Shows its own failure message and returns false then. Leaves
// IsSessionSaved alone: the Save commands set it.
bool SaveXML(SessionState &s, const QString &path, const QString &programVersion);

enum class PackageReadMode { Package, Undo };

struct PackageReadResult {
    bool ok = false;
    // The message for the user on failure; "" for a silent end (an undo
    // slot that does not exist).
    QString message;
    SessionState candidate;
};

// Reads the bytes of a package file (Package mode, `path` naming it) or of
// an undo snapshot (Undo mode) into a candidate built from `base`.
// Package mode: the undo position, KeyPassword and the project properties
// start empty; SessionFilePath and SessionTabCaption name the file.
// Undo mode: UndoIndex becomes the slot number in the tag; the path, the
// caption and the rest of the undo position stay as in `base`.
PackageReadResult readPackageBytes(const QByteArray &bytes, const QString &path, PackageReadMode mode,
                                   const SessionState &base, const cv::compiler::EntryColours &colours);

// The same from a file on disk.
PackageReadResult readPackageFile(const QString &path, const SessionState &base, const cv::compiler::EntryColours &colours);

// Loads a package file into the live session: on success the session
// becomes the file's, on failure the message is shown and nothing changes.
bool OpenXML(SessionState &live, const QString &path, const cv::compiler::EntryColours &colours);

} // namespace session
