/*
 * Turns a set of bitmaps, kept as numbered files in a work folder, into and out of an MBM file by
 * running bmconv, and imports or resizes single pictures in it. The jobs share one pattern:
 * start() sets the state to Running, tick() moves the work on a little, and the state ends as Done
 * or Failed. The two bmconv jobs delete op.res before a run and then poll it for the words that
 * tell success from failure. Import and edit do their file work on a std::async thread and change
 * their own copy of the set on the ticking thread, once the future is ready. Bitmap numbers count
 * from 1 in file names and messages, while the vectors are indexed from 0.
 */
#include "converter/PictomillJobs.h"

#include "converter/WorkFolder.h"
#include "converter/image/FreeImageLayer.h"
#include "converter/mbm/MbmCodec.h"
#include "converter/mbm/MbmColour.h"
#include "platform/Folders.h"
#include "platform/files/FileWriter.h"
#include "platform/toolrun/ToolBatchRun.h"

#include <QFile>

#include <algorithm>

namespace pictomill {

namespace {

// A file that cannot be opened reads the same as an empty one. The jobs that poll op.res rely on
// this, since the tool may not have created it yet when a tick looks.
QByteArray readAllOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `why` is set only when the write fails, so a caller may pass its error string without it being
// overwritten on success.
bool writeText(const QString &path, const QByteArray &bytes, QString *why = nullptr)
{
    const fileid::WriteResult written = fileid::replaceFile(path, bytes);
    if (!written && why)
        *why = written.message();
    return written.ok;
}

// Text that does not parse counts as 0, so a row with a bad size gives a zero side and not an
// error.
int wholeOf(const QString &text)
{
    const auto v = parseNumber(text);
    return v ? int(roundHalfEven(*v)) : 0;
}

} // namespace

// The five lists run parallel by bitmap, so they are emptied together.
void BitmapSet::clear()
{
    rows.clear();
    widths.clear();
    heights.clear();
    itemTexts.clear();
    sources.clear();
}

// Brings the derived lists back in line with `rows`. `sources` cannot be worked out from the rows
// and is left alone, so whoever adds a row must add its source too.
void BitmapSet::rebuildItems()
{
    widths.clear();
    heights.clear();
    itemTexts.clear();
    for (int r = 0; r < count(); ++r) {
        widths.push_back(wholeOf(rows[size_t(r)][BitmapRow::PixelWidth]));
        heights.push_back(wholeOf(rows[size_t(r)][BitmapRow::PixelHeight]));
        itemTexts << importedItemText(r + 1);
    }
}

// --- launcher -------------------------------------------------------------------

BatchToolLauncher::BatchToolLauncher() = default;
// Defined here and not in the header, because unique_ptr needs the complete ToolBatchRun to delete
// it and the header only declares that class.
BatchToolLauncher::~BatchToolLauncher() = default;

// Each start gets a new run object, and the one before is destroyed. The object is kept even when
// the start fails, because errorString() reads the reason from it.
bool BatchToolLauncher::start(const QString &batchPath, const QString &workFolder, const QString &toolLine)
{
    m_run = std::make_unique<toolrun::ToolBatchRun>();
    toolrun::ToolBatchSpec order;
    order.batchPath = batchPath;
    order.workingFolder = workFolder;
    order.toolLine = toolLine;
    order.console = false;
    return m_run->start(order);
}

QString BatchToolLauncher::errorString() const
{
    return m_run ? m_run->errorString() : QString();
}

bool BatchToolLauncher::running() const
{
    return m_run && m_run->isRunning();
}

void BatchToolLauncher::stop()
{
    if (m_run && m_run->isRunning())
        m_run->close();
}

// --- open -------------------------------------------------------------------------

OpenJob::OpenJob(WorkPlace work, ToolLauncher &launcher) : m_work(std::move(work)), m_launcher(launcher) {}

QString OpenJob::path(const QString &name) const
{
    return folders::joinPath(m_work.binFolder, name);
}

// Clears what an earlier open left, so one job object can be started again. A small file passes
// its whole check inside this call and the listing run is already started on return; a large one
// is still in the Checking stage.
bool OpenJob::start(const QString &mbmPath, int previousCount)
{
    m_state = JobState::Running;
    m_stage = Stage::Checking;
    m_source = mbmPath;
    m_previousCount = previousCount;
    m_dropped = false;
    m_status.clear();
    m_error.clear();
    m_set.clear();
    m_done = 0;
    m_checked = 0;
    QFile f(mbmPath);
    if (!f.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("Error: cannot open multi-bitmap file %1: %2").arg(mbmPath, f.errorString()));
        return false;
    }
    // The whole file is held in memory until the check is over; refuse() and dropPreviousAndList()
    // both release it.
    m_bytes = f.readAll();
    const mbm::Listing l = mbm::listMbm(m_bytes);
    if (l.outcome != mbm::Outcome::Read) {
        // Worded as bmconv words its refusals.
        refuse(QStringLiteral("Error: %1: %2").arg(mbmPath, l.error));
        return false;
    }
    m_toCheck = l.bitmaps;
    // This may end the job through a refused bitmap, a failed copy or a failed launch, so the
    // return value is taken from the state afterwards.
    checkSome();
    return m_state == JobState::Running;
}

