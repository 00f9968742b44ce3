#include "session/EntryRestoration.h"

namespace session {

namespace {

using cv::compiler::EntryKind;
using cv::compiler::EntryNode;

struct BlockRow {
    int level = 0;
    QString key; // key of the block's latest head node
};

// The text between the first double quote at or after `from` and the next
// one; *end is the closing quote's index. Leaves *text alone when either
// quote is missing.
bool nextQuoted(const QString &s, qsizetype from, std::optional<QString> *text, qsizetype *end)
{
    const qsizetype open = s.indexOf(QLatin1Char('"'), from);
    if (open < 0)
        return false;
    const qsizetype close = s.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return false;
    *text = s.mid(open + 1, close - open - 1);
    *end = close;
    return true;
}

bool holdsEscape(const QString &s)
{
    for (const char *e : {"{%amp;}", "{%lt;}", "{%gt;}", "{%crlf;}"})
        if (s.contains(QLatin1String(e), Qt::CaseInsensitive))
            return true;
    return false;
}

// The statement as one script line. Removing line breaks can join the
// pieces of an escape ("{" CR LF "%lt;}"); such a text is decoded once
// more, so that what is restored is what a later write keeps.
QString plainStatement(const QString &unescaped)
{
    QString s = statementLine(unescaped);
    while (holdsEscape(s))
        s = statementLine(unescapeValue(s));
    return s;
}

cv::compiler::NodeColour colourOf(const QString &text)
{
    return cv::compiler::parseColour(text);
}

void colourNode(EntryNode &node, const cv::compiler::EntryColours &c)
{
    if (node.kind == EntryKind::Other || cv::compiler::isConditionKind(node.kind))
        return;
    if (node.kind == EntryKind::Comment) {
        const QString &s = node.statement;
        if (s.startsWith(QLatin1String(";{")) && s.endsWith(QLatin1Char('}'))) {
            node.foreColour = colourOf(c.ExtraComment1Color);
            node.backColour = colourOf(c.ExtraComment1HilightColor);
        } else if (s.startsWith(QLatin1String(";[")) && s.endsWith(QLatin1Char(']'))) {
            node.foreColour = colourOf(c.ExtraComment2Color);
            node.backColour = colourOf(c.ExtraComment2HilightColor);
        } else {
            node.foreColour = colourOf(c.CommentColor);
        }
        return;
    }
    node.foreColour = colourOf(cv::compiler::colourTextsFor(node.kind, node.statement, c).fore);
}

} // namespace

void readSignatureFields(const QString &statement, RestoredEntries *out)
{
    const qsizetype star = statement.indexOf(QLatin1String("*\""));
    if (star < 0)
        return;
    qsizetype end = 0;
    if (!nextQuoted(statement, star + 1, &out->keyFile, &end))
        return;
    if (!nextQuoted(statement, end + 1, &out->certificateFile, &end))
        return;
    const qsizetype k = statement.indexOf(QLatin1String("KEY"), end, Qt::CaseInsensitive);
    if (k < 0)
        return;
    nextQuoted(statement, k, &out->keyPassword, &end);
}

RestoredEntries restoreEntries(const QList<CpfEntry> &items, const cv::compiler::EntryColours &colours)
{
    RestoredEntries out;
    // Fresh for every load: the counter behind the keys, the level, the
    // block stack and the node that takes the entries of an open block.
    int level = 0;
    int counter = 0;
    QList<BlockRow> stack;
    QString parentKey;
    bool blockOpen = false;

    for (const CpfEntry &item : items) {
        EntryNode node;
        node.kind = cv::compiler::entryKindFromId(item.id);
        if (node.kind == EntryKind::Other)
            node.otherId = item.id;
        node.statement = plainStatement(item.statement);

        const bool wasEmpty = stack.isEmpty();
        ++counter;
        if (node.kind == EntryKind::If)
            ++level;
        const QString key = QString::number(level) + QLatin1Char('-') + QString::number(counter);

        QString parent; // "" = root
        // The node heads a block: the entries after it hang below it.
        auto headBlock = [&] {
            node.key = key;
            node.image = cv::compiler::ImagePlus;
            node.foreColour = cv::compiler::ConditionNodeColour;
            blockOpen = true;
            parentKey = key;
        };
        switch (node.kind) {
        case EntryKind::If: {
            if (!wasEmpty)
                parent = stack.last().key;
            stack.append(BlockRow{level, key});
            headBlock();
            break;
        }
        case EntryKind::ElseIf:
        case EntryKind::Else: {
            qsizetype found = -1;
            for (qsizetype i = 0; i < stack.size(); ++i) {
                if (stack[i].level == level) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                // A sibling of its IF and the block's new latest node.
                stack[found].key = key;
                stack.resize(found + 1);
                if (found > 0)
                    parent = stack[found - 1].key;
            }
            // Without an open block at this level the line still becomes a
            // node, at the root, and takes the entries that follow it.
            headBlock();
            break;
        }
        case EntryKind::EndIf: {
            --level;
            if (!stack.isEmpty()) {
                stack.removeLast();
                if (!stack.isEmpty())
                    parent = stack.last().key;
            }
            node.image = cv::compiler::ImageButton2;
            node.foreColour = cv::compiler::ConditionNodeColour;
            blockOpen = false;
            break;
        }
        default:
            if (blockOpen) {
                parent = parentKey;
                node.key = key;
            }
            colourNode(node, colours);
            break;
        }

        if (node.kind == EntryKind::Signature)
            readSignatureFields(node.statement, &out);

        out.script += node.statement + QStringLiteral("\r\n");
        out.tree.add(std::move(node), parent);
    }
    return out;
}

} // namespace session
