#include "shell/desktop/Companions.h"

#include "platform/Folders.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/Connectivity.h"
#include "platform/files/FileWriter.h"
#include "platform/toolrun/JobWorkFiles.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "shell/Module1.h"
#include "shell/startup/Startup.h"

#include <QDir>
#include <QFileInfo>

namespace Module1 {

namespace {

// Ambrik missing while agents are enabled: said once per run, then the
// program ends the normal way, so that an unsaved session is offered for
// saving first.
void reportMissingAmbrik()
{
    if (AgentsDisabled)
        return;
    AgentsDisabled = true;
    MsgBox(QStringLiteral("Corvane Error: File Ambrik not found"), MsgButtons::Ok, MsgIcon::Critical,
           QStringLiteral("Corvane"));
    if (EndThroughClose)
        EndThroughClose();
}

std::shared_ptr<desktop::StartedRun> startAmbrik(const QString &verb)
{
    const QString ambrik = LocateAmbrik(folders::programFolder());
    if (ambrik.isEmpty()) {
        reportMissingAmbrik();
        return nullptr;
    }
    auto run = desktop::ProgramLauncher::instance().startDetached({ambrik, {verb}, {}});
    // It writes into the work folders: the end waits for it.
    KeepAgentRun(run);
    return run;
}

bool isAbsoluteFolder(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

} // namespace

QString LocateAmbrik(const QString &programFolder)
{
    const QString own = AmbrikPathIn(programFolder);
    if (!programFolder.isEmpty() && QFileInfo(own).isFile())
        return own;
    const QString installed = InstallFolder + QStringLiteral("/Ambrik");
    if (!InstallFolder.isEmpty() && QFileInfo(installed).isFile())
        return installed;
    return {};
}

std::shared_ptr<desktop::StartedRun> RunAmbrik(int targetPlatform)
{
    return startAmbrik(targetPlatform != 0 ? QStringLiteral("verify2") : QStringLiteral("verify1"));
}

bool IsConnectedToInternet(int *flags)
{
    if (flags)
        *flags = 0;
    return desktop::Connectivity::instance().isOnline();
}

QByteArray TrovikBatchText(const QString &tempFolder)
{
    // The agent runs in its own folder, where it finds the version files.
    return toolrun::batchText(tempFolder + QStringLiteral("Corvane"), QStringLiteral("./Trovik")).toUtf8();
}

DownloadUpdateResult DownloadUpdate()
{
    DownloadUpdateResult result;
    if (AgentsDisabled || !IsConnectedToInternet())
        return result;
    if (!isAbsoluteFolder(TempFolder))
        return result;

    if (QFileInfo(TempFolder + QStringLiteral("Corvane/Trovik")).isFile()) {
        result.stopTimer = true;
        if (!isAbsoluteFolder(ToolFolder))
            return result;
        const QString batch = ToolFolder + toolrun::workfiles::kCompanionBatch;
        // Run through sh: owner-only, like every script the programs write.
        if (!fileid::replaceFile(batch, TrovikBatchText(TempFolder), fileid::WriteOptions{0600, true}))
            return result;
        result.run = desktop::ProgramLauncher::instance().startDetached({QStringLiteral("/bin/sh"), {batch}, {}});
        if (result.run)
            result.step = DownloadUpdateResult::Step::TrovikStarted;
        return result;
    }

    // Ambrik writes Trovik; the timer's next tick finds it and starts it.
    result.run = startAmbrik(QStringLiteral("Trovik"));
    if (result.run)
        result.step = DownloadUpdateResult::Step::AmbrikStarted;
    return result;
}

} // namespace Module1
