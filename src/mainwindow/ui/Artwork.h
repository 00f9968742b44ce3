#pragma once
// The main window's own drawings: the nine tree images of ImageList1 and
// the ready, busy, download and drag icons.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace artwork {

// "plus", "minus", "button", "file", "button2", "file4", "file2", "check", "lt".
const QStringList &treeImageKeys();
// A 16 x 16 tree image by key; a null icon for an unknown key.
QIcon treeImage(const QString &key);

QPixmap readyIcon();
QPixmap busyIcon();
QPixmap downloadIcon();
QPixmap dragIcon();
// The toolbar's images by key ("switch", "new", "open", "close", "save",
// "compile", "build", "stop build", "extract").
QIcon toolbarImage(const QString &key);

} // namespace artwork
