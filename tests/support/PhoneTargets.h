#pragma once
// Targets a phone can and cannot use, shared by the tests of the entry
// editor and of both makesis builders, which take one rule for them.

#include <QString>
#include <QStringList>

namespace cvtest {

// A target of `n` characters: "!:\" and a file name of letters.
inline QString targetOfLength(int n)
{
    return QStringLiteral("!:\\") + QString(n - 7, QLatin1Char('a')) + QStringLiteral(".txt");
}

// Copied, run or opened files: no wildcard, no name ending in a dot or a
// blank, no "." or ".." or empty folder, no ":" or tab in a name, no folder
// alone, no more than 256 characters.
inline QStringList refusedFileTargets()
{
    return {QStringLiteral("!:\\*.txt"),
            QStringLiteral("!:\\data\\x?.txt"),
            QStringLiteral("!:\\x."),
            QStringLiteral("!:\\x.txt "),
            QStringLiteral("!:\\data.\\x.txt"),
            QStringLiteral("!:\\data \\x.txt"),
            QStringLiteral("!:\\data\\."),
            QStringLiteral("!:\\data\\.\\x.txt"),
            QStringLiteral("!:\\data\\..\\x.txt"),
            QStringLiteral("!:\\a:b.txt"),
            QStringLiteral("!:\\a\tb.txt"),
            QStringLiteral("!:\\a|b.txt"),
            QStringLiteral("!:\\\\x.txt"),
            QStringLiteral("!:\\data\\"),
            QStringLiteral("!:\\"),
            targetOfLength(257)};
}

inline QStringList acceptedFileTargets()
{
    return {QStringLiteral("!:\\sys\\bin\\app.exe"), QStringLiteral("e:\\games\\..x\\a..b"),
            QStringLiteral("c:\\my data\\v1.2 notes.txt"), targetOfLength(256)};
}

// Removed files and folders: the same rule, but a folder may be named; not
// a nameless or ".." folder, nor the drive itself.
inline QStringList refusedRemovedTargets()
{
    return {QStringLiteral("e:\\games\\..\\..\\x.dat"), QStringLiteral("!:\\\\"), QStringLiteral("!:\\"),
            QStringLiteral("!:\\data\\*.*"), QStringLiteral("!:\\data\\.\\"), QStringLiteral("!:\\x.txt "),
            targetOfLength(257)};
}

inline QStringList acceptedRemovedTargets()
{
    return {QStringLiteral("!:\\private\\01000000\\"), QStringLiteral("c:\\data\\x.dat"), targetOfLength(256)};
}

} // namespace cvtest
