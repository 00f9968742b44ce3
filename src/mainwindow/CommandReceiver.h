#pragma once
// The command box's receiver, ticked every 100 ms: busy greying, the
// update agent's words and paths handed over by a second start. The box is
// compared exactly. A path is taken once (the box is emptied); the words
// "Download" and "Finish" stay and act at every tick. A path whose open had
// to wait for a compile or build is kept here and opened at the first idle
// tick.
//
// Files handed over by second starts wait in a queue, in the order they
// came, and are opened one per idle tick; a file counts as taken (its
// sender is told so) only when it is its turn and this copy can open it.

#include <QString>

#include <deque>
#include <functional>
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
    // An open is under way, or a modal dialog of ours is shown: a path
    // waits in the box (no open nested in a save prompt).
    bool openRunning = false;
    bool modalShown = false;
    // A compile or build runs: a deferred path waits.
    bool compileOrBuildRunning = false;
};

// A file a second start handed over, and its sender's answers.
struct HandedOverFile {
    QString path;
    // The sender still waits for its answer.
    std::function<bool()> waiting;
    // Tells the sender the file was taken; false when the sender has gone
    // meanwhile (the file then counts as not handed over and stays shut).
    std::function<bool()> take;
    std::function<void(const QString &why)> refuse;
};

enum class ReceiverAction {
    Idle,
    Download,          // IsUpdateDownloading -1, start Timer9
    Finish,            // IsUpdateDownloading 0, clear panel 6
    RefuseExplorer,    // box emptied (or a file of the queue refused), "Please close SIS Explorer window before proceed"
    RefuseBatchFiles,  // box emptied (or a file of the queue refused), "Please close Batch Files window before proceed"
    Open,              // box emptied, excl.wav, open the path
    OpenHandedOver,    // excl.wav, open the path taken from the queue (the box is left alone)
    OpenDeferred,      // open the kept path (the box is left alone)
    Hold,              // a path waits in the box
};

struct ReceiverOutcome {
    bool enableConfigurations = true;
    ReceiverAction action = ReceiverAction::Idle;
    bool clearBox = false;
    QString path;
};

class CommandReceiver
{
public:
    ReceiverOutcome tick(const ReceiverTick &t);
    // An open answered Deferred: keep its path for the first idle tick.
    void defer(const QString &path) { m_deferred = path; }
    const std::optional<QString> &deferred() const { return m_deferred; }
    // Queues a file handed over; one whose open cannot even be tried is
    // refused at once, with the reason.
    void handOver(HandedOverFile file);
    qsizetype waitingFiles() const { return qsizetype(m_queue.size()); }

private:
    // The next file of the queue, answered; nullopt when none could be taken.
    std::optional<QString> takeNext();

    std::optional<QString> m_deferred;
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
