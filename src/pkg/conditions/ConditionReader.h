#pragma once
// The condition of a PKG IF or ELSEIF line, read into a tree: one reader
// and one table of words, so that the compile of a session and makesis
// take the same conditions. The functions are those a package stores
// (EXISTS, and APPPROP and PACKAGE in Symbian 9, appcap and devcap in the
// older format); any other word is an option (option1 ...) or a device
// attribute of the platform's table, or the condition is refused.
//
//   cv::conditions::ConditionParse p = cv::conditions::parseCondition("Manufacturer = 0x2 AND NOT option1", 1);
//   if (!p.ok) say(p.message);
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

#include <QString>

#include <vector>

namespace cv::conditions {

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

    CondNode() = default;
    CondNode(CondNode &&) = default;
    CondNode &operator=(CondNode &&) = default;
    CondNode(const CondNode &) = default;
    CondNode &operator=(const CondNode &) = default;
    // Freed one node at a time: a chain of terms is a tree as deep as it
    // is long, and no destructor recurses that deep.
    ~CondNode();
};

// Parentheses and NOTs inside one another that the reader follows (its own
// recursion).
constexpr int kMaxConditionDepth = 60;

// The highest N of an optionN a condition names: the older format stores
// option N as the attribute 0x2000 + N, and its readers take 0x2000 to
// 0x2FFF as options.
constexpr quint32 kMaxOptionNumber = 0xFFF;

struct ConditionParse
{
    bool ok = false;
    QString message; // why the text is refused
    CondNode root;
};

// Nodes of one stored condition from its root to its deepest leaf that the
// reader of the platform's format takes (targetPlatform 1: Symbian 9).
int maxConditionHeight(int targetPlatform);

// targetPlatform 1 allows APPPROP and PACKAGE and the Symbian 9 attributes;
// other platforms APPCAP and DEVCAP (the same two nodes). A condition whose
// stored tree would be higher than `maxHeight` is refused as it grows; -1
// (the default): higher than the platform's reader takes
// (maxConditionHeight), the one bound of the open and makesis; 0: none.
ConditionParse parseCondition(const QString &text, int targetPlatform, int maxHeight = -1);

// The condition text of an IF or ELSEIF line: the line without its keyword.
QString conditionOfLine(const QString &line);

} // namespace cv::conditions
