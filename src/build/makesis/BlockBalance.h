#pragma once
// Whether the condition blocks of a compiled script balance: every ELSEIF,
// ELSE and ENDIF stands in a block an IF opened (ELSEIF and ELSE before the
// block's ELSE), and every IF is closed by its ENDIF. Both builders refuse
// a script that breaks the rule, at the line of the first statement that
// breaks it, before building anything: a stray or missing word would
// otherwise move the statements after it in or out of a condition.
//
//   for (const BlockFault &f : makesis::unbalancedBlocks(items))
//       error(f.node, f.message);

#include "pkg/compiler/EntryTree.h"

#include <QString>

#include <vector>

namespace makesis {

// One node of the compiled tree, in the tree's order (1-based parents,
// 0 for the root).
struct BlockItem
{
    cv::compiler::EntryKind kind = cv::compiler::EntryKind::Other;
    int parent = 0;
};

struct BlockFault
{
    int node = 0; // 1-based index of the statement at fault
    QString message;
};

// Every fault, in node order; empty when the blocks balance.
std::vector<BlockFault> unbalancedBlocks(const std::vector<BlockItem> &items);

} // namespace makesis
