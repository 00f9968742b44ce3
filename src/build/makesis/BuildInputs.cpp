#include "build/makesis/BuildInputs.h"

#include "platform/files/SameFile.h"

namespace makesis {

QStringList inputsOf(const BuildOutput &out)
{
    QStringList files = out.sources;
    if (out.signature)
        files << out.signature->keyPath << out.signature->certificatePath;
    return files;
}

QStringList buildInputs(const BuildInput &in)
{
    BuildInput dry = in;
    dry.readFile = [](const QString &) { return std::optional<QByteArray>(QByteArray()); };
    dry.progress = nullptr;
    return inputsOf(buildPackage(dry));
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
