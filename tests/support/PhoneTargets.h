#pragma once
// Targets a phone can and cannot use, by the kind of statement that names
// them: one table for the tests of the entry editor and of both makesis
// builders, which take one rule for them.

#include "sis/common/PhonePath.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace cvtest {

// A target of `n` characters: "!:\" and a file name of letters.
inline QString targetOfLength(int n)
{
    return QStringLiteral("!:\\") + QString(n - 7, QLatin1Char('a')) + QStringLiteral(".txt");
}

struct PhoneTargetCase {
    sis::PhoneTargetKind kind;
    QString target;
    bool accepted;
};

// Copied, run or opened files: no wildcard, no name ending in a dot or a
// blank, no "." or ".." or empty folder, no ":" or tab in a name, no folder
// alone, no more than 256 characters. Removed files and folders: the same
// rule, but a folder may be named, and the last name may hold wildcards
// (real packages remove a whole folder's files at uninstall); not a
// nameless or ".." folder, nor the drive itself. A logo: a file's target,
// or none.
inline const std::vector<PhoneTargetCase> &phoneTargetTable()
{
    using K = sis::PhoneTargetKind;
    static const std::vector<PhoneTargetCase> table = {
        {K::File, QStringLiteral("!:\\*.txt"), false},
        {K::File, QStringLiteral("!:\\data\\x?.txt"), false},
        {K::File, QStringLiteral("!:\\x."), false},
        {K::File, QStringLiteral("!:\\x.txt "), false},
        {K::File, QStringLiteral("!:\\data.\\x.txt"), false},
        {K::File, QStringLiteral("!:\\data \\x.txt"), false},
        {K::File, QStringLiteral("!:\\data\\."), false},
        {K::File, QStringLiteral("!:\\data\\.\\x.txt"), false},
        {K::File, QStringLiteral("!:\\data\\..\\x.txt"), false},
        {K::File, QStringLiteral("!:\\a:b.txt"), false},
        {K::File, QStringLiteral("!:\\a\tb.txt"), false},
        {K::File, QStringLiteral("!:\\a|b.txt"), false},
        {K::File, QStringLiteral("!:\\\\x.txt"), false},
        {K::File, QStringLiteral("!:\\data\\"), false},
        {K::File, QStringLiteral("!:\\"), false},
        {K::File, targetOfLength(257), false},
        {K::File, QStringLiteral("!:\\sys\\bin\\app.exe"), true},
        {K::File, QStringLiteral("e:\\games\\..x\\a..b"), true},
        {K::File, QStringLiteral("c:\\my data\\v1.2 notes.txt"), true},
        {K::File, targetOfLength(256), true},

        {K::RemovedFile, QStringLiteral("e:\\games\\..\\..\\x.dat"), false},
        {K::RemovedFile, QStringLiteral("!:\\\\"), false},
        {K::RemovedFile, QStringLiteral("!:\\"), false},
        {K::RemovedFile, QStringLiteral("!:\\data\\.\\"), false},
        {K::RemovedFile, QStringLiteral("!:\\x.txt "), false},
        {K::RemovedFile, QStringLiteral("!:\\da*ta\\x.txt"), false},
        {K::RemovedFile, QStringLiteral("!:\\d?\\"), false},
        {K::RemovedFile, QStringLiteral("!:\\data\\*."), false},
        {K::RemovedFile, QStringLiteral("!:\\data\\a:*.*"), false},
        {K::RemovedFile, QStringLiteral("!:\\data\\*|*"), false},
        {K::RemovedFile, targetOfLength(257), false},
        {K::RemovedFile, QStringLiteral("!:\\private\\01000000\\"), true},
        {K::RemovedFile, QStringLiteral("c:\\data\\x.dat"), true},
        {K::RemovedFile, targetOfLength(256), true},
        {K::RemovedFile, QStringLiteral("C:\\System\\Wtldata\\*.*"), true},
        {K::RemovedFile, QStringLiteral("!:\\system\\apps\\X\\ds\\*.*"), true},
        {K::RemovedFile, QStringLiteral("!:\\data\\log?.txt"), true},
        {K::RemovedFile, QStringLiteral("!:\\*"), true},

        {K::ShownFile, QStringLiteral("!:\\*.jpg"), false},
        {K::ShownFile, QStringLiteral("c:\\..\\..\\logo."), false},
        {K::ShownFile, QStringLiteral("!:\\res\\a:b|c.jpg"), false},
        {K::ShownFile, QStringLiteral("logo.jpg"), false},
        {K::ShownFile, QStringLiteral("!:\\res\\"), false},
        {K::ShownFile, QString(), true},
        {K::ShownFile, QStringLiteral("!:\\res\\logo.jpg"), true},
        {K::ShownFile, QStringLiteral("c:\\data\\my logo.gif"), true},
    };
    return table;
}

inline QStringList phoneTargets(sis::PhoneTargetKind kind, bool accepted)
{
    QStringList out;
    for (const PhoneTargetCase &c : phoneTargetTable())
        if (c.kind == kind && c.accepted == accepted)
            out << c.target;
    return out;
}

inline QStringList refusedFileTargets() { return phoneTargets(sis::PhoneTargetKind::File, false); }
inline QStringList acceptedFileTargets() { return phoneTargets(sis::PhoneTargetKind::File, true); }
inline QStringList refusedRemovedTargets() { return phoneTargets(sis::PhoneTargetKind::RemovedFile, false); }
inline QStringList acceptedRemovedTargets() { return phoneTargets(sis::PhoneTargetKind::RemovedFile, true); }

} // namespace cvtest
