/*
 * Turns the text of a condition into a tree of CondNode by recursive descent. parseCondition sets
 * up one Parser and calls parseOr, which hands down through parseAnd, parseNot and parseCompare to
 * parsePrimary, so the lower a method stands in that chain the tighter it binds; a parenthesis
 * leads back to parseOr. These methods share a cursor, a nesting count and an error message, and a
 * false return from one of them ends the parse. Heights are worked out as nodes are joined, so a
 * tree too deep to store is refused while it grows.
 */
#include "pkg/conditions/ConditionReader.h"

#include "sis/common/ConditionPrinter.h"
#include "sis/common/SisText.h"
#include "sis/sisx/SisxParser.h"

#include <algorithm>

namespace cv::conditions {

namespace {

using Kind = CondNode::Kind;

// The small readers atWord, atChar, parseNumber and parseString also return false for "not here".
// They then leave the cursor on the same token, at most past blanks, so that the caller can try
// another form.
struct Parser
{
    Parser(const QString &text, int targetPlatform, int maxHeight)
        : s(text), platform(targetPlatform), maxHeight(maxHeight)
    {
    }

    // Held by reference, so the text must outlive the parser.
    const QString &s;
    int platform;
    qsizetype i = 0;
    QString error;
    // NOTs and parentheses open at the cursor. This bounds the parser's own recursion, while
    // height measures the stored tree: (((1))) reaches depth 3 but yields a single node of height
    // 1.
    int depth = 0;
    int maxHeight;

    // A node over its children, refused when the stored tree grows too deep.
    bool join(CondNode &n)
    {
        // The children need their final heights before this runs. Two leaves of height 1 give a
        // comparison of height 2, and an AND over two such comparisons has height 3.
        for (const CondNode &c : n.children)
            n.height = std::max(n.height, c.height + 1);
        if (maxHeight > 0 && n.height > maxHeight)
            return fail(QStringLiteral("the condition is nested too deeply: its stored form would be more than %1 "
                                       "levels deep")
                            .arg(maxHeight));
        return true;
    }

