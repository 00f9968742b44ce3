#pragma once
// For fuzz targets that read through a file: with CV_FUZZ_SOURCE=file in the
// environment, each input is written to one temporary file (rewritten for
// every input) that the target then opens like a real SIS file.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>

#include <unistd.h>

namespace fuzzinput {

inline bool throughFile()
{
    static const bool on = [] {
        const char *v = std::getenv("CV_FUZZ_SOURCE");
        return v && QByteArray(v) == "file";
    }();
    return on;
}

// The temporary file holding bytes; aborts when it cannot be written, so
// that a run never passes without reading files.
inline QString writeInput(const QByteArray &bytes)
{
    static const QString path = [] {
        QByteArray templ = (qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")) + QStringLiteral("/cv-fuzz-XXXXXX")).toLocal8Bit();
        const int fd = ::mkstemp(templ.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        return QFile::decodeName(templ);
    }();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
    return path;
}

} // namespace fuzzinput
