#pragma once
// The generated package of makesis's speed bench: a script of 5,000 file
// lines, each source 10 KB of text-like content, held in memory. The
// makesis tests build it too, to see the written bytes stay the same.
//
//   const bench::MakesisBenchPackage p = bench::makesisBenchPackage();
//   in.text = p.script; in.readFile = p.reader();

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <functional>
#include <iterator>
#include <optional>

namespace bench {

constexpr int kMakesisBenchFiles = 5000;
constexpr int kMakesisBenchFileSize = 10 * 1024;

// The time every build of the package is stamped with. The stamp is part of
// the deflated controller, so another time gives a package of another size:
// the bench and the test of the written bytes build it with this one, and
// the size the bench prints is the one recorded.
inline QDateTime makesisBenchBuiltAt()
{
    return QDateTime(QDate(2024, 3, 9), QTime(10, 11, 12), Qt::UTC);
}

struct MakesisBenchPackage
{
    QString script;
    QString pkgFolder = QStringLiteral("/bench");
    QHash<QString, QByteArray> files; // resolved source path -> content

    std::function<std::optional<QByteArray>(const QString &)> reader() const
    {
        return [this](const QString &path) -> std::optional<QByteArray> {
            const auto it = files.constFind(path);
            if (it == files.cend())
                return std::nullopt;
            return *it;
        };
    }
};

// Text-like content: words drawn from a small vocabulary, so it deflates
// about as source files and resources do.
inline QByteArray makesisBenchContent(QRandomGenerator &rng)
{
    static const char *const words[] = {"symbian", "package", "install", "resource", "bitmap", "0x10203040",
                                        "application", "\r\n", "data", "file", "string", "{", "}", ";"};
    QByteArray out;
    out.reserve(kMakesisBenchFileSize + 16);
    while (out.size() < kMakesisBenchFileSize) {
        out += words[rng.bounded(int(std::size(words)))];
        out += ' ';
        if (rng.bounded(8) == 0)
            out += QByteArray::number(rng.generate());
    }
    out.truncate(kMakesisBenchFileSize);
    return out;
}

inline MakesisBenchPackage makesisBenchPackage()
{
    MakesisBenchPackage p;
    QRandomGenerator rng(1234);
    p.script = QStringLiteral("&EN\r\n#{\"Bench\"},(0x10203040),1,0,0\r\n");
    for (int i = 0; i < kMakesisBenchFiles; ++i) {
        p.files.insert(QStringLiteral("/bench/src/f%1.dat").arg(i), makesisBenchContent(rng));
        p.script += QStringLiteral("\"src\\f%1.dat\"-\"!:\\data\\bench\\f%1.dat\"\r\n").arg(i);
    }
    return p;
}

} // namespace bench
