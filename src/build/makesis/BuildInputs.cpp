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

} // namespace makesis