// Ends the job while the previous set is still whole: it is reached only before
// dropPreviousAndList(), so m_dropped stays false and the window can go on showing the old set.
void OpenJob::refuse(const QString &error)
{
    m_error = error;
    m_state = JobState::Failed;
    m_status = QStringLiteral("Ready");
    m_bytes.clear();
    m_toCheck.clear();
}

// The bitmaps unpack as bmconv's unpack run will unpack them; a file of many
// large bitmaps is checked over several ticks.
void OpenJob::checkSome()
{
    // 64 MiB of unpacked rows for each call. A bitmap is always unpacked whole, so the budget may
    // be overrun: with three bitmaps of 40 MiB, the first leaves about 24 MiB, the second takes it
    // below zero, and the third waits for the next tick.
    constexpr qint64 kBytesPerTick = qint64(64) << 20;
    qint64 budget = kBytesPerTick;
    while (m_checked < m_toCheck.size() && budget > 0) {
        const mbm::Unpacked u = mbm::unpackRows(m_bytes, m_toCheck[m_checked]);
        // Counted before the result is looked at, so the refusal below names the bitmap from 1:
        // index 2 is reported as bitmap 3.
        ++m_checked;
        if (!u.ok) {
            refuse(QStringLiteral("Error: %1: bitmap %2: %3").arg(m_source, QString::number(m_checked), u.error));
            return;
        }
        // The extra 1 makes a bitmap with no row bytes use up some of the budget as well.
        budget -= u.rows.size() + 1;
    }
    // A file listing no bitmaps skips the loop and goes straight on to the listing run.
    if (m_checked >= m_toCheck.size())
        dropPreviousAndList();
}

// The point of no return: after this the previous set's files are gone, whatever becomes of the
// new file. It must therefore run only once all bitmaps have unpacked.
void OpenJob::dropPreviousAndList()
{
    m_bytes.clear();
    m_toCheck.clear();
    m_stage = Stage::Listing;
    writeResourceFiles(m_work.installFolder, m_work.binFolder);
    // An op.res left from an earlier run would be read by the next tick as the output of this one.
    for (const char *name : {"op.res", "zarn1.tmp", "zarn.bat"})
        QFile::remove(path(QLatin1String(name)));
    deleteNumberedFiles(m_work.binFolder, m_previousCount);
    // Set before the copy and the launch, so that a failure of either still tells the window that
    // the old set no longer exists.
    m_dropped = true;
    // The run is started only if the copy worked. A failure here leaves m_error empty.
    if (!copyReplacing(m_source, path(QStringLiteral("in.mbm")))
        || !m_launcher.start(path(QStringLiteral("info.bat")), m_work.binFolder, kListingToolLine))
        m_state = JobState::Failed;
}

// Takes either the tool's output or a message built in this class, turned to UTF-8 so that both go
// the same way. The work copy's name in.mbm is replaced by the path the user opened.
void OpenJob::fail(const QByteArray &output)
{
    m_error = namingUserFile(toolErrorLine(output), QStringLiteral("in.mbm"), m_source);
    m_state = JobState::Failed;
    m_status = QStringLiteral("Ready");
}

// Second run of the same batch file, with the unpack tool line and a command file made for the
// number of bitmaps listed. The stage moves on only after the launcher has accepted the run.
void OpenJob::startUnpack()
{
    // The listing's output must go first, or the Unpacking stage would search the old text for its
    // success word.
    QFile::remove(path(QStringLiteral("op.res")));
    QString why;
    if (!writeText(path(QStringLiteral("cont.txt")), unpackCommandText(m_set.count()), &why)) {
        fail(QStringLiteral("The unpack run of bmconv could not be started: %1").arg(why).toUtf8());
        return;
    }
    if (!m_launcher.start(path(QStringLiteral("info.bat")), m_work.binFolder, kUnpackToolLine)) {
        fail(QStringLiteral("The unpack run of bmconv could not be started: %1").arg(m_launcher.errorString()).toUtf8());
        return;
    }
    m_stage = Stage::Unpacking;
    m_status = QStringLiteral("Extracting bitmap files...");
}

