/*
 * Lists the files a build reads and tells whether a target path is one of them. Before a build the
 * list comes from the script through namedInputs(); after it, from the sources and signature lines
 * the build recorded. Each check hands back the input it hit, or nullopt when none matches.
 */
#include "build/makesis/BuildInputs.h"

#include "platform/files/FileStamp.h"
#include "platform/files/SameFile.h"

namespace makesis {

QStringList inputsOf(const BuildOutput &out)
{
    QStringList files = out.sources;
    for (const SignatureRequest &s : out.signatureLines)
        files << s.keyPath << s.certificatePath;
    // For an older-format build this repeats a signature line already listed above;
    // removeDuplicates() drops the second mention.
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
    // The identity is taken now, so that holding() can still recognise the file after its path has
    // changed.
    Entry e;
    e.path = path;
    const fileid::Stamp s = fileid::stampOf(path);
    e.present = s.present;
    e.device = s.device;
    e.inode = s.inode;
    m_entries.append(e);
}

void InputSet::add(const QStringList &paths)
{
    for (const QString &p : paths)
        add(p);
}

std::optional<QString> InputSet::holding(const QString &output) const
{
    if (output.isEmpty())
        return std::nullopt;
    const fileid::Stamp now = fileid::stampOf(output);
    // Device and inode catch an input that was renamed or hard-linked to the output since it was
    // added; the path comparison also covers entries that were absent then.
    for (const Entry &e : m_entries)
        if ((now.present && e.present && now.device == e.device && now.inode == e.inode)
            || fileid::sameFile(e.path, output))
            return e.path;
    return std::nullopt;
}

std::optional<QString> inputAt(const BuildInput &in, const QString &target)
{
    for (const QString &file : buildInputs(in))
        if (fileid::sameFile(file, target))
            return file;
    return std::nullopt;
}

std::optional<QString> guardedFileAt(const TargetGuard &guard, const QString &target)
{
    // The plain files and the package's own inputs are guarded without exception; ownPlace counts
    // only in the loop over the other packages.
    for (const QString &file : guard.files)
        if (fileid::sameFile(file, target))
            return file;
    for (const BuildInput &in : guard.own)
        if (const auto hit = inputAt(in, target))
            return hit;
    // The other packages may read the package's own place (a parent reads
    // its embedded package's file): that entry alone is let through. A
    // link put in its place leads to some other file, and what another
    // package reads there stays guarded.
    for (const BuildInput &in : guard.others)
        for (const QString &file : buildInputs(in))
            if (fileid::sameFile(file, target)
                && !(!guard.ownPlace.isEmpty() && fileid::sameEntry(file, guard.ownPlace)))
                return file;
    return std::nullopt;
}

QString guardedTargetMessage(const QString &target)
{
    return QStringLiteral("File ") + target + QStringLiteral(" is one of the files the package is built from")
           + QStringLiteral("\r\nPlease choose other target file");
}

} // namespace makesis
