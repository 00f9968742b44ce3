#pragma once
// The command box's receiver, ticked every 100 ms: busy greying and the
// update agent's words, compared exactly. The words "Download" and
// "Finish" stay in the box and act at every tick; any other text is
// emptied and does nothing: the box opens no file.
//
// Files handed over by second starts wait in a queue, in the order they
// came, and are opened one per idle tick. A file is taken into the queue
// (its sender told so at once) after the checks below, and opened in turn
// however long the questions before it take, also when its sender has
// gone meanwhile; its sender, while there, hears what became of the open.
//
//   receiver.handOver({path, sender});
//   ReceiverOutcome o = receiver.tick(flags);      // OpenHandedOver: o.file
//   receiver.openEnded(std::move(*o.file), outcome, failure);

#include "session/OpenByType.h"

#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace mainwindow {

struct ReceiverTick {
    QString box;
    // Busy flags that grey the Configurations item and the preferences' OK.
    bool batchExtracting = false;
    bool extracting = false;
    bool compileLoopActive = false;
    bool building = false;
    bool explorerVisible = false;
    bool batchFilesVisible = false;
    // An open is under way, or a modal dialog of ours is shown: a file
    // waits (no open nested in a question).
    bool openRunning = false;
    bool modalShown = false;
    // A compile or build runs: a file waits.
    bool compileOrBuildRunning = false;
};

// What the second start that handed a file over hears. Each call does
// nothing once its sender has gone.
class HandOverSender
{
public:
    virtual ~HandOverSender() = default;
    // Tells the sender the file waits its turn here; false when it has
    // gone or given up meanwhile: the file is then not taken.
    virtual bool queued() = 0;
    // This copy began to end while the file waited, and gave it back to
    // its sender (which offers it again or runs itself).
    virtual bool handedBack() const = 0;
    // The open begins: the file is no longer given back.
    virtual void opening() = 0;
    virtual void opened() = 0;
    virtual void notOpened(const QString &why) = 0;
    virtual void cancelled() = 0;
    // This copy's end cut the open short (its boxes answer by themselves
    // then): nobody cancelled or refused the file, which goes back to its
    // sender to be offered to the next copy.
    virtual void handBack() = 0;
};

// A file a second start handed over.
struct HandedOverFile {
    QString path;
    std::shared_ptr<HandOverSender> sender; // null: nobody is told anything
};

enum class ReceiverAction {
    Idle,
    Download,          // IsUpdateDownloading -1, start Timer9
    Finish,            // IsUpdateDownloading 0, clear panel 6
    RefuseExplorer,    // a file of the queue refused: "Please close SIS Explorer window before proceed"
    RefuseBatchFiles,  // a file of the queue refused: "Please close Batch Files window before proceed"
    RefuseHandedOver,  // a file of the queue cannot be opened now (gone while it waited): show message
    OpenHandedOver,    // excl.wav, open the file taken from the queue
    OpenDeferred,      // open the file whose open waited for a compile or build
};

struct ReceiverOutcome {
    bool enableConfigurations = true;
    ReceiverAction action = ReceiverAction::Idle;
    bool clearBox = false;
    QString path;
    QString message; // RefuseHandedOver: what the copy shows, naming the file
    // OpenHandedOver, OpenDeferred: handed back through openEnded.
    std::optional<HandedOverFile> file;
};

class CommandReceiver
{
public:
    // Files waiting at once; more are refused.
    static constexpr std::size_t kMaxWaitingFiles = 64;

    ReceiverOutcome tick(const ReceiverTick &t);
    // Queues a file handed over; one whose open cannot even be tried, or
    // one past the bound, is refused at once with the reason.
    void handOver(HandedOverFile file);
    // The open of a file the tick gave out has ended: its sender hears how.
    // Deferred keeps the file for the first idle tick. Returns the text the
    // copy shows for a failure its open did not show itself ("" none).
    // ending: this copy's end was asked for meanwhile; a file not opened
    // goes back to its sender, nothing is said.
    QString openEnded(HandedOverFile file, session::OpenOutcome outcome, const QString &failure,
                      bool ending = false);
    qsizetype waitingFiles() const { return qsizetype(m_queue.size()) + (m_deferred ? 1 : 0); }

private:
    std::optional<HandedOverFile> m_deferred;
    std::deque<HandedOverFile> m_queue;
};

// Timer9: the download text in status panel 6.
struct DownloadTextState {
    bool IsUpdateDownloading = false;
    int DownloadDotCount = 0; // never reset
};

struct DownloadTextTick {
    bool stopTimer = false;
    QString panelText;
    bool showIcon = false;
};

DownloadTextTick downloadTextTick(DownloadTextState &state, bool agentWindowExists);

} // namespace mainwindow
