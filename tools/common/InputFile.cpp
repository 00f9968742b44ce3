/*
 * Opens a named file as a byte source, checks its size before reading any content, and gives back
 * either the whole content or nothing plus a reason.
 */
#include "InputFile.h"

#include <new>

namespace toolinput {

namespace {

void tellWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

} // namespace

std::unique_ptr<sis::FileByteSource> openInput(const QString &path, qint64 maxBytes, QString *why)
{
    QString reason;
    std::unique_ptr<sis::FileByteSource> source = sis::FileByteSource::open(path, &reason);
    if (!source) {
        tellWhy(why, reason);
        return nullptr;
    }
    // The bound is inclusive: with maxBytes 1048576, a file of 1048576 bytes passes and one of
    // 1048577 is refused.
    if (source->size() > maxBytes) {
        tellWhy(why, QStringLiteral("larger than %1 bytes").arg(maxBytes));
        return nullptr;
    }
    return source;
}

std::optional<QByteArray> readOpened(sis::FileByteSource &source, QString *why)
{
    QByteArray bytes;
    try {
        // The bytes are returned only if verify() also passes after the read; if either fails,
        // control falls through to the damage() text below.
        if (source.read(0, source.size(), bytes) && source.verify())
            return bytes;
    } catch (const std::bad_alloc &) {
        tellWhy(why, QStringLiteral("its %1 bytes do not fit in the memory left").arg(source.size()));
        return std::nullopt;
    }
    tellWhy(why, source.damage());
    return std::nullopt;
}

std::optional<QByteArray> readInput(const QString &path, qint64 maxBytes, QString *why)
{
    const std::unique_ptr<sis::FileByteSource> source = openInput(path, maxBytes, why);
    // openInput has already put the reason in *why.
    if (!source)
        return std::nullopt;
    return readOpened(*source, why);
}

} // namespace toolinput
