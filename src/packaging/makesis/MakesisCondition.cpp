/*
 * Reads a condition under the platform's depth limit and turns the resulting tree into the
 * expression type of either SIS writer. Both conversions recurse once per tree level and check no
 * depth themselves, so they rely on the limit applied while parsing.
 */
#include "packaging/makesis/MakesisCondition.h"

#include "packaging/makesis/BuildLimits.h"

namespace makesis {

namespace {

using Kind = CondNode::Kind;

// Old-format files name the option variables as attributes of this base.
constexpr quint32 kLegacyOptionBase = 0x2000;

sis::legacy::writer::Expr legacyLeaf(const CondNode &n)
{
    using sis::legacy::writer::Expr;
    switch (n.kind) {
    case Kind::Attribute: return Expr::attribute(n.value);
    // Option 3, for example, is stored as attribute 0x2003.
    case Kind::Option: return Expr::attribute(kLegacyOptionBase + n.value);
    case Kind::String: return Expr::string(n.text);
    case Kind::Exists: return Expr::exists(n.text);
    // Numbers end here: toLegacy handles the compound kinds, AppProp and Package before it calls
    // this.
    default: return Expr::number(n.value);
    }
}

} // namespace

ConditionParse parseCondition(const QString &text, int targetPlatform)
{
    return cv::conditions::parseCondition(text, targetPlatform, maxConditionHeight(targetPlatform));
}

sisx::Expression toSisx(const CondNode &n)
{
    sisx::Expression e;
    auto leaf = [](quint32 op, quint32 value) {
        sisx::Expression x;
        x.op = op;
        x.value = value;
        return x;
    };
    switch (n.kind) {
    case Kind::Or:
    case Kind::And:
        e.op = n.kind == Kind::Or ? sisx::OpOr : sisx::OpAnd;
        for (const CondNode &c : n.children)
            e.children.push_back(toSisx(c));
        break;
    case Kind::Not:
        e.op = sisx::OpNot;
        e.children.push_back(toSisx(n.children.front()));
        break;
    case Kind::Compare:
        // The operator is an offset from OpEqual, so both numberings must keep the same order: 0
        // stays OpEqual, and 4, greater or equal, becomes OpEqual + 4. Reordering either one would
        // silently change what a condition compares.
        e.op = sisx::OpEqual + quint32(n.op);
        for (const CondNode &c : n.children)
            e.children.push_back(toSisx(c));
        break;
    case Kind::Attribute: return leaf(sisx::OpVariable, n.value);
    case Kind::Number: return leaf(sisx::OpNumber, n.value);
    case Kind::Option: return leaf(sisx::OpOption, n.value);
    case Kind::String:
    case Kind::Exists:
        e.op = n.kind == Kind::String ? sisx::OpString : sisx::OpExists;
        // Set even when the text is empty, so an empty string still counts as text.
        e.hasText = true;
        e.text = n.text;
        break;
    case Kind::AppProp:
        e.op = sisx::OpAppProperty;
        // Both values are stored as number children, not in the node's own value, and their order
        // tells them apart.
        e.children.push_back(leaf(sisx::OpNumber, n.value));
        e.children.push_back(leaf(sisx::OpNumber, n.value2));
        break;
    case Kind::Package:
        e.op = sisx::OpPackage;
        e.children.push_back(leaf(sisx::OpNumber, n.value));
        break;
    }
    return e;
}

sis::legacy::writer::Expr toLegacy(const CondNode &n)
{
    using sis::legacy::writer::Expr;
    switch (n.kind) {
    // Operands are taken by index, so Or, And and Compare nodes must hold two children. Any beyond
    // the second would be dropped here, while toSisx copies them all.
    case Kind::Or: return Expr::orOf(toLegacy(n.children[0]), toLegacy(n.children[1]));
    case Kind::And: return Expr::andOf(toLegacy(n.children[0]), toLegacy(n.children[1]));
    case Kind::Not: return Expr::notOf(toLegacy(n.children[0]));
    case Kind::AppProp: return Expr::appcap(n.value, n.value2);
    case Kind::Package: return Expr::devcap(n.value);
    case Kind::Compare: return Expr::compare(quint32(n.op), toLegacy(n.children[0]), toLegacy(n.children[1]));
    default: return legacyLeaf(n);
    }
}

} // namespace makesis
