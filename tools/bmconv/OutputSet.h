#pragma once
// Several output files written all or nothing. Each target gets a new file
// of its own beside it before anything is decoded (so a missing or
// unwritable folder ends the run at once), each is written and closed in
// turn (only one file's bytes are held at a time), and only when all are
// written are they renamed over their targets. Files not renamed are
// removed when the set goes.
//
//   OutputSet set(targets);
//   if (!set.prepare(&why)) fail(why);
//   for (i ...) if (!set.write(i, bytes, &why)) fail(why);
//   if (!set.commit(&why)) fail(why);

#include <QString>
#include <QStringList>

#include <vector>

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
    std::vector<QString> m_temporaries; // empty once renamed
};

} // namespace bmconv
