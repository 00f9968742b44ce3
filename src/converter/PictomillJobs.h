#pragma once
// Pictomill's long work as jobs: opening an MBM file through bmconv (listing,
// unpacking, thumbnails), writing the set through bmconv, and importing
// images. Each job is a state machine: start() does the first step, the
// window calls tick() from a timer until the job is no longer running, and
// reads state(), status() and progress after each tick. Nothing here waits or
// runs an event loop; bmconv runs through a ToolLauncher the caller gives.
//
//   pictomill::OpenJob job(work, launcher);
//   job.start(path, set.count());
//   // every 100 ms: job.tick(); if (!job.running()) show(job.set());

#include "converter/PictomillRules.h"
#include "converter/mbm/MbmCodec.h"
#include "platform/files/FileStamp.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace toolrun {
class ToolBatchRun;
}

namespace pictomill {

// The open set of bitmaps: row i-1 of the table is bitmap i, with its work
// files file<i>.bmp and thumb<i>.bmp.
struct BitmapSet {
    std::vector<BitmapRow> rows;
    std::vector<int> widths, heights; // whole pixel sizes, as the box fit reads them
    QStringList itemTexts;            // the thumbnail list's items
    // The file each bitmap came from (the opened MBM file or the imported
    // picture), so that a message can name the bitmap rather than its work
    // file.
    QStringList sources;

    int count() const { return int(rows.size()); }
    void clear();
    // After an import or an edit: sizes from the rows, items "1.", "2.", ...
    void rebuildItems();
};

// Runs bmconv's batch files; the batch runs in the work folder.
class ToolLauncher {
public:
    virtual ~ToolLauncher() = default;
    virtual bool start(const QString &batchPath, const QString &workFolder, const QString &toolLine) = 0;
    // False once the last started run has ended (or none was started).
    virtual bool running() const = 0;
    // Why the last start failed (the batch file that could not be written,
    // the program that could not be run).
    virtual QString errorString() const { return {}; }
};

// The launcher of the programs: the platform's tool runner, no console.
class BatchToolLauncher : public ToolLauncher {
public:
    BatchToolLauncher();
    ~BatchToolLauncher() override;
    bool start(const QString &batchPath, const QString &workFolder, const QString &toolLine) override;
    bool running() const override;
    QString errorString() const override;
    // Ends a run still going.
    void stop();

private:
    std::unique_ptr<toolrun::ToolBatchRun> m_run;
};

struct WorkPlace {
    QString installFolder;
    QString binFolder;
    int thumbWidth = 50;
    int thumbHeight = 50;
};

enum class JobState { Idle, Running, Done, Failed };

// Opening an MBM file. The file is checked first, as bmconv will read it,
// before anything of the open set is touched: a file bmconv would refuse
// leaves the set and its work files as they were.
class OpenJob {
public:
    enum class Stage { Checking, Listing, Unpacking, Thumbnails, Finished };

    OpenJob(WorkPlace work, ToolLauncher &launcher);

    // Reads and checks the file (a large one on the following ticks too);
    // once it passes, deletes the previous set's files, copies the file to
    // in.mbm and starts the listing run. False when the job ended at once:
    // the file refused or unreadable (error() says why, the previous set
    // untouched), or the copy or the run failing (no error text).
    bool start(const QString &mbmPath, int previousCount);
    void tick();
    void cancel();

    JobState state() const { return m_state; }
    bool running() const { return m_state == JobState::Running; }
    Stage stage() const { return m_stage; }
    // True once the file passed its check and the previous set's work
    // files are gone: the window then no longer shows that set.
    bool previousDropped() const { return m_dropped; }
    QString status() const { return m_status; }
    // The refusal of the file, or bmconv's error line when it ended without
    // the awaited text, naming the opened file where bmconv named its work
    // copy.
    QString error() const { return m_error; }
    int progress() const { return m_done; }
    int total() const { return int(m_set.rows.size()); }
    const BitmapSet &set() const { return m_set; }

private:
    void checkSome();
    void refuse(const QString &error);
    void dropPreviousAndList();
    void startUnpack();
    void fail(const QByteArray &output);
    QString path(const QString &name) const;

