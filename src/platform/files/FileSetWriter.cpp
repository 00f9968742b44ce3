#include "platform/files/FileSetWriter.h"

namespace fileid {

FileSetReplacement::~FileSetReplacement() = default;

FileReplacement &FileSetReplacement::add(const QString &path, WriteOptions options)
{
    m_files.push_back(std::make_unique<FileReplacement>(path, options));
    return *m_files.back();
}

bool FileSetReplacement::write(qsizetype i, const QByteArray &bytes)
{
    FileReplacement &f = *m_files[size_t(i)];
    if (!f.open() || !f.write(bytes) || !f.finish())
        return failAt(i);
    return true;
}

bool FileSetReplacement::failAt(qsizetype i)
{
    m_result = m_files[size_t(i)]->result();
    m_result.ok = false;
    if (m_result.reason.isEmpty())
        m_result.reason = QStringLiteral("not written");
    for (const auto &f : m_files)
        f->discard();
    m_kept.clear();
    for (const auto &f : m_files)
        if (!m_strandedPaths.contains(f->result().path))
            m_kept << f->result().path;
    return false;
}

void FileSetReplacement::rollBack()
{
    // Newest first, so each name gets back exactly what it held.
    for (qsizetype j = qsizetype(m_files.size()) - 1; j >= 0; --j) {
        FileReplacement &f = *m_files[size_t(j)];
        const QString kept = f.keptPath();
        if (!f.restoreOld()) {
            m_strandedPaths << f.result().path;
            m_stranded << QStringLiteral("the old %1 is kept as %2").arg(f.result().path, kept);
        }
    }
}

bool FileSetReplacement::commit()
{
    if (!m_result.ok)
        return false;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (!m_files[i]->finish())
            return failAt(qsizetype(i));
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i]->keepOld()) {
            rollBack();
            return failAt(qsizetype(i));
        }
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i]->commit()) {
            rollBack();
            return failAt(qsizetype(i));
        }
    }
    for (const auto &f : m_files)
        f->dropOld();
    return true;
}

QString FileSetReplacement::message() const
{
    if (m_result.ok)
        return {};
    QString text = m_result.message();
    if (!m_kept.isEmpty()) {
        QString names;
        for (qsizetype i = 0; i < m_kept.size(); ++i) {
            if (i > 0)
                names += i + 1 == m_kept.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
            names += m_kept[i];
        }
        text += m_kept.size() == 1 ? QStringLiteral("; %1 is left as it was").arg(names)
                                   : QStringLiteral("; %1 are left as they were").arg(names);
    }
    for (const QString &s : m_stranded)
        text += QStringLiteral("; ") + s;
    return text;
}

} // namespace fileid