// Does one bounded piece of work for the current stage: a share of the check, one look at op.res,
// or one thumbnail. Calls after the job has ended do nothing.
void OpenJob::tick()
{
    if (m_state != JobState::Running)
        return;
    switch (m_stage) {
    case Stage::Checking:
        checkSome();
        return;
    case Stage::Listing: {
        // Whether the run had ended is taken before the read, so that a read
        // after the end is the last one.
        const bool ended = !m_launcher.running();
        const QByteArray text = readAllOf(path(QStringLiteral("op.res")));
        if (!text.isEmpty())
            m_status = QStringLiteral("Gathering bitmap information...");
        // The output may be caught half written. If it announces 3 bitmaps and 2 rows have parsed
        // so far, neither this test nor a failure applies while the run goes on, and the next tick
        // parses the file afresh.
        const ListingParse l = parseListing(text);
        if (l.found && l.complete && int(l.rows.size()) == l.count) {
            m_set.rows = l.rows;
            m_set.widths = l.widths;
            m_set.heights = l.heights;
            // Every bitmap of an opened set has the same source, the MBM file itself.
            for (int i = 0; i < m_set.count(); ++i)
                m_set.sources << m_source;
            startUnpack();
        } else if (ended && l.found && l.count == 0) {
            // An ended run that lists zero bitmaps is a good result: the job is Done with an empty
            // set and no unpack run is made.
            deleteFixedWorkFiles(m_work.binFolder);
            m_state = JobState::Done;
            m_stage = Stage::Finished;
            m_status = QStringLiteral("Ready");
        } else if (ended) {
            fail(text);
        }
        return;
    }
    case Stage::Unpacking: {
        const bool ended = !m_launcher.running();
        const QByteArray text = readAllOf(path(QStringLiteral("op.res")));
        // The success word decides, whether or not the run has ended yet; the end of the run
        // matters only when the word is absent.
        if (text.toLower().contains("success.")) {
            m_stage = Stage::Thumbnails;
            m_status = QStringLiteral("Creating thumbnails...");
        } else if (ended) {
            fail(text);
        }
        return;
    }
    case Stage::Thumbnails: {
        // One thumbnail a tick keeps the window answering and lets progress() move.
        if (m_done < m_set.count()) {
            const int i = m_done + 1;
            // A work bitmap that cannot be loaded is passed over and still counted as done. Only a
            // thumbnail that fails to save ends the job.
            image::Image img = image::load(path(bitmapFileName(i)), image::Bmp);
            // The fitted sides are raised to at least 1 below: for a very long, thin picture a
            // fitted height of 0.25 would round to 0, which is no image size.
            const Fit fit = boxFit(m_set.widths[size_t(i - 1)], m_set.heights[size_t(i - 1)], m_work.thumbWidth,
                                   m_work.thumbHeight);
            // A thumbnail that cannot be written is said, not left blank.
            QString why;
            if (img
                && !image::saveJpegThumbnail(img.get(), int(std::max<qint64>(1, roundHalfEven(fit.width))),
                                             int(std::max<qint64>(1, roundHalfEven(fit.height))),
                                             path(thumbFileName(i)), &why)) {
                fail((QStringLiteral("Error: ") + why).toUtf8());
                return;
            }
            ++m_done;
        }
        // Tested in the same tick as the last thumbnail, so no extra tick is needed. The item
        // texts are filled here, which means set() has none of them before the job is Done.
        if (m_done >= m_set.count()) {
            deleteFixedWorkFiles(m_work.binFolder);
            for (int i = 1; i <= m_set.count(); ++i)
                m_set.itemTexts << openedItemText(i, m_set.widths[size_t(i - 1)], m_set.heights[size_t(i - 1)]);
            m_status = QStringLiteral("Rendering thumbnail images...");
            m_stage = Stage::Finished;
            m_state = JobState::Done;
        }
        return;
    }
    case Stage::Finished:
        return;
    }
}

// Stops the job from acting on further ticks. A bmconv run still going belongs to the launcher and
// is not ended here, and work files already made stay in the folder.
void OpenJob::cancel()
{
    if (m_state == JobState::Running)
        m_state = JobState::Failed;
}

// --- write ------------------------------------------------------------------------

namespace {

// One depth option of bmconv: bits per pixel, colour or grey.
struct Depth {
    int bpp;
    bool colour;
};

// The depth a row's option writes it at.
Depth depthOf(const BitmapRow &row)
{
    // Reads the depth back out of the option text, so the plan tests what the command will really
    // ask for. "/c24" gives 24 bits in colour, and "/4" gives 4 bits in grey.
    const QString option = depthOption(row[BitmapRow::Bpp], row[BitmapRow::Colour]);
    const bool colour = option.startsWith(QLatin1String("/c"));
    return {option.mid(colour ? 2 : 1).toInt(), colour};
}

// Whether bmconv, writing pixels of these colours (0xAARRGGBB, each once)
// at a depth, gives every one back exactly, transparency included. bmconv
// maps each colour alone (no dithering), and its one rule over the whole
// picture (the two colours of a 1-bit one) counts colours, so the distinct
// colours stand for the picture.
bool depthKeeps(const std::vector<quint32> &colours, bool hasAlpha, Depth d)
{
    if (colours.empty())
        return true;
    // The colours are laid out as a picture one pixel high, one pixel for each, then packed and
    // unpacked again. Pixel k stands for colour k, so comparing the two vectors tests every
    // colour.
    const qint32 n = qint32(colours.size());
    // Alpha is stored only at 32-bit colour. At any other depth a picture is tried without it, and
    // the comparison below covers all 32 bits of each value.
    const quint32 flag = !d.colour ? mbm::Greyscale : (d.bpp == 32 && hasAlpha) ? mbm::ColourAlpha : mbm::Colour;
    const QByteArray rows =
        mbm::fromArgb(colours, n, 1, quint32(d.bpp), flag, d.colour && d.bpp == 8 ? &mbm::resourcePalette() : nullptr);
    // No rows means the colours could not be packed at this depth, which counts as not kept.
    if (rows.isEmpty())
        return false;
    mbm::BitmapInfo info;
    info.width = n;
    info.height = 1;
    info.bpp = quint32(d.bpp);
    info.colourFlag = flag;
    const std::vector<quint32> back = mbm::toArgb(info, rows);
    return back == colours;
}

} // namespace