    WorkPlace m_work;
    ToolLauncher &m_launcher;
    JobState m_state = JobState::Idle;
    Stage m_stage = Stage::Checking;
    QString m_source; // the file the user opened
    int m_previousCount = 0;
    bool m_dropped = false;
    QByteArray m_bytes;          // the file while it is checked
    std::vector<mbm::BitmapInfo> m_toCheck;
    size_t m_checked = 0;
    QString m_status;
    QString m_error;
    BitmapSet m_set;
    int m_done = 0;
};

// How the set is written: each bitmap at its row's depth where bmconv
// keeps every colour of it there (transparency included), else at the
// smallest depth that does (a grey one for a picture of greys only). The
// bitmaps no depth keeps (none is known) are named in `changing`, from 1.
// The bitmaps are read from binFolder.
struct WritePlan {
    std::vector<BitmapRow> rows;
    std::vector<int> changing;
};
WritePlan planWrite(const BitmapSet &set, const QString &binFolder);

// The question asked before a write that changes pictures: each named as
// "bitmap i" and the file it came from.
QString changingPicturesMessage(const std::vector<int> &changing, const QStringList &sources);

// Writing the set as an MBM file.
class WriteJob {
public:
    WriteJob(WorkPlace work, ToolLauncher &launcher);

    // Writes cont2.txt (each bitmap at the depth and colour mode of the
    // plan's row, planWrite()'s when none is given), pal.txt and make.bat and starts the run. False when a work file
    // cannot be written or the run cannot start. The bitmaps' work files
    // and the target are taken as they stand now: one changed by the time
    // bmconv has ended fails the job, naming it, and the target is left as
    // it is then.
    bool start(const BitmapSet &set, const QString &targetPath, const WritePlan *plan = nullptr);
    void tick();
    void cancel();

    JobState state() const { return m_state; }
    bool running() const { return m_state == JobState::Running; }
    bool outOfMemory() const { return m_outOfMemory; }
    // The message of the end: bmconv's error line (naming the target where
    // bmconv named its work copy, and a bitmap by its number and source
    // where bmconv named its work file), or the copy's failure; after a
    // failed start, the work file that could not be written and why.
    QString error() const { return m_error; }
    QString target() const { return m_target; }

private:
    WorkPlace m_work;
    ToolLauncher &m_launcher;
    JobState m_state = JobState::Idle;
    // What says a bitmap's work file or the target changed since the start
    // ("" when none did).
    QString changedSinceStart() const;

    QString m_target;
    QStringList m_sources;
    std::vector<fileid::Stamp> m_bitmaps; // file<i>.bmp at the start, i from 1
    fileid::Stamp m_targetAtStart;
    QString m_error;
    bool m_outOfMemory = false;
};

// Importing image files into the set. Each file is read, and its work
// files written, off the window's thread, so that the window stays served
// while a large picture decodes; tick() takes a finished file into the set
// and starts the next.
class ImportJob {
public:
    explicit ImportJob(WorkPlace work);
    // Waits for a file still being read.
    ~ImportJob();
    ImportJob(const ImportJob &) = delete;
    ImportJob &operator=(const ImportJob &) = delete;

    void start(const QStringList &paths, const BitmapSet &set);
    void tick();
    // Stops where the import stands: a file being read is waited for and
    // left out, its work files removed.
    void cancel();

    JobState state() const { return m_state; }
    bool running() const { return m_state == JobState::Running; }
    const BitmapSet &set() const { return m_set; }
    int progress() const { return m_next; }
    int total() const { return int(m_paths.size()); }
    // The thumbnail just written (the preview shows each one as it comes).
    QString lastThumbnail() const { return m_lastThumb; }
    // One line for each file refused, naming it and what is wrong, as
    // bmconv words it ("Error: PATH: damaged BMP file: ...", "Error: PATH
    // is too large (40000 x 40000 pixels)"), or that its name has no ending
    // the import reads; nothing of such a file joins the set, and the
    // import goes on with the next.
    QStringList refusals() const { return m_refusals; }

