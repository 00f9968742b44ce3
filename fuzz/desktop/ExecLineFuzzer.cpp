// libFuzzer target of the desktop entries' Exec lines. Any text parses
// without a crash; a list of arguments (the input split at NUL bytes)
// written as an Exec line parses back to the same list, also with a "%f"
// that takes a path.

#include "platform/desktop/DesktopEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const QString path = QStringLiteral("/tmp/a \"b\" $c%d\\e");

    const auto parsed = desktop::parseExecLine(text, path);
    if (parsed && (parsed->isEmpty() || parsed->first().isEmpty()))
        std::abort();
    (void)desktop::desktopEntryValue(bytes, QStringLiteral("Exec"));

    QStringList args;
    for (const QByteArray &part : bytes.split('\0'))
        args << QString::fromUtf8(part);
    if (args.first().isEmpty())
        return 0;
    const QString line = desktop::execLine(args);
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
        std::abort();
    if (desktop::parseExecLine(line) != std::optional<QStringList>(args))
        std::abort();
    if (desktop::parseExecLine(desktop::execLine(args, QStringLiteral("%f")), path)
        != std::optional<QStringList>(args + QStringList{path}))
        std::abort();
    return 0;
}
