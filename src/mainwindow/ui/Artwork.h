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

namespace artwork {

// ImageList2 of the capability trees: "check" (a tick) and "null" (blank),
// 9 x 9.
QIcon capabilityImage(const QString &key);

} // namespace artwork

namespace artwork {

// imglist1: the menu and toolbar pictures by number (1 to 51), 18 x 16.
// The same number always gives the same icon object; 28 and 51 are blank.
QIcon menuPicture(int number);

} // namespace artwork
