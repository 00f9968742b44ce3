#include "session/UndoSnapshots.h"

#include "platform/UserInteraction.h"
#include "platform/files/FileWriter.h"
#include "session/PackageFile.h"
#include "session/PackageFileFormat.h"

#include <QFile>

#include <optional>

namespace session {

namespace {

// Moves slot `from` to slot `to`: the file is written anew under the new
// number with its tag rewritten (the compressed body does not depend on the
// number), and only then is the old slot removed.
bool moveSlot(const QString &toolFolder, int from, int to)
{
    const QString src = undoSlotPath(toolFolder, from);
    const QString dst = undoSlotPath(toolFolder, to);
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    in.close();
    const QByteArray tag = undoTag(to);
    if (in.error() != QFileDevice::NoError || bytes.size() < tag.size())
        return false;
    bytes.replace(0, tag.size(), tag);
    if (!fileid::replaceFile(dst, bytes, fileid::WriteOptions{-1, false}))
        return false;
    return QFile::remove(src);
}

// A snapshot whose write failed (the box said why) must not leave an
// older file in its slot to be loaded in its place.
void snapshot(SessionState &s, const UndoContext &ctx, int slot)
{
    if (!writeUndoSnapshot(s, ctx, slot))
        QFile::remove(undoSlotPath(ctx.toolFolder, slot));
}

// Slot 1 takes `older`, the state the change about to be made (or just
// made) starts from.
void restartHistory(SessionState &s, SessionState &older, const UndoContext &ctx)
{
    s.UndoIndex = 1;
    snapshot(older, ctx, 1);
    s.UndoIndex = ctx.undoLimit >= 2 ? 2 : 1;
}

} // namespace

QString undoSlotPath(const QString &toolFolder, int slot)
{
    return toolFolder + QStringLiteral("undo") + QString::number(slot) + QStringLiteral(".tmp");
}

bool writeUndoSnapshot(SessionState &s, const UndoContext &ctx, int slot)
{
    return writePackageFile(s, undoTag(slot), ctx.programVersion, undoSlotPath(ctx.toolFolder, slot));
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
    if (s.UndoIndex <= 0)
        s.UndoIndex = 1;
    if (s.UndoIndex > ctx.undoLimit) {
        // The limit was lowered below the current slot: start again.
        restartHistory(s, *older, ctx);
    } else {
        snapshot(*older, ctx, s.UndoIndex);
        s.UndoIndex += 1;
        if (s.UndoIndex > ctx.undoLimit) {
            s.UndoIndex = ctx.undoLimit;
            bool rotated = true;
            for (int i = 2; i <= ctx.undoLimit && rotated; ++i)
                rotated = moveSlot(ctx.toolFolder, i, i - 1);
            if (!rotated)
                restartHistory(s, *older, ctx);
        }
    }
    s.UndoTop = s.UndoIndex;

    // The slot of the current state.
    snapshot(s, ctx, s.UndoIndex);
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
    const QString path = undoSlotPath(ctx.toolFolder, s.UndoIndex);
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    PackageReadResult r = readPackageBytes(f.readAll(), path, PackageReadMode::Undo, s, ctx.colours);
    if (!r.ok) {
        MsgBox(r.message, MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Corvane"));
        return false;
    }
    s = std::move(r.candidate);
    return true;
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
    snapshot(s, ctx, s.UndoIndex);
    s.UndoIndex -= 1;
    OpenUndoFile(s, ctx);
    s.LastUndoOperation = QStringLiteral("undo");
    s.IsSessionSaved = false;
}

void redo(SessionState &s, const UndoContext &ctx)
{
    if (s.UndoIndex < 0 || s.UndoIndex >= s.UndoTop)
        return;
    snapshot(s, ctx, s.UndoIndex);
    s.UndoIndex += 1;
    if (s.UndoIndex > s.UndoTop)
        s.UndoIndex = s.UndoTop;
    OpenUndoFile(s, ctx);
    s.LastUndoOperation = QStringLiteral("redo");
    s.IsSessionSaved = false;
}

} // namespace session
