#pragma once
// Several output files written all or nothing. Each target's folder is
// tried before anything is decoded (so a missing or unwritable folder ends
// the run at once), each file is written, synced and closed in turn (only
// one file's bytes are held at a time), and only when all are written are
// they renamed over their targets; a rename that fails puts the old files
// back. Files not renamed are removed when the set goes.
//
//   OutputSet set(targets);
//   if (!set.prepare(&why)) fail(why);
//   for (i ...) if (!set.write(i, bytes, &why)) fail(why);
//   if (!set.commit(&why)) fail(why);

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace fileid {
class FileReplacement;
class FileSetReplacement;
}

namespace bmconv {

class OutputSet {
public:
    explicit OutputSet(QStringList targets);
    ~OutputSet();
    OutputSet(const OutputSet &) = delete;
    OutputSet &operator=(const OutputSet &) = delete;

    bool prepare(QString *why);
    bool write(qsizetype i, const QByteArray &bytes, QString *why);
    bool commit(QString *why);

private:
    QStringList m_targets;
    // Through the set writer; those not committed leave no file.
    std::unique_ptr<fileid::FileSetReplacement> m_set;
    std::vector<fileid::FileReplacement *> m_files;   // owned by m_set
};

} // namespace bmconv