// Works on a copy of the rows, so the set on screen keeps its own depths and only the written file
// uses the changed ones. Every bitmap is decoded here, on the caller's thread.
WritePlan planWrite(const BitmapSet &set, const QString &binFolder)
{
    WritePlan plan;
    plan.rows = set.rows;
    for (size_t i = 0; i < plan.rows.size(); ++i) {
        BitmapRow &row = plan.rows[i];
        const image::Pixels px = image::loadPixels(folders::joinPath(binFolder, bitmapFileName(int(i) + 1)));
        // Unread, it is written as it stands: bmconv says why it cannot read it.
        if (!px.ok)
            continue;
        // Reduces the picture to its distinct colours, so that trying several depths costs little:
        // pixels red, blue, red, red become two values. unique() drops only neighbouring
        // duplicates, which is why the sort comes first.
        std::vector<quint32> colours = px.argb;
        std::sort(colours.begin(), colours.end());
        colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        // A picture of a colour palette below 4 bits is written at its
        // smallest colour depth that keeps it (its row's option holds any).
        bool ok = false;
        const int bits = row[BitmapRow::Bpp].trimmed().toInt(&ok);
        const bool palettized = ok && bits >= 1 && bits <= 3
                                && row[BitmapRow::Colour].compare(QLatin1String("Palettized"), Qt::CaseInsensitive) == 0;
        // A row marked Palettized at 1 to 3 bits always goes on to the search, even if its present
        // option would keep the colours. Other rows stay as they are when their own depth keeps
        // everything.
        if (!palettized && depthKeeps(colours, px.hasAlpha, depthOf(row)))
            continue;
        // The smallest depth that keeps every colour: a grey one for a
        // picture all of greys, else a colour one.
        const bool grey = !px.hasAlpha && std::all_of(colours.begin(), colours.end(), [](quint32 p) {
            return ((p >> 16) & 0xFF) == ((p >> 8) & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF);
        });
        // The order is the preference, since the first depth that keeps all colours wins. For a
        // grey picture where 1 and 2 bits lose a shade and 4 bits keep them, the row becomes "4"
        // and "Greyscale", and 8 bits and the colour depths are not tried.
        std::vector<Depth> candidates;
        if (grey)
            candidates = {{1, false}, {2, false}, {4, false}, {8, false}};
        for (int bpp : {4, 8, 12, 16, 24, 32})
            candidates.push_back({bpp, true});
        bool kept = false;
        for (const Depth d : candidates)
            if (depthKeeps(colours, px.hasAlpha, d)) {
                row[BitmapRow::Bpp] = QString::number(d.bpp);
                row[BitmapRow::Colour] = d.colour ? QStringLiteral("Colour") : QStringLiteral("Greyscale");
                kept = true;
                break;
            }
        // The row keeps its own depth here, and the bitmap's number, from 1, goes into the list
        // the user is asked about.
        if (!kept)
            plan.changing.push_back(int(i) + 1);
    }
    return plan;
}

QString changingPicturesMessage(const std::vector<int> &changing, const QStringList &sources)
{
    QStringList names;
    for (const int i : changing) {
        // value() gives an empty string for an index past the end, so a source list shorter than
        // the set leads to the plain "bitmap 3" form.
        const QString source = sources.value(i - 1);
        names << (source.isEmpty() ? QStringLiteral("bitmap %1").arg(i) : QStringLiteral("bitmap %1 (%2)").arg(i).arg(source));
    }
    return QStringLiteral("No depth of a multi-bitmap file keeps the colours of these pictures; written, they "
                          "will change:\r\n")
           + names.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\nWrite the file all the same?");
}

WriteJob::WriteJob(WorkPlace work, ToolLauncher &launcher) : m_work(std::move(work)), m_launcher(launcher) {}