    void skipBlanks()
    {
        while (i < s.size() && s.at(i).isSpace())
            ++i;
    }
    bool fail(const QString &why)
    {
        // The first message wins, as it is nearest the cause. For 4294967296 parseNumber reports
        // the range, then parsePrimary goes on to the word lookup and fails again; the later
        // message must not replace the first.
        if (error.isEmpty())
            error = why;
        return false;
    }
    bool atWord(QLatin1String word)
    {
        skipBlanks();
        if (s.size() - i < word.size() || QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // The keyword must end here: ORDER is not taken for OR, while NOT( is still NOT.
        const qsizetype end = i + word.size();
        if (end < s.size() && (s.at(end).isLetterOrNumber() || s.at(end) == u'_'))
            return false;
        i = end;
        return true;
    }
    bool atChar(QChar c)
    {
        skipBlanks();
        if (i < s.size() && s.at(i) == c) {
            ++i;
            return true;
        }
        return false;
    }

    bool parseOr(CondNode &out) { return binaryChain(out, QLatin1String("OR"), Kind::Or, &Parser::parseAnd); }
    bool parseAnd(CondNode &out) { return binaryChain(out, QLatin1String("AND"), Kind::And, &Parser::parseNot); }

    bool binaryChain(CondNode &out, QLatin1String word, Kind kind, bool (Parser::*next)(CondNode &))
    {
        if (!(this->*next)(out))
            return false;
        // Terms group to the left: a OR b OR c becomes (a OR b) OR c. Every further term puts one
        // more node on top, so a chain of n single-node terms has height n and a long one can
        // exceed maxHeight without any parentheses.
        while (atWord(word)) {
            CondNode right;
            if (!(this->*next)(right))
                return false;
            CondNode n;
            n.kind = kind;
            n.children.push_back(std::move(out));
            n.children.push_back(std::move(right));
            out = std::move(n);
            if (!join(out))
                return false;
        }
        return true;
    }

    bool parseNot(CondNode &out)
    {
        // NOT takes the whole comparison after it, so NOT Language = 1 negates the result of
        // Language = 1. A run of NOTs recurses here and counts towards the depth.
        if (atWord(QLatin1String("NOT"))) {
            if (++depth > kMaxConditionDepth)
                return fail(QStringLiteral("condition nested too deeply"));
            CondNode operand;
            const bool ok = parseNot(operand);
            --depth;
            if (!ok)
                return false;
            out.kind = Kind::Not;
            out.children.push_back(std::move(operand));
            return join(out);
        }
        return parseCompare(out);
    }

    int comparison()
    {
        skipBlanks();
        // The two-character operators must come first. Were ">" tried before ">=", the "=" would
        // be left over and refused as an operand. The numbers are the codes of CondNode::op.
        static const struct { const char *text; int op; } ops[] = {
            {"<>", 1}, {">=", 4}, {"<=", 5}, {"=", 0}, {">", 2}, {"<", 3}};
        for (const auto &o : ops) {
            const QLatin1String t(o.text);
            if (QStringView(s).mid(i).startsWith(t)) {
                i += t.size();
                return o.op;
            }
        }
        return -1;
    }

    bool parseCompare(CondNode &out)
    {
        if (!parsePrimary(out))
            return false;
        // At most one comparison is read. In 1 = 1 = 1 the second "=" stays unread, and
        // parseCondition refuses it as unexpected text.
        const int op = comparison();
        if (op < 0)
            return true;
        CondNode right;
        if (!parsePrimary(right))
            return false;
        CondNode n;
        n.kind = Kind::Compare;
        n.op = op;
        n.children.push_back(std::move(out));
        n.children.push_back(std::move(right));
        out = std::move(n);
        return join(out);
    }

    bool parseNumber(quint32 &value)
    {
        skipBlanks();
        // The scan runs on a copy, so the cursor moves only once the number is accepted.
        qsizetype j = i;
        bool negative = false;
        if (j < s.size() && (s.at(j) == u'-' || s.at(j) == u'+')) {
            negative = s.at(j) == u'-';
            ++j;
        }
        int base = 10;
        if (j + 1 < s.size() && s.at(j) == u'0' && (s.at(j + 1) == u'x' || s.at(j + 1) == u'X')) {
            base = 16;
            j += 2;
        }
        const qsizetype digits = j;
        while (j < s.size() && (base == 16 ? isxdigit(s.at(j).toLatin1()) && s.at(j).unicode() < 128
                                           : s.at(j).isDigit() && s.at(j).unicode() < 128))
            ++j;
        // No digits, or a letter or underscore right behind them (0x, 12ab), means this is not a
        // number. No message is set, since the caller may still try a word.
        if (j == digits || (j < s.size() && (s.at(j).isLetterOrNumber() || s.at(j) == u'_')))
            return false;
        bool ok = false;
        const qulonglong v = QStringView(s).mid(digits, j - digits).toULongLong(&ok, base);
        // A negative number is stored as its 32-bit two's complement; one
        // the word cannot hold is refused, never wrapped.
        if (!ok || v > (negative ? 0x80000000ull : 0xFFFFFFFFull))
            return fail(QStringLiteral("the number %1 does not fit its field (-2147483648 to 4294967295)")
                            .arg(QStringView(s).mid(i, j - i)));
        // -1 becomes 0xFFFFFFFF, the same value as 4294967295; -2147483648 becomes 0x80000000.
        value = negative ? quint32(0u - quint32(v)) : quint32(v);
        i = j;
        return true;
    }

    bool parseString(QString &text)
    {
        skipBlanks();
        if (i >= s.size() || s.at(i) != u'"')
            return false;
        // There is no escape for a quote: the next one closes the string, and the text between is
        // kept as written, even if empty.
        const qsizetype close = s.indexOf(u'"', i + 1);
        if (close < 0)
            return fail(QStringLiteral("a string in the condition has no closing quote"));
        text = s.mid(i + 1, close - i - 1);
        i = close + 1;
        return true;
    }

    bool parseNumberArgument(quint32 &v)
    {
        if (!parseNumber(v))
            return fail(QStringLiteral("a number is expected in the condition"));
        return true;
    }

    bool parsePrimary(CondNode &out)
    {
        skipBlanks();
        if (i >= s.size())
            return fail(QStringLiteral("the condition ends too early"));
        if (atChar(u'(')) {
            if (++depth > kMaxConditionDepth)
                return fail(QStringLiteral("condition nested too deeply"));
            // Parentheses add no node of their own; the inner condition is written straight into
            // out.
            const bool ok = parseOr(out);
            --depth;
            if (!ok)
                return false;
            if (!atChar(u')'))
                return fail(QStringLiteral("a closing parenthesis is missing in the condition"));
            return true;
        }
        if (s.at(i) == u'"') {
            out.kind = Kind::String;
            return parseString(out.text);
        }
        // Numbers go before words, because the word scan below accepts digits too.
        quint32 number = 0;
        if (parseNumber(number)) {
            out.kind = Kind::Number;
            out.value = number;
            return true;
        }
        // From here a matched function name is already consumed, so a wrong argument list refuses
        // the condition instead of falling through to the attribute names.
        if (atWord(QLatin1String("EXISTS"))) {
            if (!atChar(u'(') || !parseString(out.text) || !atChar(u')'))
                return fail(QStringLiteral("exists needs one quoted path in parentheses"));
            out.kind = Kind::Exists;
            return true;
        }
        // Older packages name the same two tests appcap and devcap.
        if (atWord(platform == 1 ? QLatin1String("APPPROP") : QLatin1String("APPCAP"))) {
            out.kind = Kind::AppProp;
            if (!atChar(u'(') || !parseNumberArgument(out.value) || !atChar(u',') || !parseNumberArgument(out.value2)
                || !atChar(u')'))
                return fail(platform == 1 ? QStringLiteral("appprop needs a package UID and a property key")
                                          : QStringLiteral("appcap needs an application UID and a capability"));
            // The node has no children for join to count, so its height is set by hand. Compared
            // with a number it gives height 3 on Symbian 9 and 2 otherwise.
            out.height = platform == 1 ? 2 : 1; // stored over two numbers, or as one node
            return true;
        }
        if (atWord(platform == 1 ? QLatin1String("PACKAGE") : QLatin1String("DEVCAP"))) {
            out.kind = Kind::Package;
            if (!atChar(u'(') || !parseNumberArgument(out.value) || !atChar(u')'))
                return fail(platform == 1 ? QStringLiteral("package needs one package UID")
                                          : QStringLiteral("devcap needs one capability"));
            out.height = platform == 1 ? 2 : 1;
            return true;
        }
        // A word: optionN or an attribute name.
        qsizetype j = i;
        while (j < s.size() && (s.at(j).isLetterOrNumber() || s.at(j) == u'_'))
            ++j;
        const QString word = s.mid(i, j - i);
        if (word.isEmpty())
            return fail(QStringLiteral("unexpected character in the condition"));
        // option12 gives 12. A number outside 1 to 4095, such as option0, is not an option and
        // goes on to the attribute lookup.
        if (word.startsWith(QLatin1String("option"), Qt::CaseInsensitive) && word.size() > 6) {
            bool ok = false;
            const uint n = word.mid(6).toUInt(&ok, 10);
            if (ok && n >= 1 && n <= kMaxOptionNumber) {
                out.kind = Kind::Option;
                out.value = n;
                i = j;
                return true;
            }
        }
        const sis::AttributeNames names = platform == 1 ? sis::AttributeNames::Sisx : sis::AttributeNames::OldFormat;
        // Tries the codes 0 to 0x65, then jumps to 0x1000 and 0x1001, passing over the gap between
        // them.
        for (quint32 n = 0; n <= 0x1001; n = (n == 0x65 ? 0x1000 : n + 1)) {
            const QString name = sis::attributeName(n, names);
            if (!name.isEmpty() && name.compare(word, Qt::CaseInsensitive) == 0) {
                out.kind = Kind::Attribute;
                out.value = n;
                i = j;
                return true;
            }
        }
        return fail(QStringLiteral("unknown word in the condition"));
    }
};

} // namespace

CondNode::~CondNode()
{
    std::vector<CondNode> pending = std::move(children);
    while (!pending.empty()) {
        CondNode n = std::move(pending.back());
        pending.pop_back();
        // The grandchildren move to the heap list before n is destroyed, so each nested destructor
        // call finds no children and returns at once, however deep the tree was.
        for (CondNode &c : n.children)
            pending.push_back(std::move(c));
        n.children.clear();
    }
}

// The added one turns a deepest depth into a count of nodes: a bound of 3 allows depths 0 to 3,
// which is four nodes.
int maxConditionHeight(int targetPlatform)
{
    // The readers count the root as depth 0 and refuse a node below the bound.
    return (targetPlatform == 1 ? sisx::kMaxExpressionDepth : sis::kMaxConditionDepth) + 1;
}

ConditionParse parseCondition(const QString &text, int targetPlatform, int maxHeight)
{
    if (maxHeight < 0)
        maxHeight = maxConditionHeight(targetPlatform);
    ConditionParse r;
    Parser p(text, targetPlatform, maxHeight);
    // On failure root may hold a partly built tree, so callers must check ok before using it.
    if (!p.parseOr(r.root)) {
        r.message = p.error.isEmpty() ? QStringLiteral("the condition cannot be read") : p.error;
        return r;
    }
    p.skipBlanks();
    // parseOr stops at the first thing it cannot continue with, so 1 2 succeeds there with the 2
    // unread; only this test refuses it.
    if (p.i != text.size()) {
        r.message = QStringLiteral("unexpected text after the condition");
        return r;
    }
    r.ok = true;
    return r;
}

QString conditionOfLine(const QString &line)
{
    QString t = line.trimmed();
    for (QLatin1String word : {QLatin1String("ELSEIF"), QLatin1String("IF")}) {
        // One keyword at most is removed, and no blank is needed after it: IF(option1) gives
        // (option1). A line without either keyword comes back merely trimmed.
        if (t.startsWith(word, Qt::CaseInsensitive)) {
            t = t.mid(word.size());
            break;
        }
    }
    return t.trimmed();
}

} // namespace cv::conditions
