#pragma once
// What a makesis run guards outside the builder: its work folder and the
// size of the PKG file it reads.

#include "session/ZlibBuffer.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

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

private:
    QByteArray m_path;
};

// A PKG file may hold no more than a package file of the session readers.
constexpr qint64 kMaxPkgBytes = session::kInflateCap;

// The bytes of an open PKG file; nullopt when it holds more than
// kMaxPkgBytes, found without reading more than one byte past them.
std::optional<QByteArray> readPkgBytes(QFile &file);

} // namespace makesis
