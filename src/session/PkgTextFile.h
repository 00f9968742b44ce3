#pragma once
// Reading a PKG script stored as a text file: byte-order marks (UTF-16 in
// either order, UTF-8), Windows-1252 without a mark, the size limit, the
// platform marker comments, and the session the text compiles into.

#include "session/SessionState.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace session {

// At most this many characters (2^20 + 1) are accepted.
constexpr int kMaxPkgTextCharacters = 1048577;

// The text of a PKG file's bytes by its byte-order mark; the mark itself is
// never part of the text.
QString decodePkgText(const QByteArray &bytes);

// The bytes every writer of PKG text (work copies for makesis included)
// stores: Windows-1252 without a mark when every character fits, else
// UTF-8 with its byte-order mark, so that no character is lost and
// decodePkgText gives the text back.
QByteArray encodePkgText(const QString &text);

// 0 for the ";Pre-Symbian OS 9.x" marker, 1 for ";Symbian OS 9.x" (in any
// letter case, blanks, TABs and CR LF pairs anywhere in it; the older
// marker wins), nullopt when the text holds neither.
std::optional<int> platformMarker(const QString &text);

QString fileTooLargeMessage(const QString &path);
QString unreadableFileMessage(const QString &path);
// The same with the reason of a read that failed part way.
QString unreadableFileMessage(const QString &path, const QString &why);

// Asks which platform a text without a marker is for. A question cancelled
// while the main window is shown answers the current platform (the open goes
// on unchanged); nullopt stops the open (cancelled at start-up, where the
// program ends).
using PlatformQuestion = std::function<std::optional<int>(int currentPlatform)>;

struct PkgTextReadResult {
    enum class Status {
        Ok,
        NotRead,     // no file (nothing to say), or it could not be read (message set)
        TooLarge,    // message set
        Cancelled,   // the platform question stopped the open
        NotCompiled, // the compile did not run to its end
    };
    Status status = Status::NotRead;
    QString message;
    SessionState candidate;
    cv::compiler::CompileResult compile;
    bool platformFromMarker = false;
};

// Reads the file into a candidate built from `base`: TargetPlatform from the
// marker or the question, the text compiled with one blank at each end,
// SessionFilePath the path, OutputSisPath the file's name without its
// extension, the tab caption its name with it. Never creates a file.
PkgTextReadResult readPkgTextFile(const QString &path, const SessionState &base, const SessionEnvironment &env,
                                  const PlatformQuestion &askPlatform);

// What an open says about the statements of the file at `path` the session
// cannot hold (the compile's refusedLines and refusedLineCount), so that
// none of them vanishes unseen at the next save.
QString refusedAtOpenMessage(const QString &path, const cv::compiler::CompileResult &compile);

} // namespace session
