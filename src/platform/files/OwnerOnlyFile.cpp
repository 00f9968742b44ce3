#include "platform/files/OwnerOnlyFile.h"

#include <QFile>
#include <QFileInfo>

namespace fileid {

OwnerOnlyFile::OwnerOnlyFile(const QString &target) : m_out(target, WriteOptions{0600, true}) {}

bool OwnerOnlyFile::open()
{
    return m_out.open();
}

bool OwnerOnlyFile::write(const QByteArray &bytes)
{
    return m_out.write(bytes);
}

bool OwnerOnlyFile::finish()
{
    return m_out.finish();
}

bool OwnerOnlyFile::commit()
{
    return m_out.commit();
}

bool writeOwnerOnly(const QString &path, const QByteArray &bytes, QString *why)
{
    const WriteResult r = replaceFile(path, bytes, WriteOptions{0600, true});
    if (!r && why)
        *why = r.message();
    return r.ok;
}

bool copyOwnerOnly(const QString &from, const QString &to)
{
    QFile in(from);
    if (!QFileInfo(from).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    return in.error() == QFileDevice::NoError && writeOwnerOnly(to, bytes);
}

} // namespace fileid
