#pragma once
// The file-information panel's values for one entry-tree node: looked up
// in the tables of the last package read (the SISX file table for a
// Symbian 9 package, the old-format file list otherwise), never parsed
// from the statement, except the Symbian 9 type and option.
//
//     const FileInfoValues v = lookupFileInfo(nodeText, TargetPlatform, tables);
//     if (v.found) show(v);   // else the panel stays cleared

#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxTables.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace mainwindow {

// The tables of the last package read; they stay after a return to Edit Mode.
struct PackageTables {
    sisx::SisxFileTable sisx;
    std::vector<sis::legacy::FileListRow> legacy;
};

// A node of the capability trees: tree 4, 5 or 6 and its position (1 is
// the group root).
struct CapabilityNode {
    int tree = 0;
    int position = 0;
    bool operator==(const CapabilityNode &) const = default;
};

// The capability trees: per tree (4, 5, 6) its nodes' keys and texts, the
// root first.
struct CapabilityTreeNode {
    const char *key;
    const char *text;
};
const std::vector<CapabilityTreeNode> &capabilityTree(int tree);

// The node that column cap<n> (1..20) ticks.
CapabilityNode capabilityNodeOfColumn(int capColumn);

struct TypeOption {
    QString type;
    QString option;
    bool operator==(const TypeOption &) const = default;
};
// Type and option of a Symbian 9 file from its node text (spaces removed,
// letter case ignored, the first matching rule).
TypeOption decodeTypeOption(const QString &nodeText);

// A hexadecimal column as decimal digits; empty or not hexadecimal is "0".
QString hexToDecimal(const QString &hex);

struct FileInfoValues {
    bool found = false; // false: the panel stays cleared
    QString fileName;
    QString uid;
    QString type;
    QString option;
    QString mime;
    QString original;
    QString compressed;
    QString hashAlgorithm;
    std::array<QString, 24> hash;
    std::vector<CapabilityNode> checks; // nodes that get "check"
    int row = -1;                      // the table row taken (0-based)
};

FileInfoValues lookupFileInfo(const QString &nodeText, int TargetPlatform, const PackageTables &tables);

} // namespace mainwindow
