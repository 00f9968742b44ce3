#pragma once
// Many small strings of one read cut from a few large blocks: each string
// shares its block (counted as Qt shares any string) instead of an
// allocation of its own. A reader makes several strings for every stored
// file of a package, and their allocations were much of its time. A
// string stays valid as long as it lives, like any other; a change to it
// copies it out first unless it holds its block alone. Each string is
// followed by a zero in its block, as Qt's own strings are.
//
//   sis::TextArena texts;
//   const QString path = texts.joined({root, u"/", name});

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstring>
#include <initializer_list>

namespace sis {

namespace detail {

// Blocks of S (QString or QByteArray), whose characters are C.
template <typename S, typename C>
class Blocks
{
public:
    // A string of n characters made by fill(C *), which writes all n.
    template <typename Fill>
    S make(qsizetype n, const Fill &fill)
    {
        if (n == 0)
            return S(0, Qt::Uninitialized);
        if (n + 1 > kBlock / 4) {
            // A large one is no saving; it keeps no block alive either.
            S own(n, Qt::Uninitialized);
            fill(reinterpret_cast<C *>(own.data()));
            return own;
        }
        if (m_used + n + 1 > m_block.size()) {
            m_block = S(kBlock, Qt::Uninitialized);
            m_used = 0;
        }
        typename S::DataPointer &block = m_block.data_ptr();
        C *at = reinterpret_cast<C *>(block.data()) + m_used;
        fill(at);
        at[n] = C(0);
        m_used += n + 1;
        block.d_ptr()->ref();
        return S(typename S::DataPointer(block.d_ptr(), at, n));
    }

private:
    static constexpr qsizetype kBlock = 32 * 1024;
    S m_block;
    qsizetype m_used = 0;
};

} // namespace detail

class TextArena
{
public:
    QString copy(QStringView s)
    {
        if (s.isNull())
            return {};
        return m_texts.make(s.size(), [&](char16_t *d) { std::memcpy(d, s.utf16(), size_t(s.size()) * 2); });
    }

    // The pieces one after the other.
    QString joined(std::initializer_list<QStringView> parts)
    {
        qsizetype n = 0;
        for (QStringView p : parts)
            n += p.size();
        return m_texts.make(n, [&](char16_t *d) {
            for (QStringView p : parts)
                d = put(d, p);
        });
    }

    // Writes piece at d; where it ends. Most pieces of a line are a few
    // characters, written here rather than by a call.
    static char16_t *put(char16_t *d, QStringView piece)
    {
        const qsizetype n = piece.size();
        if (n > 8) {
            std::memcpy(d, piece.utf16(), size_t(n) * 2);
        } else {
            // A null string's view has no data, and no characters to copy.
            const char16_t *from = piece.utf16();
            for (qsizetype i = 0; i < n; ++i)
                d[i] = from[i];
        }
        return d + n;
    }

    // A string of n characters written by fill(char16_t *).
    template <typename Fill>
    QString make(qsizetype n, const Fill &fill)
    {
        return m_texts.make(n, fill);
    }

    // The characters of s from `from` on, in s's own memory when s has
    // memory of its own (a string of an arena, say): its end is s's end.
    static QString tail(const QString &s, qsizetype from)
    {
        QString out = s;
        QString::DataPointer &d = out.data_ptr();
        if (!d.isMutable() || from < 0 || from > d.size)
            return s.mid(from);
        d.ptr += from;
        d.size -= from;
        return out;
    }

    QByteArray bytes(QByteArrayView b)
    {
        return m_bytes.make(b.size(), [&](char *d) { std::memcpy(d, b.data(), size_t(b.size())); });
    }

private:
    detail::Blocks<QString, char16_t> m_texts;
    detail::Blocks<QByteArray, char> m_bytes;
};

} // namespace sis
