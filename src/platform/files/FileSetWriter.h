#pragma once
// Several files that belong together (a key and its certificate, the
// bitmaps of one MBM file) replaced all or none: every new file is written
// and synced beside its target first, every old file is kept under a
// second name, and only then are the new files renamed into place; a
// failure at any step puts the old files back and says which file failed,
// why, and that the others were left as they were.
//
//   fileid::FileSetReplacement set;
//   set.add(key, {0600}).write(pem);          // or open()/write()/finish() on it
//   set.add(cert).write(certPem);
//   if (!set.commit()) fail(set.message());   // "Cannot write /d/k.cer: Input/output error;
//                                             //  /d/k.key and /d/k.cer are left as they were"

#include "platform/files/FileWriter.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace fileid {

class FileSetReplacement
{
public:
    FileSetReplacement() = default;
    ~FileSetReplacement();   // without a commit every temporary file goes
    FileSetReplacement(const FileSetReplacement &) = delete;
    FileSetReplacement &operator=(const FileSetReplacement &) = delete;

    // One more file of the set; written through the replacement returned
    // (open, write, finish), or whole with write().
    FileReplacement &add(const QString &path, WriteOptions options = {});
    // The whole of the set's file i, written and synced beside its target.
    [[nodiscard]] bool write(qsizetype i, const QByteArray &bytes);
    // Finishes what is not finished, then puts every file in place; false
    // leaves every target as it was.
    [[nodiscard]] bool commit();

    // The first failure: the file and the system's reason.
    const WriteResult &result() const { return m_result; }
    // The targets left as they were after a failure.
    const QStringList &kept() const { return m_kept; }
    // "Cannot write F: REASON; A and B are left as they were"
    QString message() const;

private:
    bool failAt(qsizetype i);
    void rollBack();

    std::vector<std::unique_ptr<FileReplacement>> m_files;
    WriteResult m_result{true, {}, {}, 0};
    QStringList m_kept;
    QStringList m_stranded;   // "the old X is kept as Y": a put-back that failed
    QStringList m_strandedPaths;
};

} // namespace fileid
