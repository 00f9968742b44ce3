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
    // and every file read from there on see whole sets. A folder that
    // cannot be looked into may hold one: nothing is written there.
    for (const RoleFile &out : outputs) {
        QString failure;
        fileid::recoverInterruptedSets(QFileInfo(out.path).absolutePath(), &failure);
        if (!failure.isEmpty())
            return failure.replace(0, 1, failure.left(1).toLower());
    }
    // A look that cannot be made leaves the answer open: the run stops
    // with it rather than write over what may be an input.
    QString failure;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const RoleFile &out = outputs[i];
        for (const RoleFile &in : inputs) {
            const std::optional<bool> same = fileid::checkSameFile(out.path, in.path, &failure);
            if (!same)
                return failure;
            if (*same)
                return said(out) + QStringLiteral(" is the same file as ") + said(in)
                       + QStringLiteral(": an output cannot be written over an input");
        }
        for (qsizetype j = 0; j < i; ++j) {
            const std::optional<bool> same = fileid::checkSameFile(out.path, outputs[j].path, &failure);
            if (!same)
                return failure;
            if (*same)
                return said(outputs[j]) + QStringLiteral(" and ") + said(out)
                       + QStringLiteral(" are the same file: choose two files");
        }
    }
    return std::nullopt;
}

} // namespace toolreport
