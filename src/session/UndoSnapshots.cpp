#include "session/UndoSnapshots.h"

#include "platform/UserInteraction.h"
#include "platform/files/FileWriter.h"
#include "session/PackageFile.h"
#include "session/PackageFileFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace session {

namespace {

const QString kTitle = QStringLiteral("Corvane");

std::function<void(int)> g_moveStepHook;
int g_moveStep = 0;

void moveStepDone()
{
    if (g_moveStepHook)
        g_moveStepHook(g_moveStep++);
}

// The digest of a slot file's bytes after its tag.
QByteArray bodyDigestOf(const QByteArray &file, qsizetype tagSize)
{
    return QCryptographicHash::hash(QByteArrayView(file).sliced(std::min(tagSize, file.size())),
                                    QCryptographicHash::Sha256);
}

// Snapshots of histories that ended: this program's earlier sessions, the
// runs that were killed, and the unnamed slots of older versions. Another
// running program's history is left alone.
void removeEndedHistories(const QString &toolFolder)
{
    static const QRegularExpression pattern(QStringLiteral("^undo\\d+(?:-(\\d+)-\\d+)?\\.tmp$"));
    const QDir dir(toolFolder);
    const QStringList names = dir.entryList({QStringLiteral("undo*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        if (m.capturedLength(1) > 0) {
            const pid_t pid = pid_t(m.captured(1).toLongLong());
            if (pid != ::getpid() && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
                continue;
        }
        QFile::remove(dir.filePath(name));
    }
}

// "<pid>-<serial>": no other session, of this run or another, has it.
QString newHistoryName(const QString &toolFolder)
{
    static std::atomic<int> serial{0};
    removeEndedHistories(toolFolder);
    return QString::number(::getpid()) + QLatin1Char('-') + QString::number(++serial);
}

// Writes `content` as slot `slot` of `owner`'s history, owner-only. The
// slot counts as written only once its file is whole. On failure *failure
// says why, unless it holds an earlier failure (nothing is shown).
bool writeSlot(SessionState &content, SessionState &owner, const UndoContext &ctx, int slot, QString *failure)
{
    UndoHistory &h = owner.UndoFiles;
    if (h.name.isEmpty())
        h.name = newHistoryName(ctx.toolFolder);
    h.written.remove(slot);
    h.failed.remove(slot);
    QByteArray file;
    QString why;
    const QByteArray tag = undoTag(slot);
    if (buildPackageFile(content, tag, ctx.programVersion, &file, &why)) {
        const QString path = undoSlotPath(ctx.toolFolder, h.name, slot);
        // No sync: no later run reads a history (the next one removes it),
        // and within this run the digest check stands for the bytes.
        const fileid::WriteResult r = fileid::replaceFile(path, file, fileid::WriteOptions{0600, false});
        if (r) {
            h.written.insert(slot, UndoSlotFile{bodyDigestOf(file, tag.size()), fileid::stampOf(path)});
            return true;
        }
        why = r.message();
    }
    h.failed.insert(slot, why);
    if (failure->isEmpty())
        *failure = why;
    return false;
}

void report(const QString &message)
{
    MsgBox(message, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
}

// The bytes of a slot as this session last wrote them; nullopt, with the
// reason in *refusal, for a slot it did not write, whose write failed or
// whose file is not what was written.
std::optional<QByteArray> readOwnSlot(const SessionState &owner, const UndoContext &ctx, int slot,
                                      const QString &command, QString *refusal)
{
    const UndoHistory &h = owner.UndoFiles;
    const QString path = undoSlotPath(ctx.toolFolder, h.name, slot);
    if (const auto failed = h.failed.constFind(slot); failed != h.failed.cend()) {
        *refusal = command + QStringLiteral(" is not possible here: the snapshot of this step was not written.\r\n")
                   + *failed;
        return std::nullopt;
    }
    const auto written = h.written.constFind(slot);
    const QString notOurs = command + QStringLiteral(" is not possible here: ") + path
                            + QStringLiteral(" is not the snapshot this session last wrote.");
    // Only a regular file of a size we could have written is read.
    const QFileInfo info(path);
    QFile f(path);
    if (h.name.isEmpty() || written == h.written.cend() || !info.isFile() || info.size() > 2 * kInflateCap
        || !f.open(QIODevice::ReadOnly)) {
        *refusal = notOurs;
        return std::nullopt;
    }
    // As much as the file holds, and a byte over, which a file grown since
    // brings and the digest then refuses: a read of the whole cap would
    // take 128 MiB at every undo.
    const QByteArray bytes = f.read(qMin(info.size(), 2 * kInflateCap) + 1);
    const QByteArray tag = undoTag(slot);
    if (f.error() != QFileDevice::NoError || !bytes.startsWith(tag)
        || bodyDigestOf(bytes, tag.size()) != written->bodyDigest) {
        *refusal = notOurs;
        return std::nullopt;
    }
    return bytes;
}

// The session becomes the snapshot's; a snapshot that does not read
// changes nothing.
bool adoptSnapshot(SessionState &s, const QByteArray &bytes, const QString &path, const UndoContext &ctx)
{
    PackageReadResult r = readPackageBytes(bytes, path, PackageReadMode::Undo, s, ctx.colours);
    if (!r.ok) {
        MsgBox(r.message, MsgButtons::Ok, MsgIcon::Critical, kTitle);
        return false;
    }
    s = std::move(r.candidate);
    return true;
}

// Moves slot `from` to slot `to`: the file keeps its bytes but the tag,
// rewritten in place to the new number (the compressed body does not depend
// on it), and is renamed over the new slot, so a move costs the same
// whatever the session's size. A slot that is not this session's own, or
// whose file is no longer the one it wrote (another file, a link, changed
// since), ends the move. A kill between the two steps leaves a file whose
// tag and name disagree, of a history no run loads again: the next history
// removes it with the rest.
bool moveSlot(SessionState &owner, const UndoContext &ctx, int from, int to)
{
    UndoHistory &h = owner.UndoFiles;
    const auto written = h.written.constFind(from);
    if (h.name.isEmpty() || written == h.written.cend())
        return false;
    UndoSlotFile moved = *written;
    h.written.remove(from);
    h.written.remove(to);
    h.failed.remove(to);
    if (!fileid::rewriteHeadAndRename(undoSlotPath(ctx.toolFolder, h.name, from),
                                      undoSlotPath(ctx.toolFolder, h.name, to), undoTag(to), moved.stamp,
                                      moveStepDone))
        return false;
    moveStepDone();
    h.written.insert(to, moved);
    return true;
}

// Slot 1 takes `older`, the state the change about to be made (or just
// made) starts from; no earlier slot is reached any more.
void restartHistory(SessionState &s, SessionState &older, const UndoContext &ctx, QString *failure)
{
    s.UndoFiles.written.clear();
    s.UndoFiles.failed.clear();
    s.UndoIndex = 1;
    writeSlot(older, s, ctx, 1, failure);
    s.UndoIndex = ctx.undoLimit >= 2 ? 2 : 1;
}

} // namespace

QString undoSlotPath(const QString &toolFolder, const QString &history, int slot)
{
    return toolFolder + QStringLiteral("undo") + QString::number(slot) + QLatin1Char('-') + history
           + QStringLiteral(".tmp");
}

bool writeUndoSnapshot(SessionState &s, const UndoContext &ctx, int slot)
{
    QString failure;
    if (writeSlot(s, s, ctx, slot, &failure))
        return true;
    report(failure);
    return false;
}

QString modifiedOutputName(const QString &outputSisPath, int targetPlatform)
{
    if (outputSisPath.contains(QLatin1String("-modified"), Qt::CaseInsensitive))
        return outputSisPath;
    const QString platformExt = targetPlatform != 0 ? QStringLiteral(".sisx") : QStringLiteral(".sis");
    // Only the file name's own extension counts, never a ".sis" in a folder name.
    qsizetype nameStart = std::max(outputSisPath.lastIndexOf(QLatin1Char('/')),
                                   outputSisPath.lastIndexOf(QLatin1Char('\\'))) + 1;
    qsizetype dot = outputSisPath.lastIndexOf(QLatin1Char('.'));
    if (dot >= nameStart) {
        QString ext = outputSisPath.mid(dot).toLower();
        if (ext == QLatin1String(".sisx"))
            return outputSisPath.left(dot) + QStringLiteral("-modified.sisx");
        if (ext == QLatin1String(".sis"))
            return outputSisPath.left(dot) + QStringLiteral("-modified") + platformExt;
    }
    return outputSisPath + QStringLiteral("-modified") + platformExt;
}

void SaveUndo(SessionState &s, const UndoContext &ctx, bool sessionTabCurrent, const SessionState *before)
{
    if (!sessionTabCurrent || ctx.undoLimit < 1)
        return;
    // The snapshot writer stamps the state it writes: `before` goes as a copy.
    std::optional<SessionState> copy;
    SessionState *older = before ? &copy.emplace(*before) : &s;
    // The first failure is the one shown: the others of this step have the
    // same cause.
    QString failure;
    if (s.UndoIndex <= 0)
        s.UndoIndex = 1;
    if (s.UndoIndex > ctx.undoLimit) {
        // The limit was lowered below the current slot: start again.
        restartHistory(s, *older, ctx, &failure);
    } else {
        writeSlot(*older, s, ctx, s.UndoIndex, &failure);
        s.UndoIndex += 1;
        if (s.UndoIndex > ctx.undoLimit) {
            s.UndoIndex = ctx.undoLimit;
            bool rotated = true;
            for (int i = 2; i <= ctx.undoLimit && rotated; ++i)
                rotated = moveSlot(s, ctx, i, i - 1);
            if (!rotated)
                restartHistory(s, *older, ctx, &failure);
        }
    }
    s.UndoTop = s.UndoIndex;

    // The slot of the current state.
    writeSlot(s, s, ctx, s.UndoIndex, &failure);
    if (!failure.isEmpty())
        report(failure);
    if (!s.OpenedSisPath.isEmpty()) {
        // A session made from an opened SIS file is being changed.
        s.PackageFileCount = 0;
        s.ExtractableFileCount = 0;
        s.OutputSisPath = modifiedOutputName(s.OutputSisPath, s.TargetPlatform);
        s.SessionTabCaption = s.OutputSisPath;
    }
}

bool OpenUndoFile(SessionState &s, const UndoContext &ctx)
{
    QString refusal;
    const std::optional<QByteArray> bytes = readOwnSlot(s, ctx, s.UndoIndex, QStringLiteral("Undo"), &refusal);
    if (!bytes) {
        report(refusal);
        return false;
    }
    return adoptSnapshot(s, *bytes, undoSlotPath(ctx.toolFolder, s.UndoFiles.name, s.UndoIndex), ctx);
}

namespace {

// One step from the current slot to slot `to` (0: nothing to load). The
// slot to load is checked first: a refused step changes nothing. The
// present state goes into the current slot, so the opposite step can come
// back to it; when that write fails it is said, and the step goes on.
bool step(SessionState &s, const UndoContext &ctx, int to, const QString &command)
{
    std::optional<QByteArray> bytes;
    if (to >= 1) {
        QString refusal;
        bytes = readOwnSlot(s, ctx, to, command, &refusal);
        if (!bytes) {
            report(refusal);
            return false;
        }
    }
    const int from = s.UndoIndex;
    QString failure;
    if (!writeSlot(s, s, ctx, from, &failure))
        report(failure);
    s.UndoIndex = to;
    if (bytes && !adoptSnapshot(s, *bytes, undoSlotPath(ctx.toolFolder, s.UndoFiles.name, to), ctx)) {
        s.UndoIndex = from;
        return false;
    }
    return true;
}

} // namespace

void testing::setSlotMoveStepHook(std::function<void(int step)> hook)
{
    g_moveStepHook = std::move(hook);
    g_moveStep = 0;
}

void undo(SessionState &s, const UndoContext &ctx)
{
    if (s.UndoIndex > s.UndoTop)
        s.UndoIndex = s.UndoTop;
    // At slot 1 the current state is stored in slot 1 and the position
    // drops to 0, where no snapshot exists: the session stays as it is,
    // and a Redo from 0 comes back to slot 1.
    if (s.UndoIndex < 1)
        return;
    if (!step(s, ctx, s.UndoIndex - 1, QStringLiteral("Undo")))
        return;
    s.LastUndoOperation = QStringLiteral("undo");
    s.IsSessionSaved = false;
}

void redo(SessionState &s, const UndoContext &ctx)
{
    if (s.UndoIndex < 0 || s.UndoIndex >= s.UndoTop)
        return;
    if (!step(s, ctx, s.UndoIndex + 1, QStringLiteral("Redo")))
        return;
    s.LastUndoOperation = QStringLiteral("redo");
    s.IsSessionSaved = false;
}

} // namespace session
