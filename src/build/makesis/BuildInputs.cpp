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
    if (!guard.ownPlace.isEmpty() && fileid::sameFile(guard.ownPlace, target))
        return std::nullopt;
    for (const BuildInput &in : guard.others)
        if (const auto hit = inputAt(in, target))
            return hit;
    return std::nullopt;
}

QString guardedTargetMessage(const QString &target)
{
    return QStringLiteral("File ") + target + QStringLiteral(" is one of the files the package is built from")
           + QStringLiteral("\r\nPlease chose other target file");
}

} // namespace makesis
