#include "mainwindow/CommandReceiver.h"

#include "session/OpenByType.h"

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

    // Files handed over go before the words, which stay in the box and act
    // again at the next tick.
    if (!m_queue.empty() && !t.compileOrBuildRunning && !t.openRunning && !t.modalShown) {
        // The windows that refuse an open: the sender hears why, and this
        // copy says it as it says it for a path in the box.
        if (t.explorerVisible || t.batchFilesVisible) {
            while (!m_queue.empty()) {
                HandedOverFile file = std::move(m_queue.front());
                m_queue.pop_front();
                if (!file.waiting())
                    continue;
                file.refuse(t.explorerVisible ? QStringLiteral("the SIS Explorer window is open")
                                              : QStringLiteral("the Batch Files window is open"));
                out.action = t.explorerVisible ? ReceiverAction::RefuseExplorer : ReceiverAction::RefuseBatchFiles;
                return out;
            }
        }
        if (std::optional<QString> path = takeNext()) {
            out.action = ReceiverAction::OpenHandedOver;
            out.path = *path;
            return out;
        }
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

void CommandReceiver::handOver(HandedOverFile file)
{
    // Senders that gave up leave their files behind unanswered: let go.
    std::erase_if(m_queue, [](const HandedOverFile &f) { return !f.waiting(); });
    if (const QString why = session::handOverRefusal(file.path); !why.isEmpty()) {
        file.refuse(why);
        return;
    }
    m_queue.push_back(std::move(file));
}

std::optional<QString> CommandReceiver::takeNext()
{
    while (!m_queue.empty()) {
        HandedOverFile file = std::move(m_queue.front());
        m_queue.pop_front();
        if (!file.waiting())
            continue;
        // It may have gone while it waited.
        if (const QString why = session::handOverRefusal(file.path); !why.isEmpty()) {
            file.refuse(why);
            continue;
        }
        if (file.take())
            return file.path;
    }
    return std::nullopt;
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
