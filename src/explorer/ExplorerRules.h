#pragma once
// The SIS Explorer window's own rules, kept out of the widget: the output
// folder box, the file taken from the command line, and the trees of an
// old-format and of a Symbian 9 package.

#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxTables.h"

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

// A tree node coloured by a Windows colour value (0x00BBGGRR).
TreeNode colouredNode(const QString &key, const QString &parentKey, const QString &text, quint32 colorRef,
                      bool bold = false);

// The explorer tree of an old-format package: "SIS Header", "SIS Language"
// and "SIS File Contents" with their children.
std::vector<TreeNode> explorerTree(const sis::legacy::LegacySisRead &read);

// ListView7, the explorer's list of the files of a Symbian 9 package: one
// row per row of the reader's file table, each column copied unchanged.
struct ExplorerFileRow {
    QString source;             // item text
    QString target;             // sub-item 1
    QString offset;             // sub-item 2
    QString compressedLength;   // sub-item 3
    QString uncompressedLength; // sub-item 4
};
using ExplorerFileList = std::vector<ExplorerFileRow>;
QStringList explorerFileColumns();
ExplorerFileList explorerFileList(const sisx::SisxFileTable &table);

// The explorer tree of a Symbian 9 package: "SIS Header" with one node per
// header line, "SIS File Contents" with a "File Index " node per listed
// file and its five children (source, target, the two lengths, offset).
std::vector<TreeNode> sisxExplorerTree(const QStringList &headerLines, const ExplorerFileList &files);

} // namespace explorer
