#pragma once
// Condition expressions of PKG IF and ELSEIF lines, parsed into one tree
// that both SIS writers turn into their stored form.
//
//   makesis::ConditionParse p = makesis::parseCondition("Manufacturer = 0x2 AND NOT option1", 1);
//   if (p.ok) { sisx::Expression e = makesis::toSisx(p.root); ... }
//
// Grammar (keywords and function names in any letter case):
//   or      := and { OR and }
//   and     := not { AND not }
//   not     := NOT not | compare
//   compare := primary [ ( = | <> | < | > | <= | >= ) primary ]
//   primary := ( or ) | number | "string" | EXISTS("path") | optionN
//            | APPPROP(number, number) | PACKAGE(number)   (Symbian 9)
//            | APPCAP(number, number) | DEVCAP(number)     (older packages)
//            | attribute name (Manufacturer, Language, ...)

#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/SisxModel.h"

#include <QString>

#include <vector>

namespace makesis {

struct CondNode
{
    enum class Kind { Or, And, Not, Compare, Attribute, Number, String, Exists, Option, AppProp, Package };
    Kind kind = Kind::Number;
    int op = 0;            // Compare: 0 =, 1 <>, 2 >, 3 <, 4 >=, 5 <=
    quint32 value = 0;     // Attribute, Number, Option; AppProp and Package: the first number
    quint32 value2 = 0;    // AppProp: the property key
    QString text;          // String, Exists
    std::vector<CondNode> children;
    int height = 1;        // nodes from here to the deepest leaf, as the platform stores them
};

// Parentheses and NOTs inside one another that the parser follows (its own
// recursion); how deep the stored tree may grow is the reader's bound.
constexpr int kMaxConditionDepth = 60;

struct ConditionParse
{
    bool ok = false;
    QString message; // why the text is refused
    CondNode root;
};

// targetPlatform 1 allows APPPROP and PACKAGE and the Symbian 9 attributes;
// other platforms APPCAP and DEVCAP (the same two nodes). A condition whose
// stored tree would be deeper than the platform's reader takes (a long AND
// chain is as deep as it has terms) is refused as it grows, so that no
// walk over the tree recurses past that bound.
ConditionParse parseCondition(const QString &text, int targetPlatform);

// The condition text of an IF or ELSEIF line: the line without its keyword.
QString conditionOfLine(const QString &line);

sisx::Expression toSisx(const CondNode &node);
sis::legacy::writer::Expr toLegacy(const CondNode &node);

} // namespace makesis
