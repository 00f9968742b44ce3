#include "mainwindow/CommandReceiver.h"

namespace mainwindow {

ReceiverOutcome CommandReceiver::tick(const ReceiverTick &t)
{
    ReceiverOutcome out;
    out.enableConfigurations = !(t.batchExtracting || t.extracting || t.compileLoopActive || t.building);

    // A deferred open goes first, once nothing runs; a new path waits.
    if (m_deferred && !t.compileOrBuildRunning && !t.openRunning && !t.modalShown) {
        out.action = ReceiverAction::OpenDeferred;
        out.path = *m_deferred;
        m_deferred.reset();
        return out;
    }

    if (t.box.isEmpty() || t.box == QLatin1String("proc_ok"))
        return out;
    if (t.box == QLatin1String("Download")) {
        out.action = ReceiverAction::Download;
        return out;
    }
    if (t.box == QLatin1String("Finish")) {
        out.action = ReceiverAction::Finish;
        return out;
    }
    if (t.openRunning || t.modalShown || m_deferred) {
        out.action = ReceiverAction::Hold;
        return out;
    }
    out.clearBox = true;
    if (t.explorerVisible)
        out.action = ReceiverAction::RefuseExplorer;
    else if (t.batchFilesVisible)
        out.action = ReceiverAction::RefuseBatchFiles;
    else {
        out.action = ReceiverAction::Open;
        out.path = t.box;
    }
    return out;
}

DownloadTextTick downloadTextTick(DownloadTextState &state, bool agentWindowExists)
{
    DownloadTextTick out;
    if (state.IsUpdateDownloading) {
        state.DownloadDotCount += 1;
        if (state.DownloadDotCount > 4)
            state.DownloadDotCount = 1;
        if (agentWindowExists) {
            out.panelText = QStringLiteral("Downloading Update file") + QString(state.DownloadDotCount - 1, QLatin1Char('.'));
            out.showIcon = true;
            return out;
        }
        state.IsUpdateDownloading = false;
        out.stopTimer = true;
    }
    return out;
}

} // namespace mainwindow
