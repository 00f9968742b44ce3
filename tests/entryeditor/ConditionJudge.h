#pragma once
// The judge of the condition round trips: the makesis stand-in's condition
// parser reads a line, and the tree is written so that two equal conditions
// read the same (leaves by value, attribute names as their numbers, And and
// Or chains flat).

#include "packaging/makesis/MakesisCondition.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace cvtest {

// A tree written so that two equal conditions read the same: leaves by
// value (attribute names are numbers by then), And and Or chains flat.
inline QString shape(const makesis::CondNode &n)
{
    using K = makesis::CondNode::Kind;
    auto chain = [&](K kind, const char *name) {
        QStringList parts;
        std::function<void(const makesis::CondNode &)> walk = [&](const makesis::CondNode &c) {
            if (c.kind == kind)
                for (const auto &child : c.children)
                    walk(child);
            else
                parts << shape(c);
        };
        walk(n);
        return QString::fromLatin1(name) + u'(' + parts.join(u',') + u')';
    };
    switch (n.kind) {
    case K::Or: return chain(K::Or, "OR");
    case K::And: return chain(K::And, "AND");
    case K::Not: return QStringLiteral("NOT(") + shape(n.children.at(0)) + u')';
    case K::Compare:
        return QStringLiteral("CMP%1(").arg(n.op) + shape(n.children.at(0)) + u',' + shape(n.children.at(1)) + u')';
    case K::Attribute: return QStringLiteral("attr%1").arg(n.value);
    case K::Number: return QStringLiteral("%1").arg(n.value);
    case K::Option: return QStringLiteral("option%1").arg(n.value);
    case K::String: return u'"' + n.text + u'"';
    case K::Exists: return QStringLiteral("exists\"") + n.text + u'"';
    case K::AppProp: return QStringLiteral("app(%1,%2)").arg(n.value).arg(n.value2);
    case K::Package: return QStringLiteral("pkg(%1)").arg(n.value);
    }
    return {};
}

// The judge's reading of an If or ElseIf line; "" when it refuses the line.
inline QString judge(const QString &line, int platform)
{
    const makesis::ConditionParse p = makesis::parseCondition(makesis::conditionOfLine(line), platform);
    return p.ok ? shape(p.root) : QString();
}

} // namespace cvtest
