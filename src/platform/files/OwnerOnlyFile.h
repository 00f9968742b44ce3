#pragma once
// A file only its owner may read (a private key, or a work copy of one),
// written whole or not at all: the bytes go to a temporary file beside the
// target, made with mode 0600 from its creation on, which is then renamed
// over the target. The temporary file never outlives a failure.
//
//   fileid::OwnerOnlyFile key(path);
//   if (!key.open() || !key.write(pem) || !key.commit()) fail(key.errorString());
//   fileid::copyOwnerOnly(userKey, workKey);

#include "platform/files/FileWriter.h"

#include <QByteArray>
#include <QString>

namespace fileid {

class OwnerOnlyFile
{
public:
    // A target that is a symbolic link is written where the link leads.
    explicit OwnerOnlyFile(const QString &target);
    OwnerOnlyFile(const OwnerOnlyFile &) = delete;
    OwnerOnlyFile &operator=(const OwnerOnlyFile &) = delete;

    [[nodiscard]] bool open();
    [[nodiscard]] bool write(const QByteArray &bytes);
    // Puts the written bytes in place of the target; false leaves the
    // target as it was.
    [[nodiscard]] bool commit();
    // Flushes and syncs without the rename (a set of files all or none).
    [[nodiscard]] bool finish();
    QString errorString() const { return m_out.message(); }

private:
    // The one file writer, with a mode of 0600 from the file's creation on;
    // without a commit the temporary file goes.
    FileReplacement m_out;
};

// The whole file, owner-only; why (when given) says what failed.
[[nodiscard]] bool writeOwnerOnly(const QString &path, const QByteArray &bytes, QString *why = nullptr);
// Copies a regular file to an owner-only file.
WriteResult copyOwnerOnly(const QString &from, const QString &to);

} // namespace fileid
