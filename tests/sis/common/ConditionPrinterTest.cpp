/*
 * Builds small condition trees by hand and checks the exact text printCondition makes of them. The
 * helpers below wrap ConditionNode's leaf, unary and binary factories, so a test can nest calls in
 * the shape of the tree it means. Expected texts show where brackets must appear: they are part of
 * the printed result, never of the tree. Further tests cover missing operands, other operator
 * words and very deep nesting.
 */
#include "sis/common/ConditionPrinter.h"

#include <gtest/gtest.h>

using namespace sis;
using Kind = ConditionNode::Kind;

namespace {
ConditionNode L(const char *t) { return ConditionNode::leaf(QString::fromLatin1(t)); }
ConditionNode And(ConditionNode a, ConditionNode b)
{
    // The operator text brings its own blanks; the kind, not the text, decides the grouping.
    return ConditionNode::binary(Kind::And, QStringLiteral(" AND "), std::move(a), std::move(b));
}
ConditionNode Or(ConditionNode a, ConditionNode b)
{
    return ConditionNode::binary(Kind::Or, QStringLiteral(" OR "), std::move(a), std::move(b));
}
ConditionNode Eq(ConditionNode a, ConditionNode b)
{
    return ConditionNode::binary(Kind::Compare, QStringLiteral(" = "), std::move(a), std::move(b));
}
ConditionNode Not(ConditionNode a) { return ConditionNode::unary(Kind::Not, QStringLiteral("Not "), std::move(a)); }
} // namespace

TEST(ConditionPrinter, GroupingIsKept)
{
    struct Case {
        const char *what;
        ConditionNode tree;
        const char *expected;
    };
    // And within And stays flat, as does Or within Or, while mixing them brackets the inner one. A
    // comparison is bare under And or Or but bracketed under Not or another comparison. The last
    // case has two blanks: one ends " = ", one starts the operand.
    const Case cases[] = {
        {"leaf", L("Option1"), "Option1"},
        {"comparison", Eq(L("Manufacturer"), L("0x00000002")), "Manufacturer = 0x00000002"},
        {"flat and", And(And(L("A"), L("B")), L("C")), "A AND B AND C"},
        {"flat or right", Or(L("A"), Or(L("B"), L("C"))), "A OR B OR C"},
        {"and over or", And(Or(L("A"), L("B")), L("C")), "(A OR B) AND C"},
        {"or over and", Or(L("A"), And(L("B"), L("C"))), "A OR (B AND C)"},
        {"and of comparisons", And(Eq(L("A"), L("1")), Eq(L("B"), L("2"))), "A = 1 AND B = 2"},
        {"not leaf", Not(L("Option1")), "Not Option1"},
        {"not not", Not(Not(L("X"))), "Not Not X"},
        {"not comparison", Not(Eq(L("A"), L("1"))), "Not (A = 1)"},
        {"not and", Not(And(L("A"), L("B"))), "Not (A AND B)"},
        {"and of not", And(Not(L("A")), L("B")), "Not A AND B"},
        {"comparison of and", Eq(And(L("A"), L("B")), L("1")), "(A AND B) = 1"},
        {"comparison of not", Eq(Not(L("A")), L("1")), "(Not A) = 1"},
        {"comparison of comparison", Eq(L("A"), Eq(L("B"), L("1"))), "A = (B = 1)"},
        {"string keeps its blank", Eq(L("Model"), L(" \"x\"")), "Model =  \"x\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(printCondition(c.tree), QString::fromLatin1(c.expected)) << c.what;
}

TEST(ConditionPrinter, MissingOperandsPrintEmpty)
{
    // Built field by field, because the binary helper would demand both operands.
    ConditionNode cmp;
    cmp.kind = Kind::Compare;
    cmp.text = QStringLiteral(" = ");
    cmp.children.push_back(L("A"));
    EXPECT_EQ(printCondition(cmp), QStringLiteral("A = "));

    ConditionNode neg;
    neg.kind = Kind::Not;
    neg.text = QStringLiteral("Not ");
    EXPECT_EQ(printCondition(neg), QStringLiteral("Not "));
}

TEST(ConditionPrinter, OperatorTextIsTheCallers)
{
    // The other reader writes its own operator words; the rule is the same.
    ConditionNode t = ConditionNode::binary(Kind::And, QStringLiteral(" AND "),
        ConditionNode::unary(Kind::Not, QStringLiteral("NOT "),
            ConditionNode::binary(Kind::Compare, QStringLiteral(" <> "), L("Model"), L("0x00000005"))),
        L("Option2"));
    // The comparison is bracketed under NOT although neither operator is spelled as in the
    // helpers.
    EXPECT_EQ(printCondition(t), QStringLiteral("NOT (Model <> 0x00000005) AND Option2"));
}

TEST(ConditionPrinter, DeepTreeDoesNotOverflow)
{
    ConditionNode n = L("X");
    for (int i = 0; i < 5000; ++i)
        n = Not(std::move(n));
    const QString text = printCondition(n);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Not Not ")));
    // Printed whole, 5000 levels would give 20001 characters, so the bound of four per level is
    // tied to kMaxConditionDepth instead.
    EXPECT_LE(text.size(), 4 * (kMaxConditionDepth + 2));
}
