/*
 * Turns the numbers and condition trees of a read controller into names and script text. The
 * language lookups hand a number or code to the shared tables, and replaceText uses them to mark a
 * source path with its language. conditionText walks an Expression once: toNode builds the tree
 * for the shared condition printer and, on the way, notes in a ConditionText whether the Language
 * variable occurs and which numbers it is compared with. The language comment is put together from
 * those numbers, so the walk has to come first.
 */
#include "sis/sisx/SisxNames.h"

#include "pkg/parsers/LanguageTables.h"
#include "sis/common/ConditionPrinter.h"
#include "sis/common/SisText.h"
#include "sis/sisx/SisxCodec.h"

#include <climits>

namespace sisx {

QString langStr(qint32 number)
{
    return cv::parsers::LangStr(number);
}

QString languageCode(quint32 number)
{
    return cv::parsers::GetLanguage(QString::number(number));
}

QString longLangName(const QString &code)
{
    return cv::parsers::LongLangTable(code);
}

// A code that was found wins. With an empty code, only the numbers 1 to 98 fall back to the code
// under which the table keeps their name; others look up the empty code itself.
QString languageName(qint64 number, const QString &code)
{
    if (code.isEmpty() && number > 0 && number <= 98)
        return longLangName(cv::parsers::languageNameCode(int(number)));
    return longLangName(code);
}

QString replaceText(const QString &orig, qint32 langId, int sourceNameStyle, const QStringList &sourceExtensions)
{
    // Splitting at the last dot leaves directories and earlier dots in the stem. With number 1,
    // style 1 and no listed extension, "a.b.txt" becomes "a.b_01.txt".
    const int dot = orig.lastIndexOf(QLatin1Char('.'));
    if (langId == 0 || dot < 0)
        return orig;
    QString stem = orig.left(dot);
    const QString ext = orig.mid(dot + 1);
    // Padded to at least two digits: 1 gives "01", while 101 keeps its three.
    const QString twoDigits = QStringLiteral("%1").arg(langId, 2, 10, QLatin1Char('0'));
    switch (sourceNameStyle) {
    case 1: stem += QLatin1Char('_') + twoDigits; break;
    // 48, 55 and 95 keep the marks they had before they lost their codes.
    case 2: stem += QLatin1Char('_') + cv::parsers::languageNameCode(langId); break;
    case 3: stem += QLatin1Char('_') + languageName(langId, langStr(langId)); break;
    default: break;
    }
    for (const QString &entry : sourceExtensions) {
        if (entry.compare(ext, Qt::CaseInsensitive) != 0)
            continue;
        // The first entry that matches decides, and its spelling replaces the path's. An entry of
        // up to two characters takes the number behind it, a longer one gives up its last two:
        // with 1, "rs" becomes "rs01" and "rsc" becomes "r01".
        if (entry.size() <= 2)
            return stem + QLatin1Char('.') + entry + twoDigits;
        return stem + QLatin1Char('.') + entry.left(entry.size() - 2) + twoDigits;
    }
    return stem + QLatin1Char('.') + ext;
}

QString attributeName(quint32 number)
{
    return sis::attributeName(number, sis::AttributeNames::Sisx);
}

namespace {

using sis::ConditionNode;
using Kind = ConditionNode::Kind;

// Relies on the six comparisons being consecutive in ExprOp; toNode indexes its operator texts by
// the same order, so OpLess (4) finds entry 3, " < ".
bool isComparison(quint32 op)
{
    return op >= OpEqual && op <= OpLessEqual;
}

bool isLanguageVariable(const Expression &e)
{
    return e.op == OpVariable && e.value == kLanguageVariable;
}

QString leafText(const Expression &e)
{
    const QChar q = QLatin1Char('"');
    switch (e.op) {
    case OpExists:
        return QStringLiteral("EXISTS(") + q + e.text + q + QLatin1Char(')');
    case OpAppProperty: {
        // A missing operand counts as 0, since a lenient read can leave an operator with fewer
        // children than it needs.
        const quint32 a = e.children.size() > 0 ? e.children[0].value : 0;
        const quint32 b = e.children.size() > 1 ? e.children[1].value : 0;
        // PKG's function is appprop: a rebuilt script must build again.
        return QStringLiteral("APPPROP(0x") + hex8(a) + QStringLiteral(",0x") + hex8(b) + QLatin1Char(')');
    }
    case OpPackage:
        return QStringLiteral("PACKAGE(0x") + hex8(e.children.empty() ? 0 : e.children[0].value) + QLatin1Char(')');
    case OpString:
        // Quoted, as PKG writes strings: a bare word would not build again.
        return q + e.text + q;
    case OpOption:
        return QStringLiteral("Option") + QString::number(e.value);
    case OpVariable:
        return attributeName(e.value);
    case OpNumber:
        return QStringLiteral("0x") + hex8(e.value);
    default:
        return hex8(e.op);
    }
}

ConditionNode toNode(const Expression &e, ConditionText &info)
{
    static const char *const compareText[] = {" = ", " <> ", " > ", " < ", " >= ", " <= "};
    if (isLanguageVariable(e))
        info.usesLanguage = true;
    // A missing operand prints as an empty leaf instead of being read past the end of the
    // children.
    auto child = [&](std::size_t i) {
        return i < e.children.size() ? toNode(e.children[i], info) : ConditionNode::leaf(QString());
    };
    if (isComparison(e.op)) {
        // A number compared directly with the Language variable names a
        // language: it goes into the line's language comment.
        if (e.children.size() >= 2) {
            const Expression &l = e.children[0];
            const Expression &r = e.children[1];
            const Expression *num = nullptr;
            if (isLanguageVariable(l) && r.op == OpNumber)
                num = &r;
            else if (isLanguageVariable(r) && l.op == OpNumber)
                num = &l;
            // conditionText later casts these numbers to qint32, where one above INT_MAX would
            // turn negative.
            if (num && num->value <= quint32(INT_MAX))
                info.languages << num->value;
        }
        // Walked in separate statements, left before right: as arguments of one call their order
        // would be unspecified, and with it the order of the languages noted.
        ConditionNode left = child(0);
        ConditionNode right = child(1);
        return ConditionNode::binary(Kind::Compare, QLatin1String(compareText[e.op - OpEqual]), std::move(left),
                                     std::move(right));
    }
    if (e.op == OpAnd || e.op == OpOr) {
        ConditionNode left = child(0);
        ConditionNode right = child(1);
        return ConditionNode::binary(e.op == OpAnd ? Kind::And : Kind::Or,
                                     e.op == OpAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "), std::move(left),
                                     std::move(right));
    }
    if (e.op == OpNot)
        return ConditionNode::unary(Kind::Not, QStringLiteral("NOT "), child(0));
    return ConditionNode::leaf(leafText(e));
}

} // namespace

ConditionText conditionText(const Expression &root)
{
    ConditionText out;
    const ConditionNode node = toNode(root, out);
    out.text = QLatin1Char(' ') + sis::printCondition(node);
    // Names follow the order of the comparisons, and a language compared twice is named twice.
    if (!out.languages.isEmpty()) {
        QStringList names;
        for (quint32 n : out.languages)
            names << languageName(n, langStr(qint32(n))) + QStringLiteral(" Language");
        out.languageComment = QLatin1Char(';') + names.join(QStringLiteral(", "));
    }
    return out;
}

} // namespace sisx
