/*
 * Fixes mode 0600 on writes and copies that the general file writer carries out, either stepwise
 * through an object or in one call.
 */
#include "platform/files/OwnerOnlyFile.h"

#include <cerrno>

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
    // On success why stays untouched.
    if (!r && why)
        *why = r.message();
    return r.ok;
}

WriteResult copyOwnerOnly(const QString &from, const QString &to)
{
    // isFile follows links, so a link to a regular file passes; a folder or a missing path ends
    // here with ENOENT, before anything is written.
    if (!QFileInfo(from).isFile()) {
        WriteResult r;
        r.path = to;
        r.errnum = ENOENT;
        r.reason = QStringLiteral("%1 is not a file").arg(from);
        return r;
    }
    return copyFile(from, to, WriteOptions{0600, true});
}

} // namespace fileid
