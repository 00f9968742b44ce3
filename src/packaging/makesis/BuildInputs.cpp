#include "packaging/makesis/BuildInputs.h"

#include "platform/files/FileLooks.h"
#include "platform/files/FileStamp.h"
#include "platform/files/SameFile.h"

namespace makesis {

QStringList inputsOf(const BuildOutput &out)
{
    QStringList files = out.sources;
    for (const SignatureRequest &s : out.signatureLines)
        files << s.keyPath << s.certificatePath;
    if (out.signature)
        files << out.signature->keyPath << out.signature->certificatePath;
    files.removeDuplicates();
    return files;
}

QStringList buildInputs(const BuildInput &in)
{
    return namedInputs(in);
}

void InputSet::add(const QString &path)
{
    if (path.isEmpty())
        return;
    Entry e;
    e.path = path;
    const fileid::Stamp s = fileid::stampOf(path);
    e.present = s.present;
    e.device = s.device;
    e.inode = s.inode;
    e.lookError = s.lookError;
    m_entries.append(e);
}

void InputSet::add(const QStringList &paths)
{
    for (const QString &p : paths)
        add(p);
}

namespace {

// Whether file and target are one file; a look that fails answers "yes"
// with its words in *failure (when asked), so that the job refuses rather
// than write over what may be its input.
bool sameOrUnknown(const QString &file, const QString &target, QString *failure)
{
    QString failed;
    const std::optional<bool> same = fileid::checkSameFile(file, target, &failed);
    if (same)
        return *same;
    if (failure)
        *failure = failed;
    return true;
}

} // namespace

std::optional<QString> InputSet::holding(const QString &output, QString *failure) const
{
    if (output.isEmpty())
        return std::nullopt;
    const fileid::Stamp now = fileid::stampOf(output);
    if (now.lookError) {
        if (failure)
            *failure = fileid::lookFailure(output, now.lookError);
        return output;
    }
    for (const Entry &e : m_entries) {
        if (e.lookError) {
            if (failure)
                *failure = fileid::lookFailure(e.path, e.lookError);
            return e.path;
        }
        if ((now.present && e.present && now.device == e.device && now.inode == e.inode)
            || sameOrUnknown(e.path, output, failure))
            return e.path;
    }
    return std::nullopt;
}

std::optional<QString> inputAt(const BuildInput &in, const QString &target, QString *failure)
{
    for (const QString &file : buildInputs(in))
        if (sameOrUnknown(file, target, failure))
            return file;
    return std::nullopt;
}

std::optional<QString> guardedFileAt(const TargetGuard &guard, const QString &target, QString *failure)
{
    for (const QString &file : guard.files)
        if (sameOrUnknown(file, target, failure))
            return file;
    for (const BuildInput &in : guard.own)
        if (const auto hit = inputAt(in, target, failure))
            return hit;
    // The other packages may read the package's own place (a parent reads
    // its embedded package's file): that entry alone is let through. A
    // link put in its place leads to some other file, and what another
    // package reads there stays guarded.
    for (const BuildInput &in : guard.others) {
        for (const QString &file : buildInputs(in)) {
            if (!sameOrUnknown(file, target, failure))
                continue;
            QString failed;
            const std::optional<bool> ownPlace =
                guard.ownPlace.isEmpty() ? std::optional<bool>(false)
                                         : fileid::checkSameEntry(file, guard.ownPlace, &failed);
            if (!ownPlace && failure)
                *failure = failed;
            if (!ownPlace || !*ownPlace)
                return file;
            if (failure)
                failure->clear();
        }
    }
    return std::nullopt;
}

QString guardedTargetMessage(const QString &target)
{
    return QStringLiteral("File ") + target + QStringLiteral(" is one of the files the package is built from")
           + QStringLiteral("\r\nPlease choose other target file");
}

} // namespace makesis
