#pragma once
// Whether the condition blocks of a compiled script balance: every ELSEIF,
// ELSE and ENDIF stands in a block an IF opened (ELSEIF and ELSE before the
// block's ELSE), and every IF is closed by its ENDIF. Both builders refuse
// a script that breaks the rule, at the line of the first statement that
// breaks it, before building anything: a stray or missing word would
// otherwise move the statements after it in or out of a condition.
//
//   for (const BlockFault &f : makesis::unbalancedBlocks(nodes))
//       error(f.node, f.message);

#include "pkg/compiler/ScriptCompiler.h"

#include <QString>

#include <span>
#include <vector>

namespace makesis {

struct BlockFault
{
    int node = 0; // 1-based index of the statement at fault
    QString message;
};

// Every fault, in node order; empty when the blocks balance. The nodes are
// a build's compile's, in its order (node n at n - 1).
std::vector<BlockFault> unbalancedBlocks(std::span<const cv::compiler::BuildNode> items);

} // namespace makesis
