/*
 * Builds condition trees from the leaves up and turns a finished tree into infix text. Printing
 * starts at depth 0, and print and printOperand then call each other down the tree, appending to
 * one shared string. Whether an operand is bracketed depends only on its own kind and its
 * parent's.
 */
#include "sis/common/ConditionPrinter.h"

namespace sis {

using Kind = ConditionNode::Kind;

ConditionNode ConditionNode::leaf(const QString &text)
{
    ConditionNode n;
    n.kind = Kind::Leaf;
    n.text = text;
    return n;
}

ConditionNode ConditionNode::unary(Kind kind, const QString &op, ConditionNode operand)
{
    ConditionNode n;
    n.kind = kind;
    n.text = op;
    n.children.push_back(std::move(operand));
    return n;
}

ConditionNode ConditionNode::binary(Kind kind, const QString &op, ConditionNode left, ConditionNode right)
{
    ConditionNode n;
    n.kind = kind;
    n.text = op;
    n.children.push_back(std::move(left));
    n.children.push_back(std::move(right));
    return n;
}

namespace {

// An operand of the same kind stays bare: an And whose right side is another And prints as "a AND
// b AND c", which has the same truth value.
bool needsParens(Kind parent, Kind child)
{
    switch (parent) {
    case Kind::And:
        return child == Kind::Or;
    case Kind::Or:
        return child == Kind::And;
    case Kind::Not:
        // With the text "Not ", a comparison below prints as "Not (A = B)", while a nested Not
        // stays bare.
        return child == Kind::And || child == Kind::Or || child == Kind::Compare;
    case Kind::Compare:
        return child != Kind::Leaf;
    case Kind::Leaf:
        break;
    }
    return false;
}

void print(const ConditionNode &node, QString &out, int depth);

void printOperand(const ConditionNode &parent, std::size_t index, QString &out, int depth)
{
    if (index >= parent.children.size())
        return;
    const ConditionNode &child = parent.children[index];
    if (needsParens(parent.kind, child.kind)) {
        out += QLatin1Char('(');
        print(child, out, depth + 1);
        out += QLatin1Char(')');
    } else {
        print(child, out, depth + 1);
    }
}

void print(const ConditionNode &node, QString &out, int depth)
{
    // The root is depth 0, so nodes down to depth 200 print and deeper ones add nothing.
    if (depth > kMaxConditionDepth)
        return;
    switch (node.kind) {
    case Kind::Leaf:
        out += node.text;
        break;
    case Kind::Not:
        out += node.text;
        printOperand(node, 0, out, depth);
        break;
    case Kind::And:
    case Kind::Or:
    case Kind::Compare:
        printOperand(node, 0, out, depth);
        out += node.text;
        printOperand(node, 1, out, depth);
        break;
    }
}

} // namespace

QString printCondition(const ConditionNode &node)
{
    QString out;
    print(node, out, 0);
    return out;
}

} // namespace sis
