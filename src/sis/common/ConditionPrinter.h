#pragma once
// Condition expressions of SIS files as trees, printed as PKG infix text.
// Both SIS readers decode their stored (prefix) expressions into this tree
// and print it here, so grouping is kept the same way in both formats.

#include <QString>

#include <vector>

namespace sis {

struct ConditionNode {
    enum class Kind { Leaf, Not, And, Or, Compare };

    Kind kind = Kind::Leaf;
    // Leaf: the operand as written ("Manufacturer", "0x00000001",
    // "Exists(\"c:\\a.txt\")", ...). Operators: the operator text with the
    // spacing the reader writes (" AND ", "Not ", " = ", ...).
    QString text;
    // Not: one operand; And, Or, Compare: left and right. A missing
    // operand prints as empty text.
    std::vector<ConditionNode> children;

    static ConditionNode leaf(const QString &text);
    static ConditionNode unary(Kind kind, const QString &op, ConditionNode operand);
    static ConditionNode binary(Kind kind, const QString &op, ConditionNode left, ConditionNode right);
};

// Deepest tree the readers build; deeper input counts as damaged, so the
// recursive printer never runs out of stack.
constexpr int kMaxConditionDepth = 200;

// Infix text of the tree. Parentheses only where the grouping would be lost
// otherwise: around an And or Or that is an operand of the other of the two,
// around the operand of a Not when it is an And, Or or comparison, and
// around an And, Or, Not or comparison that is an operand of a comparison.
// A plain comparison or a flat And/Or chain prints with no parentheses.
QString printCondition(const ConditionNode &node);

} // namespace sis
