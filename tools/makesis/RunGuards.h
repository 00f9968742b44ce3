#pragma once
// What a makesis run guards outside the builder: its work folder and the
// size of the PKG file it reads.

#include "session/ZlibBuffer.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace makesis {

// The folder each run makes in the temp folder ($TMPDIR, else /tmp),
// named "MKS<pid>-" and six random characters so that the build's clean-up
// of makesis work folders still knows it. mkdtemp makes it new and private
// (mode 0700), so nothing planted beforehand under a name of that form,
// folder or symbolic link, is ever used. A normal exit removes the folder
// only while it is still the empty folder the run made; a killed run
// leaves it for the caller to clean, or for the next run, which removes our
// own empty ones whose run no longer lives.
class WorkFolder
{
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    // Empty when no folder could be made.
    QByteArray path() const { return m_path; }
    // Why the folder could not be made, or the temp folder could not be
    // listed for those of ended runs: "" when it is made.
    const QString &failure() const { return m_failure; }

    // Removes the folder now (a run that succeeds does, before it says
    // so): "" when it is gone, else the failure with the system's reason,
    // once a few tries have left it there. What else stands there stays,
    // as in the destructor.
    [[nodiscard]] QString remove();

private:
    static constexpr int kRemoveAttempts = 3;
    QByteArray m_path;
    QString m_failure;
};

// A PKG file may hold no more than a package file of the session readers.
constexpr qint64 kMaxPkgBytes = session::kInflateCap;

// The PKG file's bytes, or why they could not be had: the system's reason
// for an open, a look or a read that failed (never taken for the end of the
// file), "not a regular file", or the file larger than kMaxPkgBytes (known
// from its size before anything is read; tooLarge is then set).
struct PkgRead
{
    std::optional<QByteArray> bytes;
    QString why;
    bool tooLarge = false;
};
PkgRead readPkgFile(const QString &path);

} // namespace makesis
