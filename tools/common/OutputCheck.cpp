#include "OutputCheck.h"

#include "platform/files/FileSetWriter.h"
#include "platform/files/SameFile.h"

#include <QFileInfo>

namespace toolreport {

namespace {

QString said(const RoleFile &f)
{
    return QStringLiteral("the %1 \"%2\"").arg(f.role, f.path);
}

} // namespace

std::optional<QString> outputClash(const QList<RoleFile> &outputs, const QList<RoleFile> &inputs)
{
    // A set of files an earlier run of ours left half replaced in an
    // output's folder is put whole first (and said so), so that this check
    // and every file read from there on see whole sets.
    for (const RoleFile &out : outputs)
        fileid::recoverInterruptedSets(QFileInfo(out.path).absolutePath());
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const RoleFile &out = outputs[i];
        for (const RoleFile &in : inputs)
            if (fileid::sameFile(out.path, in.path))
                return said(out) + QStringLiteral(" is the same file as ") + said(in)
                       + QStringLiteral(": an output cannot be written over an input");
        for (qsizetype j = 0; j < i; ++j)
            if (fileid::sameFile(out.path, outputs[j].path))
                return said(outputs[j]) + QStringLiteral(" and ") + said(out)
                       + QStringLiteral(" are the same file: choose two files");
    }
    return std::nullopt;
}

} // namespace toolreport
