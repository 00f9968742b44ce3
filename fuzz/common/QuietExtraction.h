#pragma once
// For fuzz targets that run an extraction: a host that answers every
// question at once ("Yes to all"), shows and opens nothing, and a scratch
// folder per process that the target empties after each input.

#include "explorer/Extraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace fuzzinput {

class QuietHost : public explorer::ExtractionHost
{
public:
    MsgAnswer message(const QString &, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
    explorer::ReplaceReply askReplace(const explorer::ReplacePrompt &) override
    {
        return {explorer::ReplaceAnswer::YesToAll, {}};
    }
    QString saveAsPath(const QString &) override { return {}; }
    void openWithAssociatedApp(const QString &) override {}
    void showResult(const QString &, const QString &, const QString &) override {}
};

// <temp>/<name>-<pid>/, made on first use.
inline QString scratchFolder(const QString &name)
{
    static const QString root = [&name] {
        const QString r = QDir::tempPath() + QStringLiteral("/%1-%2/").arg(name).arg(QCoreApplication::applicationPid());
        QDir().mkpath(r);
        return r;
    }();
    return root;
}

// Empties the scratch folder again.
inline void emptyScratch(const QString &root)
{
    QDir(root).removeRecursively();
    QDir().mkpath(root);
}

} // namespace fuzzinput
