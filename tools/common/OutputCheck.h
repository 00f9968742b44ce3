#pragma once
// The one check every outside tool makes once its arguments are read: no
// output may be one of the run's inputs, nor another of its outputs, as
// files (fileid::sameFile), whatever the spelling. A tool that finds one
// tells the returned text and writes nothing. Before it looks, a set of
// files a killed run left half replaced in an output's folder is finished
// or undone, and the tool says so on standard error. A look that cannot be
// made there, or a folder that cannot be looked into for such sets, is
// returned as the failure it is ("cannot look at k.key: Input/output
// error"): the tool writes nothing then either.
//
//   if (const auto clash = toolreport::outputClash({{"request", req}}, {{"key", key}, {"certificate", cert}}))
//       return fail(*clash);   // the request "k.key" is the same file as the key "./k.key"

#include <QList>
#include <QString>

#include <optional>

namespace toolreport {

struct RoleFile
{
    QString role;   // "key", "certificate", "output", ...
    QString path;   // as the user gave it
};

std::optional<QString> outputClash(const QList<RoleFile> &outputs, const QList<RoleFile> &inputs);

} // namespace toolreport
