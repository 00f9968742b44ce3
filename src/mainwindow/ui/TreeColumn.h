#pragma once

#include <QTreeView>

#include <algorithm>

// A one-column tree whose entries may be wider than the tree (a long source
// path) scrolls sideways to show them whole: its column takes the width of
// its widest entry, measured once the tree is filled and expanded (the
// header's ResizeToContents would measure again at every insertion and
// expansion, which slows the filling of a large tree down), and is never
// narrower than the view, so a selected row is marked across it.
namespace treecolumn {

inline void widenToView(QTreeView *tree)
{
    tree->setColumnWidth(0, std::max(tree->columnWidth(0), tree->viewport()->width()));
}

inline void fitToEntries(QTreeView *tree)
{
    tree->resizeColumnToContents(0);
    widenToView(tree);
}

} // namespace treecolumn
