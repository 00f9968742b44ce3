#pragma once
// Open Session's dialog and the files dropped on the main window, without
// widgets: the dialog's request, the file list a drop offers and the path
// it opens, and the drag that is an entry of the tree.

#include "platform/UserInteraction.h"

#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

namespace commands {

// The Open Session dialog: title "Open Session File", six filter entries,
// the first selected; the patterns match either letter case.
FileDialogRequest openSessionDialog();

// The files a drop offers: its local-file URLs in the order delivered.
// Text or remote URLs alone offer no file list (nullopt).
std::optional<QStringList> droppedFiles(const QMimeData *data);
// The path a drop opens: the last file of the list; nullopt without one.
std::optional<QString> droppedPath(const QMimeData *data);

// The MIME type of an entry dragged in the tree (its node index as text).
inline const QString EntryDragMimeType = QStringLiteral("application/x-corvane-entry");
bool isEntryDrag(const QMimeData *data);

} // namespace commands
