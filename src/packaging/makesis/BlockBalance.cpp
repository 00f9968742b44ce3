/*
 * Checks in one pass that IF, ELSEIF, ELSE and ENDIF entries pair up, and returns the faults in
 * node order. Each parent has its own open-block state, so a nested block doesn't disturb the one
 * around it.
 */
#include "packaging/makesis/BlockBalance.h"

#include <algorithm>

namespace makesis {

std::vector<BlockFault> unbalancedBlocks(std::span<const cv::compiler::BuildNode> items)
{
    using K = cv::compiler::EntryKind;
    // The block open among each node's children: its IF, and whether its
    // ELSE was met. The compiler keeps IF, ELSEIF, ELSE and ENDIF of one
    // block as siblings.
    struct Open
    {
        int ifNode = 0;
        bool afterElse = false;
    };
    // Nodes count from 1; slot 0 serves top-level items and those whose parent is out of range.
    std::vector<Open> open(items.size() + 1);
    std::vector<BlockFault> faults;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int node = int(i) + 1;
        const int parent = items[i].parent >= 0 && std::size_t(items[i].parent) <= items.size() ? items[i].parent : 0;
        Open &o = open[std::size_t(parent)];
        switch (items[i].kind) {
        case K::If:
            // A second IF among the same siblings can't be nesting, so the earlier one is reported
            // and the new one takes its slot.
            if (o.ifNode != 0)
                faults.push_back({o.ifNode, QStringLiteral("IF without ENDIF")});
            o = {node, false};
            break;
        case K::ElseIf:
        case K::Else: {
            const bool isElse = items[i].kind == K::Else;
            const QString word = isElse ? QStringLiteral("ELSE") : QStringLiteral("ELSEIF");
            if (o.ifNode == 0)
                faults.push_back({node, word + QStringLiteral(" without IF")});
            else if (o.afterElse)
                faults.push_back({node, word + QStringLiteral(" after the block's ELSE")});
            o.afterElse = o.afterElse || isElse;
            break;
        }
        case K::EndIf:
            if (o.ifNode == 0)
                faults.push_back({node, QStringLiteral("ENDIF without IF")});
            // Clearing the slot lets a later sibling IF start afresh.
            o = {};
            break;
        default:
            break;
        }
    }
    // Blocks still open after the last item never met their ENDIF.
    for (const Open &o : open)
        if (o.ifNode != 0)
            faults.push_back({o.ifNode, QStringLiteral("IF without ENDIF")});
    // An unclosed IF is found late: for IF, ELSE, ELSE as nodes 1 to 3, node 3 is reported before
    // node 1, and sorting puts 1 first.
    std::stable_sort(faults.begin(), faults.end(), [](const BlockFault &a, const BlockFault &b) { return a.node < b.node; });
    return faults;
}

} // namespace makesis