bool WriteJob::start(const BitmapSet &set, const QString &targetPath, const WritePlan *plan)
{
    // Failed until everything below has worked, so each early return leaves the job ended. Running
    // is set only once the tool has started.
    m_state = JobState::Failed;
    m_target = targetPath;
    m_sources = set.sources;
    m_error.clear();
    m_outOfMemory = false;
    const QString bin = m_work.binFolder;
    m_bitmaps.clear();
    // Stamped before the command file is written and the tool starts, so that a bitmap altered at
    // any time from here to the end of the run is noticed.
    for (int i = 1; i <= set.count(); ++i)
        m_bitmaps.push_back(fileid::stampOf(folders::joinPath(bin, bitmapFileName(i))));
    m_targetAtStart = fileid::stampOf(targetPath);
    // The steps stop at the first failure, and that step fills m_error. planWrite() runs only when
    // no plan was passed in; its list of changing pictures is then dropped, so a caller that wants
    // to ask the user must plan beforehand and pass the result.
    if (!writeResourceFiles(m_work.installFolder, bin, &m_error)
        || !writeText(folders::joinPath(bin, QStringLiteral("cont2.txt")), writeCommandText(plan ? plan->rows : planWrite(set, bin).rows), &m_error))
        return false;
    // A "success" left over from an earlier run would make the first tick copy out a file this run
    // has not made.
    QFile::remove(folders::joinPath(bin, QStringLiteral("op.res")));
    if (!m_launcher.start(folders::joinPath(bin, QStringLiteral("make.bat")), bin, kWriteToolLine)) {
        m_error = QStringLiteral("bmconv could not be started: %1").arg(m_launcher.errorString());
        return false;
    }
    m_state = JobState::Running;
    return true;
}

void WriteJob::tick()
{
    if (m_state != JobState::Running)
        return;
    const QString bin = m_work.binFolder;
    // Taken before op.res is read: if the run had already ended, the text read next is complete,
    // and a missing success word can be trusted to mean failure.
    const bool ended = !m_launcher.running();
    const QByteArray text = readAllOf(folders::joinPath(bin, QStringLiteral("op.res")));
    const QByteArray lower = text.toLower();
    // Looked for first, so it wins even if the output also holds the word success. It is reported
    // through outOfMemory() and leaves m_error empty.
    if (lower.contains("out of memory")) {
        m_outOfMemory = true;
        m_state = JobState::Failed;
    } else if (lower.contains("success")) {
        // What bmconv read is the set as it was when the job started, and
        // the file to replace is the one the user was asked about.
        if (const QString changed = changedSinceStart(); !changed.isEmpty()) {
            m_error = changed;
            m_state = JobState::Failed;
            return;
        }
        QString reason;
        // The target is first touched here, after the stamps have been compared. The work files
        // are cleared away only when the copy has succeeded.
        if (!copyReplacing(folders::joinPath(bin, QStringLiteral("out.mbm")), m_target, &reason)) {
            m_error = QStringLiteral("%1 could not be written: %2").arg(m_target, reason);
            m_state = JobState::Failed;
            return;
        }
        deleteFixedWorkFiles(bin);
        m_state = JobState::Done;
    } else if (ended) {
        // Two replacements, one inside the other: out.mbm becomes the user's target, then names of
        // work bitmaps become bitmap numbers with their sources.
        m_error = namingBitmaps(namingUserFile(toolErrorLine(text), QStringLiteral("out.mbm"), m_target), m_sources);
        m_state = JobState::Failed;
    }
}

// Compares fresh stamps with those of start() and reports the first difference, bitmaps before the
// target. An empty result lets the copy go ahead.
QString WriteJob::changedSinceStart() const
{
    for (size_t i = 0; i < m_bitmaps.size(); ++i) {
        const QString work = bitmapFileName(int(i) + 1);
        if (fileid::stampOf(folders::joinPath(m_work.binFolder, work)) != m_bitmaps[i])
            return namingBitmaps(QStringLiteral("Error: %1 was changed while the Multi Bitmap file was made").arg(work),
                                 m_sources);
    }
    if (fileid::stampOf(m_target) != m_targetAtStart)
        return QStringLiteral("%1 was changed by another program while the Multi Bitmap file was made; it was not "
                              "replaced.")
            .arg(m_target);
    return {};
}

// With the state no longer Running, tick() returns at once, so a run that finishes later does not
// reach the target.
void WriteJob::cancel()
{
    if (m_state == JobState::Running)
        m_state = JobState::Failed;
}

// --- import -----------------------------------------------------------------------

