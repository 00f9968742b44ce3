#include "OutputSet.h"

#include "platform/files/FileSetWriter.h"

#include <cerrno>

namespace bmconv {

namespace {

QString cannotWrite(const fileid::WriteResult &r)
{
    return QStringLiteral("Error: cannot write %1: %2").arg(r.path, r.reason);
}

// "Error: cannot write F: REASON; A and B are left as they were"
QString cannotWrite(const fileid::FileSetReplacement &set)
{
    QString said = set.message();
    said.replace(0, 1, said.left(1).toLower());
    return QStringLiteral("Error: ") + said;
}

} // namespace

OutputSet::OutputSet(QStringList targets) : m_targets(std::move(targets)), m_set(std::make_unique<fileid::FileSetReplacement>())
{
    for (const QString &t : std::as_const(m_targets))
        m_files.push_back(&m_set->add(t));
}

OutputSet::~OutputSet() = default;

bool OutputSet::prepare(QString *why)
{
    // Each target's temporary file is made once and dropped: a missing or
    // unwritable folder ends the run before anything is decoded, without
    // holding a descriptor per file.
    for (fileid::FileReplacement *f : m_files) {
        if (!f->open()) {
            *why = cannotWrite(f->result());
            return false;
        }
        if (const QString left = f->discard(); !left.isEmpty()) {
            *why = cannotWrite(fileid::WriteResult{false, f->targetPath(), left, EIO});
            return false;
        }
    }
    return true;
}

bool OutputSet::write(qsizetype i, const QByteArray &bytes, QString *why)
{
    if (!m_set->write(i, bytes)) {
        *why = cannotWrite(*m_set);
        return false;
    }
    return true;
}

bool OutputSet::commit(QString *why)
{
    if (!m_set->commit()) {
        *why = cannotWrite(*m_set);
        return false;
    }
    return true;
}

} // namespace bmconv
