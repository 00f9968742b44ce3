#include "mainwindow/CommandReceiver.h"

#include "session/OpenByType.h"

namespace mainwindow {

namespace {

void tellNotOpened(const HandedOverFile &file, const QString &why)
{
    if (file.sender)
        file.sender->notOpened(why);
}

bool handedBack(const HandedOverFile &file)
{
    return file.sender && file.sender->handedBack();
}

} // namespace

ReceiverOutcome CommandReceiver::tick(const ReceiverTick &t)
{
    ReceiverOutcome out;
    out.enableConfigurations = !(t.batchExtracting || t.extracting || t.compileLoopActive || t.building);

    // Files go before the words, which stay in the box and act again at
    // the next tick: a deferred open first, then the queue in order.
    if (!t.compileOrBuildRunning && !t.openRunning && !t.modalShown) {
        if (m_deferred) {
            out.action = ReceiverAction::OpenDeferred;
            out.path = m_deferred->path;
            out.file = std::move(m_deferred);
            m_deferred.reset();
            return out;
        }
        std::erase_if(m_queue, handedBack);
        if (!m_queue.empty()) {
            HandedOverFile file = std::move(m_queue.front());
            m_queue.pop_front();
            out.path = file.path;
            // The windows that refuse an open: the sender hears why, and
            // this copy says it as it says it for any open.
            if (t.explorerVisible || t.batchFilesVisible) {
                tellNotOpened(file, t.explorerVisible ? QStringLiteral("the SIS Explorer window is open")
                                                      : QStringLiteral("the Batch Files window is open"));
                out.action = t.explorerVisible ? ReceiverAction::RefuseExplorer : ReceiverAction::RefuseBatchFiles;
                return out;
            }
            // It may have gone while it waited.
            if (const QString why = session::handOverRefusal(file.path); !why.isEmpty()) {
                tellNotOpened(file, why);
                out.action = ReceiverAction::RefuseHandedOver;
                out.message = session::namedRefusal(file.path, why);
                return out;
            }
            if (file.sender)
                file.sender->opening();
            out.action = ReceiverAction::OpenHandedOver;
            out.file = std::move(file);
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
    // Only the hand-over opens files, after its checks, from the sender's
    // folder: a text in the box is no file, whatever it names.
    out.clearBox = true;
    return out;
}

void CommandReceiver::handOver(HandedOverFile file)
{
    std::erase_if(m_queue, handedBack);
    if (const QString why = session::handOverRefusal(file.path); !why.isEmpty()) {
        tellNotOpened(file, why);
        return;
    }
    if (m_queue.size() >= kMaxWaitingFiles) {
        tellNotOpened(file, QStringLiteral("too many files are waiting to be opened"));
        return;
    }
    if (file.sender && !file.sender->queued())
        return;
    m_queue.push_back(std::move(file));
}

QString CommandReceiver::openEnded(HandedOverFile file, session::OpenOutcome outcome, const QString &failure,
                                   bool ending)
{
    using session::OpenOutcome;
    // What the end's boxes answered by themselves is nobody's answer.
    if (ending && outcome != OpenOutcome::Opened) {
        if (file.sender)
            file.sender->handBack();
        return {};
    }
    switch (outcome) {
    case OpenOutcome::Opened:
        if (file.sender)
            file.sender->opened();
        return {};
    case OpenOutcome::Deferred:
        m_deferred = std::move(file);
        return {};
    case OpenOutcome::Cancelled:
        if (file.sender)
            file.sender->cancelled();
        return {};
    case OpenOutcome::SaveFailed:
        // The save said why itself.
        tellNotOpened(file, QStringLiteral("the changed session before it was not saved"));
        return {};
    case OpenOutcome::Refused:
        tellNotOpened(file, QStringLiteral("the SIS Explorer or the Batch Files window is open"));
        return {};
    case OpenOutcome::UnknownType:
        tellNotOpened(file, QStringLiteral("unknown file type"));
        return {};
    case OpenOutcome::Failed:
    case OpenOutcome::NothingToOpen: {
        // The open showed its own message, as a rule; where it said nothing
        // (a SIS file that counts as hidden, a file gone meanwhile), it is
        // said here.
        const QString why = session::unsaidOpenFailure(file.path, outcome, failure);
        tellNotOpened(file, why.isEmpty() ? failure : why);
        return why.isEmpty() ? QString() : session::namedRefusal(file.path, why);
    }
    case OpenOutcome::Busy:
    case OpenOutcome::Bitmap:
        break;
    }
    tellNotOpened(file, QStringLiteral("the file could not be opened"));
    return {};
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