namespace {

// Reads one image and writes its work files, off the window's thread: the
// thumbnail as JPEG data and the full picture as a BMP file, bitmap i.
ImportJob::Read readForImport(const QString &path, int format, int i, const WorkPlace &work,
                              const std::atomic<bool> &cancelled)
{
    ImportJob::Read r;
    r.source = path;
    // What a header declares is checked before the pixels are decoded (a
    // few bytes can claim gigabytes), and a file cut short or reported
    // damaged is refused: each refusal is named to the user. Sides the
    // edit frame refuses are refused here too.
    image::Opened opened = image::open(path, format, [](qint64 w, qint64 h, int) {
        // Returning true refuses the file. Sides of zero or less are not put to sideAllowed(). The
        // size is judged at 32 bits, the largest depth planWrite() may choose, so the picture can
        // still be written later.
        return (w > 0 && !sideAllowed(w)) || (h > 0 && !sideAllowed(h)) || mbm::beyondFileStore(w, h, 32);
    });
    if (!opened.image) {
        r.refusal = QStringLiteral("Error: ") + opened.refusal;
        return r;
    }
    image::Image img = std::move(opened.image);
    // The work files, the preview and bmconv take 8 bits per channel: a
    // picture of 16 comes in as that ordinary kind, and its row says so.
    if (!image::isOrdinaryBitmap(img.get()))
        if (image::Image ordinary = image::toOrdinaryBitmap(img.get()))
            img = std::move(ordinary);
    // The one look at the flag. Nothing is on disk yet, and a result neither joined nor refused is
    // ignored by take(). A cancel after this point lets the read finish, and cancel() removes its
    // files.
    if (cancelled)
        return r;
    const int w = image::width(img.get()), h = image::height(img.get());
    const Fit fit = boxFit(w, h, work.thumbWidth, work.thumbHeight);
    r.thumbnail = folders::joinPath(work.binFolder, thumbFileName(i));
    // The thumbnail is loaded back after saving, so one that was written but cannot be read also
    // counts as a failure.
    if (!image::saveJpegThumbnail(img.get(), int(std::max<qint64>(1, roundHalfEven(fit.width))),
                                  int(std::max<qint64>(1, roundHalfEven(fit.height))), r.thumbnail, nullptr)
        || !image::load(r.thumbnail)) {
        QFile::remove(r.thumbnail);
        r.refusal = QStringLiteral("Error: %1: its thumbnail could not be made").arg(path);
        return r;
    }
    // The row describes the picture after any conversion to 8 bits per channel, which is what the
    // work bitmap holds.
    r.row[BitmapRow::PixelWidth] = QString::number(w);
    r.row[BitmapRow::PixelHeight] = QString::number(h);
    r.row[BitmapRow::TwipWidth] = QStringLiteral("0");
    r.row[BitmapRow::TwipHeight] = QStringLiteral("0");
    r.row[BitmapRow::Bpp] = QString::number(image::bitsPerPixel(img.get()));
    r.row[BitmapRow::Colour] = colourTypeName(image::colourType(img.get()));
    r.row[BitmapRow::Compression] = QStringLiteral("No Compression");
    r.row[BitmapRow::Ratio] = QStringLiteral("0%");
    r.bitmap = folders::joinPath(work.binFolder, bitmapFileName(i));
    // Same width and height as before, so the sizes in the row hold whether this copy or, if it
    // could not be made, the picture itself is saved.
    image::Image full = image::rescale(img.get(), w, h, image::Bicubic);
    // Without its work bitmap the picture is not imported: a thumbnail of it
    // would stand for a file a later Convert cannot find.
    QString why;
    if (!image::save(full ? full.get() : img.get(), image::Bmp, r.bitmap, &why)) {
        QFile::remove(r.thumbnail);
        r.refusal = QStringLiteral("Error: %1 is not imported: %2").arg(path, why);
        return r;
    }
    // Set last and nowhere else: every earlier return leaves it false, and take() then adds no
    // row.
    r.joined = true;
    return r;
}

} // namespace

ImportJob::ImportJob(WorkPlace work) : m_work(std::move(work)) {}

// The reading thread must not outlive the job, and a half-finished import must not leave files
// behind, so both are settled through cancel().
ImportJob::~ImportJob()
{
    cancel();
}

// Works on a copy of the set, which the caller fetches with set() afterwards. No read may be in
// flight from an earlier start: m_reading is not looked at here, and the next tick would take its
// result into the new set.
void ImportJob::start(const QStringList &paths, const BitmapSet &set)
{
    m_paths = paths;
    m_next = 0;
    m_set = set;
    m_refusals.clear();
    m_lastThumb.clear();
    // A new flag for each import, so that one set by an earlier cancel() does not stop this one.
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    m_state = JobState::Running;
    writeResourceFiles(m_work.installFolder, m_work.binFolder);
}

// Sizes and item texts are rebuilt for the whole set, not just the new rows, so bitmaps that came
// from an opened file get the import's form of item text too.
void ImportJob::finish()
{
    m_set.rebuildItems();
    deleteFixedWorkFiles(m_work.binFolder);
    m_state = JobState::Done;
}

