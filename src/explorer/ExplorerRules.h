#pragma once
// The SIS Explorer window's own rules, kept out of the widget: the output
// folder box, the file taken from the command line, and the tree of an
// old-format package.

#include "sis/legacy/LegacySisReader.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace explorer {

// Leaving the output-folder box: a path that is not absolute becomes the
// default folder; a "/" is added when missing.
QString acceptOutputText(const QString &text, const QString &defaultFolder);

// A folder chosen in the browser, as the box and general\extpath take it
// ("/" added), or nothing for a cancelled browser or a chosen root (a path
// that already ends in "/").
std::optional<QString> acceptBrowsedFolder(const QString &chosen);

// The file the explorer opens at its first activation: the one argument of
// the command line, only when the main window is not visible and the
// explorer is the start window (general\loadform "1").
QString pendingFileFrom(const QStringList &arguments, bool mainWindowVisible, const QString &loadform);

struct TreeNode {
    QString key;
    QString parentKey;   // "" for a root
    QString text;
    int red = 0, green = 0, blue = 0;
    bool bold = false;
};

// The explorer tree of an old-format package: "SIS Header", "SIS Language"
// and "SIS File Contents" with their children.
std::vector<TreeNode> explorerTree(const sis::legacy::LegacySisRead &read);

} // namespace explorer