    // One file as read: its row and thumbnail, or the line refusing it.
    struct Read {
        bool joined = false;
        BitmapRow row;
        QString source;             // the file read
        QString thumbnail, bitmap; // the work files written
        QString refusal;
    };

private:
    void finish();
    void take(const Read &r);

    WorkPlace m_work;
    JobState m_state = JobState::Idle;
    QStringList m_paths;
    int m_next = 0;
    BitmapSet m_set;
    QStringList m_refusals;
    QString m_lastThumb;
    std::future<Read> m_reading;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

// An edit of one bitmap's size and depth.
struct EditRequest {
    bool percentMode = false;
    QString widthText, heightText; // pixel mode, as typed
    QString percentText;           // percent mode
    int depthChoice = 0;           // 0 Normal, 1 "4 bits", 2 "8 bits"
};

enum class EditOutcome { Applied, Refused };

// An edit worked out from the request and the bitmap's row, before any file
// is touched: bitmap i (from 1), its new sides and row texts, the reduced
// depth (0 for none) and the thumbnail's fitted size.
struct EditPlan {
    int i = 0;
    bool percentMode = false;
    qint64 width = 0, height = 0;
    QString widthText, heightText;
    int depthBits = 0;
    int thumbWidth = 1, thumbHeight = 1;
};

// Nothing when the request is refused: a text that is no number, or a side
// outside 1 to 32767 pixels.
std::optional<EditPlan> planEdit(const BitmapSet &set, int i, const EditRequest &request, const WorkPlace &work,
                                 const QLocale &locale = QLocale::system());

// Progress and the cancel token of work done off the window's thread.
struct WorkSteps {
    std::atomic<int> done{0};
    std::atomic<bool> cancelled{false};
};

// The steps of an edit's file work: load, resample, depth, save.
constexpr int kEditSteps = 4;

// Resamples file<i>.bmp and, for a reduced depth, makes the thumbnail
// again; counts each step done and looks at the token before each. The
// files are written last, so an edit cancelled or failed before then
// leaves them as they were. False when they were not written.
bool performEdit(const EditPlan &plan, const WorkPlace &work, WorkSteps &steps);

// The row of the plan's bitmap as the written files now stand.
void applyPlan(BitmapSet &set, const EditPlan &plan);

// Resamples file<i>.bmp (i from 1), rewrites the row and, for a reduced
// depth, the thumbnail, all at once; the row changes only once the file is
// saved. A side outside 1 to 32767 pixels changes nothing.
EditOutcome applyEdit(BitmapSet &set, int i, const EditRequest &request, const WorkPlace &work,
                      const QLocale &locale = QLocale::system());

// An edit run off the window's thread (a large picture takes seconds to
// resample): start() plans it and starts the work, tick() takes the result
// once it is there. cancel() stops it before its files are written; one
// whose files are already being written is waited for and ends Done.
class EditJob {
public:
    explicit EditJob(WorkPlace work);
    ~EditJob();
    EditJob(const EditJob &) = delete;
    EditJob &operator=(const EditJob &) = delete;

    // False when the request is refused (nothing started, nothing changed).
    bool start(const BitmapSet &set, int i, const EditRequest &request, const QLocale &locale = QLocale::system());
    void tick();
    void cancel();

    JobState state() const { return m_state; }
    bool running() const { return m_state == JobState::Running; }
    int progress() const { return m_steps ? m_steps->done.load() : 0; }
    int total() const { return kEditSteps; }
    int bitmap() const { return m_plan.i; }
    // The set with the edited row, once Done.
    const BitmapSet &set() const { return m_set; }

private:
    void take(bool written);

    WorkPlace m_work;
    JobState m_state = JobState::Idle;
    BitmapSet m_set;
    EditPlan m_plan;
    std::shared_ptr<WorkSteps> m_steps;
    std::future<bool> m_working;
};

} // namespace pictomill
