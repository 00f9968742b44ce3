#include "OutputSet.h"

#include "platform/files/FileWriter.h"

namespace bmconv {

namespace {

QString cannotWrite(const fileid::FileReplacement &f)
{
    return QStringLiteral("Error: cannot write %1: %2").arg(f.result().path, f.result().reason);
}

} // namespace

OutputSet::OutputSet(QStringList targets) : m_targets(std::move(targets))
{
    for (const QString &t : std::as_const(m_targets))
        m_files.push_back(std::make_unique<fileid::FileReplacement>(t));
}

OutputSet::~OutputSet() = default;

bool OutputSet::prepare(QString *why)
{
    // Each target's temporary file is made once and dropped: a missing or
    // unwritable folder ends the run before anything is decoded, without
    // holding a descriptor per file.
    for (const auto &f : m_files) {
        if (!f->open()) {
            *why = cannotWrite(*f);
            return false;
        }
        f->discard();
    }
    return true;
}

bool OutputSet::write(qsizetype i, const QByteArray &bytes, QString *why)
{
    fileid::FileReplacement &f = *m_files[size_t(i)];
    if (!f.open() || !f.write(bytes) || !f.finish()) {
        *why = cannotWrite(f);
        return false;
    }
    return true;
}

bool OutputSet::commit(QString *why)
{
    for (const auto &f : m_files) {
        if (!f->commit()) {
            *why = cannotWrite(*f);
            return false;
        }
    }
    return true;
}

} // namespace bmconv