// Row and source are added together to keep the two lists parallel; widths, heights and item texts
// follow in finish(). A refused file leaves only its message.
void ImportJob::take(const Read &r)
{
    if (r.joined) {
        m_set.rows.push_back(r.row);
        m_set.sources << r.source;
        m_lastThumb = r.thumbnail;
    } else if (!r.refusal.isEmpty()) {
        m_refusals << r.refusal;
    }
}

// Keeps at most one read in flight. The finished one is taken before the next starts, which is
// what makes count() + 1 the right number for the next bitmap.
void ImportJob::tick()
{
    if (m_state != JobState::Running)
        return;
    if (m_reading.valid()) {
        // A wait of zero seconds only asks whether the result is there. get() then empties the
        // future, so valid() is false until another read is started.
        if (m_reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        take(m_reading.get());
    }
    while (m_next < m_paths.size()) {
        // Advanced before the file is judged, so progress() counts skipped and refused files as
        // well. Paths that are no import candidates are passed over without a message.
        const QString p = m_paths[m_next++];
        if (!isImportCandidate(p))
            continue;
        const int format = importFormat(p);
        if (format < 0) {
            // Named to the user like any other file left out; the rest of
            // the list is still imported.
            m_refusals << QStringLiteral("Error: %1 is not imported: its name has no ending of a picture type the import reads")
                              .arg(p);
            continue;
        }
        // Everything is captured by value, and the flag through its shared pointer, so the thread
        // does not touch the job's members. A refused file uses up no number: with 3 bitmaps in
        // the set, if the first path is refused, the second is read as bitmap 4 too.
        m_reading = std::async(std::launch::async, [p, format, i = m_set.count() + 1, work = m_work,
                                                    cancelled = m_cancelled] {
            return readForImport(p, format, i, work, *cancelled);
        });
        return;
    }
    // Reached only with the list used up and no read outstanding.
    finish();
}

void ImportJob::cancel()
{
    // Raised before the wait below, so a read that has not yet passed its check can end early. At
    // worst the caller waits for the rest of one file.
    if (m_cancelled)
        *m_cancelled = true;
    if (m_reading.valid()) {
        // Its bitmap number may be taken by what comes next.
        const Read r = m_reading.get();
        // The names are empty if the read ended before choosing them. The result is not passed to
        // take(), so no row refers to the removed files.
        for (const QString &file : {r.thumbnail, r.bitmap})
            if (!file.isEmpty())
                QFile::remove(file);
    }
    if (m_state == JobState::Running)
        m_state = JobState::Failed;
}

// --- edit -------------------------------------------------------------------------

std::optional<EditPlan> planEdit(const BitmapSet &set, int i, const EditRequest &req, const WorkPlace &work,
                                 const QLocale &locale)
{
    if (i < 1 || i > set.count())
        return std::nullopt;
    const BitmapRow &row = set.rows[size_t(i - 1)];
    EditPlan plan;
    plan.i = i;
    plan.percentMode = req.percentMode;
    if (!req.percentMode) {
        // The picture gets the rounded numbers, while the row keeps the text as typed.
        const auto wv = parseNumber(req.widthText, locale), hv = parseNumber(req.heightText, locale);
        if (!wv || !hv)
            return std::nullopt;
        plan.width = roundHalfEven(*wv);
        plan.height = roundHalfEven(*hv);
        plan.widthText = req.widthText;
        plan.heightText = req.heightText;
    } else {
        if (!percentValid(req.percentText, locale))
            return std::nullopt;
        // The parse result is used without a test because percentValid() has just accepted the
        // same text. The percentage is made whole before use: a side of 130 at 33 percent gives
        // 42.9 and becomes 43 pixels.
        const qint64 p = roundHalfEven(*parseNumber(req.percentText, locale));
        const qint64 oldW = wholeOf(row[BitmapRow::PixelWidth]), oldH = wholeOf(row[BitmapRow::PixelHeight]);
        plan.width = roundHalfEven(double(oldW) * double(p) / 100.0);
        plan.height = roundHalfEven(double(oldH) * double(p) / 100.0);
        plan.widthText = percentText(oldW, p, locale);
        plan.heightText = percentText(oldH, p, locale);
    }
    // Applied to the rounded sides in both modes. performEdit() narrows them to int and relies on
    // this range.
    if (!sideAllowed(plan.width) || !sideAllowed(plan.height))
        return std::nullopt;
    // Choice 1 gives 4 bits and 2 gives 8; any other value gives 0, which leaves depth and
    // thumbnail alone.
    plan.depthBits = req.depthChoice == 1 ? 4 : req.depthChoice == 2 ? 8 : 0;
    // The thumbnail box fit uses the size from before this edit.
    const Fit fit = boxFit(set.widths.size() >= size_t(i) ? set.widths[size_t(i - 1)] : plan.width,
                           set.heights.size() >= size_t(i) ? set.heights[size_t(i - 1)] : plan.height, work.thumbWidth,
                           work.thumbHeight);
    plan.thumbWidth = int(std::max<qint64>(1, roundHalfEven(fit.width)));
    plan.thumbHeight = int(std::max<qint64>(1, roundHalfEven(fit.height)));
    return plan;
}

bool performEdit(const EditPlan &plan, const WorkPlace &work, WorkSteps &steps)
{
    // Counts the step just finished, then says whether to go on. A step done while a cancel
    // arrives is still counted.
    const auto step = [&steps] {
        steps.done.fetch_add(1);
        return !steps.cancelled.load();
    };
    if (steps.cancelled.load())
        return false;
    const QString file = folders::joinPath(work.binFolder, bitmapFileName(plan.i));
    image::Image loaded = image::load(file);
    if (!loaded || !step())
        return false;
    // Percent edits are resampled bicubic, pixel edits bilinear.
    image::Image result = image::rescale(loaded.get(), int(plan.width), int(plan.height),
                                         plan.percentMode ? image::Bicubic : image::Bilinear);
    if (!result || !step())
        return false;
    image::Image thumb;
    if (plan.depthBits != 0) {
        // Made from the loaded picture and not from the resized one, so this has to come before
        // loaded is released.
        image::Image small = image::rescale(loaded.get(), plan.thumbWidth, plan.thumbHeight, image::Bilinear);
        thumb = image::reduceDepth(small.get(), plan.depthBits);
        result = image::reduceDepth(result.get(), plan.depthBits);
        if (!thumb || !result)
            return false;
    }
    loaded.reset();
    // The third step and the last look at the token. The save adds the fourth, so done reaches
    // kEditSteps only when the files are written.
    if (!step())
        return false;
    // From here on the files change: the edit runs to its end.
    if (!image::save(result.get(), image::Bmp, file))
        return false;
    // Without a reduced depth thumb is null and the thumbnail already on disk stays.
    if (thumb && !image::save(thumb.get(), image::Bmp, folders::joinPath(work.binFolder, thumbFileName(plan.i))))
        return false;
    steps.done.fetch_add(1);
    return true;
}

// Expects a plan from planEdit() for this same set, since plan.i is used as an index without a
// test, and should follow a performEdit() that returned true.
void applyPlan(BitmapSet &set, const EditPlan &plan)
{
    BitmapRow &row = set.rows[size_t(plan.i - 1)];
    row[BitmapRow::PixelWidth] = plan.widthText;
    row[BitmapRow::PixelHeight] = plan.heightText;
    if (plan.depthBits != 0) {
        row[BitmapRow::Bpp] = QString::number(plan.depthBits);
        row[BitmapRow::Colour] = QStringLiteral("Colour");
    }
    set.rebuildItems();
}

// The whole edit on the calling thread. The WorkSteps are local, so nothing can cancel it, and
// Refused covers a rejected request as well as failed file work.
EditOutcome applyEdit(BitmapSet &set, int i, const EditRequest &req, const WorkPlace &work, const QLocale &locale)
{
    const std::optional<EditPlan> plan = planEdit(set, i, req, work, locale);
    WorkSteps steps;
    if (!plan || !performEdit(*plan, work, steps))
        return EditOutcome::Refused;
    applyPlan(set, *plan);
    return EditOutcome::Applied;
}

EditJob::EditJob(WorkPlace work) : m_work(std::move(work)) {}

EditJob::~EditJob()
{
    cancel();
}

// The request is planned on the caller's thread, so a bad one is refused at once, before any
// thread starts.
bool EditJob::start(const BitmapSet &set, int i, const EditRequest &request, const QLocale &locale)
{
    const std::optional<EditPlan> plan = planEdit(set, i, request, m_work, locale);
    if (!plan) {
        m_state = JobState::Failed;
        return false;
    }
    m_plan = *plan;
    m_set = set;
    // Shared between job and thread, and new for each edit, so counts and a cancel from an earlier
    // edit do not carry over.
    m_steps = std::make_shared<WorkSteps>();
    m_state = JobState::Running;
    m_working = std::async(std::launch::async,
                           [plan = m_plan, work = m_work, steps = m_steps] { return performEdit(plan, work, *steps); });
    return true;
}

// The one place where the edited row enters m_set. It runs on the thread that calls tick() or
// cancel(), after the worker has returned.
void EditJob::take(bool written)
{
    if (written)
        applyPlan(m_set, m_plan);
    m_state = written ? JobState::Done : JobState::Failed;
}

void EditJob::tick()
{
    if (m_state != JobState::Running || !m_working.valid())
        return;
    if (m_working.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        take(m_working.get());
}

// Sets the token, then waits and lets the worker's answer decide. Stopped before saving it returns
// false and the job is Failed; if the save was already under way and succeeds, the row is updated
// and the job is Done. With no work outstanding the state stays as it is.
void EditJob::cancel()
{
    if (m_steps)
        m_steps->cancelled = true;
    if (m_working.valid())
        take(m_working.get());
}

} // namespace pictomill
