#pragma once
// The generated Symbian 9 package of the SISX benches: about 50 MB in
// 5,000 deflated files of 13 KB (a quarter of each compressible) in 50
// folders. The reader's bench reads it, the explorer's bench extracts it.

#include "sis/sisx/writer/SisxWriter.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>

namespace bench {

constexpr int kSisxBenchFiles = 5000;
constexpr int kSisxBenchFileSize = 13 * 1024;

inline QByteArray sisxBenchPackage()
{
    namespace w = sisx::writer;
    w::Package pkg = w::basicPackage(0x20001234, QStringLiteral("Big"));
    QRandomGenerator rng(5000);
    for (int i = 0; i < kSisxBenchFiles; ++i) {
        QByteArray content(kSisxBenchFileSize, '\0');
        rng.fillRange(reinterpret_cast<quint32 *>(content.data()), kSisxBenchFileSize / 4);
        // Make a quarter of each file compressible, as real files are.
        std::fill(content.begin(), content.begin() + kSisxBenchFileSize / 4, 'x');
        w::addFile(pkg.controller.install, pkg.unit(0),
                   QStringLiteral("!:\\private\\20001234\\data\\dir%1\\file%2.dat").arg(i / 100).arg(i), content);
    }
    return w::encodeSisx(pkg);
}

} // namespace bench
