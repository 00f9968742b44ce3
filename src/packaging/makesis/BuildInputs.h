#pragma once
// The files a build reads: the sources, embedded packages, logo and the
// key and certificate of a signature line, found as makesis finds them.
// A build never writes its package over one of them.
//
//   if (const auto input = makesis::inputAt(in, target)) refuse(*input);

#include "packaging/makesis/PackageBuilder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace makesis {

// The files a finished build read, and the key and certificate of every
// signature line.
QStringList inputsOf(const BuildOutput &out);

// Every file the build of `in` would read (nothing is read: the script is
// compiled and its statements' files named, see namedInputs).
QStringList buildInputs(const BuildInput &in);

// The files a job reads, known as what they are when the job starts
// (device and inode, a link followed; a file not there by its path). Every
// output of the job is checked against the one set before it is written:
// no spelling, link or hard link at the output leads to an input.
//
//   makesis::InputSet inputs;
//   inputs.add(makesis::buildInputs(in));          // at the job's start
//   if (const auto hit = inputs.holding(target))   // before each write
//       refuse(*hit);
class InputSet
{
public:
    void add(const QString &path);
    void add(const QStringList &paths);
    // The input that output is (as it stood at the start, or as its path
    // names it now); nullopt when it is none of them. A look that cannot be
    // made answers with the file it was at, its words in *failure.
    std::optional<QString> holding(const QString &output, QString *failure = nullptr) const;

private:
    struct Entry
    {
        QString path;
        bool present = false;
        quint64 device = 0, inode = 0;
        int lookError = 0;
    };
    QList<Entry> m_entries;
};

// The input that is the same file as target, in whatever spelling. A look
// that cannot be made counts as a match, its words in *failure: the target
// is refused, never written blind.
std::optional<QString> inputAt(const BuildInput &in, const QString &target, QString *failure = nullptr);

// The one rule every job that writes a package follows (Build, the exports
// of a package tab, the builds of the embedded packages): its target is
// none of the files the job reads, none of the session's other packages'
// files, and neither the session's own file nor the SIS file it was opened
// from, however spelled (links, "..", hard links).
//
//   makesis::TargetGuard g{{tabInput}, otherTabs, {sessionFile, openedSis}, embeddedPlace};
//   if (const auto hit = makesis::guardedFileAt(g, target)) refuse(makesis::guardedTargetMessage(target));
struct TargetGuard {
    QList<BuildInput> own;    // the package the job builds
    QList<BuildInput> others; // the session's other packages
    QStringList files;        // the session's file, the opened SIS file ("" = none)
    // The file this package is kept in by design (an embedded package's
    // file, which its parent package reads): the job may replace it.
    QString ownPlace;
};

// The guarded file that is the same file as target; nullopt when none is.
// A look that cannot be made counts as a match, as for inputAt.
std::optional<QString> guardedFileAt(const TargetGuard &guard, const QString &target, QString *failure = nullptr);

// "File <target> is one of the files the package is built from" and the
// request for another name.
QString guardedTargetMessage(const QString &target);

} // namespace makesis
