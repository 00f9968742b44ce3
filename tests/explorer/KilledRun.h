#pragma once
// An extraction killed mid-file: the run goes in a child process, which a
// read of the package inside a chosen range ends with SIGKILL, as a kill
// would; the parent looks at what it left below the extraction folder and
// runs the next extraction over it.
//
//   const int status = cvtest::runKilledWithin(*source, from, to, run);
//   cvtest::expectNothingCutShownThenWhole(out + "bin/", whole, earlier, run);

#include "FolderSnapshot.h"
#include "sis/common/ByteSource.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cvtest {

// Runs run in a child whose first read of the package from within
// [from, to) kills it; the child's wait status.
inline int runKilledWithin(sis::ByteSource &source, qint64 from, qint64 to, const std::function<void()> &run)
{
    auto *file = dynamic_cast<sis::FileByteSource *>(&source);
    if (!file)
        return -1;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        file->setReadHook([from, to](qint64 pos, qint64) {
            if (pos >= from && pos < to)
                ::raise(SIGKILL);
        });
        run();
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

// What lies below a folder, as a user sees it (no part of the path hidden)
// and the rest (below a name that starts with a dot), by relative path.
struct Left {
    QMap<QString, QByteArray> shown;   // files with their bytes, folders as "<folder>"
    QMap<QString, QByteArray> hidden;
};

inline Left leftBelow(const QString &folder)
{
    Left left;
    const QMap<QString, QByteArray> all = snapshot(folder);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const bool hidden = it.key().startsWith(QLatin1Char('.')) || it.key().contains(QStringLiteral("/."));
        (hidden ? left.hidden : left.shown).insert(it.key(), it.value());
    }
    return left;
}

// Makes what a killed run left below folder an hour old, as it is when the
// next run comes after a restart (a run sweeps only what is older than itself).
inline void ageHiddenBelow(const QString &folder)
{
    const Left left = leftBelow(folder);
    for (auto it = left.hidden.cbegin(); it != left.hidden.cend(); ++it) {
        const struct timeval then[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::lutimes(QFile::encodeName(folder + it.key()).constData(), then);
    }
}

// After a run killed within one of the files of whole (relative path and
// the bytes it is to hold) below folder, where each was new or held an
// earlier run's "earlier <path>": every file a user sees there is whole,
// the new or the earlier, and the cut file is there but hidden. The next
// run (run, after what was left aged) sweeps everything hidden and leaves
// every file whole.
inline void expectNothingCutShownThenWhole(const QString &folder, const QMap<QString, QByteArray> &whole,
                                           bool earlier, const std::function<void()> &run)
{
    const Left left = leftBelow(folder);
    for (auto it = left.shown.cbegin(); it != left.shown.cend(); ++it) {
        if (it.value() == "<folder>")
            continue;
        EXPECT_TRUE(it.value() == whole.value(it.key()) || it.value() == "earlier " + it.key().toUtf8())
            << it.key().toStdString() << " is cut or foreign";
        EXPECT_TRUE(earlier) << it.key().toStdString() << " shown before the run ended";
    }
    qint64 largest = 0;
    for (const QByteArray &bytes : whole)
        largest = std::max(largest, qint64(bytes.size()));
    bool cut = false;
    for (const QByteArray &bytes : left.hidden)
        cut = cut || (bytes != "<folder>" && !bytes.isEmpty() && bytes.size() < largest);
    EXPECT_TRUE(cut) << "no cut file: " << left.hidden.keys().join(' ').toStdString();

    ageHiddenBelow(folder);
    run();
    const Left next = leftBelow(folder);
    EXPECT_TRUE(next.hidden.isEmpty()) << next.hidden.keys().join(' ').toStdString();
    for (auto it = whole.cbegin(); it != whole.cend(); ++it)
        EXPECT_EQ(next.shown.value(it.key()), it.value()) << it.key().toStdString();
}

} // namespace cvtest
