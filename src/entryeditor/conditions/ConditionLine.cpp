#include "entryeditor/conditions/ConditionLine.h"

#include "entryeditor/conditions/ConditionFields.h"
#include "entryeditor/conditions/ConditionRows.h"
#include "pkg/parsers/StatementTables.h"

namespace entryeditor::conditions {

namespace {

using cv::parsers::trimBlanks;

bool wordAt(const QString &s, qsizetype p, QLatin1StringView word)
{
    return p >= 0 && p + word.size() <= s.size()
           && QStringView(s).mid(p, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// For every position, whether it lies between double quotes (the quote
// characters themselves count as inside).
QVector<bool> quotedPositions(const QString &s)
{
    QVector<bool> inside(s.size(), false);
    bool open = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('"')) {
            inside[i] = true;
            open = !open;
        } else {
            inside[i] = open;
        }
    }
    return inside;
}

// An operator word at p, delimited by blanks, that is not inside quotes.
bool operatorAt(const QString &s, const QVector<bool> &quoted, qsizetype p, QLatin1StringView word)
{
    return wordAt(s, p, word) && !quoted.at(p);
}

bool containsOperator(const QString &s, QLatin1StringView word)
{
    const QVector<bool> quoted = quotedPositions(s);
    for (qsizetype p = 0; p < s.size(); ++p)
        if (operatorAt(s, quoted, p, word))
            return true;
    return false;
}

int recogniseWord(const QString &statement)
{
    QString work = statement;
    work.remove(QStringLiteral("\r\n"));
    work.remove(QLatin1Char('\t'));
    if (wordAt(work, 0, QLatin1StringView("IF")))
        return 0;
    if (wordAt(work, 0, QLatin1StringView("ENDIF")))
        return 3;
    if (wordAt(work, 0, QLatin1StringView("ELSEIF")))
        return 1;
    if (wordAt(work, 0, QLatin1StringView("ELSE")))
        return 2;
    return -1;
}

// The text after the first "if " (or "elseif "), else after the word and
// CR LF, else after the word and a TAB, wherever it stands in the line.
std::optional<QString> valueText(const QString &statement, int row)
{
    const QString word = row == 0 ? QStringLiteral("if") : QStringLiteral("elseif");
    for (const QString &sep : {QStringLiteral(" "), QStringLiteral("\r\n"), QStringLiteral("\t")}) {
        const QString form = word + sep;
        const qsizetype at = statement.indexOf(form, 0, Qt::CaseInsensitive);
        if (at >= 0)
            return statement.mid(at + form.size());
    }
    return std::nullopt;
}

// An outer "((" ... "))" pair, blanks allowed between the two parentheses.
bool opensDoubly(const QString &e)
{
    if (e.size() < 2 || e.at(0) != QLatin1Char('('))
        return false;
    qsizetype i = 1;
    while (i < e.size() - 1 && e.at(i) == QLatin1Char(' '))
        ++i;
    return e.at(i) == QLatin1Char('(');
}

bool closesDoubly(const QString &e)
{
    if (e.size() < 2 || e.at(e.size() - 1) != QLatin1Char(')'))
        return false;
    qsizetype i = e.size() - 2;
    while (i > 0 && e.at(i) == QLatin1Char(' '))
        --i;
    return e.at(i) == QLatin1Char(')');
}

QVector<ExpressionItem> splitExpression(QString e)
{
    QVector<ExpressionItem> items;
    // The outer pair goes only when it is one pair: "((A OR B) AND C) OR (D)"
    // opens and closes doubly but keeps its first and last parenthesis.
    const bool openedDoubly = opensDoubly(e);
    if (openedDoubly && closesDoubly(e) && enclosedWhole(e))
        e = trimBlanks(e.mid(1, e.size() - 2));

    const bool compound = openedDoubly || containsOperator(e, QLatin1StringView(" and "))
                          || containsOperator(e, QLatin1StringView(" or "));
    if (!compound && enclosedWhole(e))
        e = e.mid(1, e.size() - 2);

    qsizetype piece = 0;
    if (wordAt(e, 0, QLatin1StringView("not "))) {
        items << ExpressionItem::op(QStringLiteral("Not"));
        piece = 3;
    }

    // A piece that would end before it starts (an operator word right
    // after another, one blank between) gives no item.
    auto pieceBefore = [&](qsizetype p) -> std::optional<QString> {
        if (p < piece)
            return std::nullopt;
        return trimBlanks(e.mid(piece, p - piece));
    };

    const QVector<bool> quoted = quotedPositions(e);
    const qsizetype length = e.size();
    for (qsizetype p = piece; p < length; ++p) {
        if (operatorAt(e, quoted, p, QLatin1StringView(" and "))) {
            if (auto t = pieceBefore(p))
                items << ExpressionItem::statement(*t);
            piece = p + 5;
            items << ExpressionItem::op(QStringLiteral("And"));
        } else if (operatorAt(e, quoted, p, QLatin1StringView(" or "))) {
            if (auto t = pieceBefore(p))
                items << ExpressionItem::statement(*t);
            piece = p + 4;
            items << ExpressionItem::op(QStringLiteral("Or"));
        } else if (operatorAt(e, quoted, p, QLatin1StringView(" not "))) {
            // A statement standing before "Not" with no And or Or between
            // them is kept rather than lost.
            if (auto t = pieceBefore(p); t && !t->isEmpty())
                items << ExpressionItem::statement(*t);
            piece = p + 5;
            items << ExpressionItem::op(QStringLiteral("Not"));
        }
    }
    items << ExpressionItem::statement(piece < length ? trimBlanks(e.mid(piece)) : QString());
    return items;
}

} // namespace

ConditionLine parseConditionLine(const QString &statement, int selectedWordRow)
{
    ConditionLine line;
    line.wordRow = recogniseWord(statement);
    const int row = line.wordRow >= 0 ? line.wordRow : selectedWordRow;

    if (row == 0 || row == 1)
        line.value = valueText(statement, row);

    const qsizetype skip = (row >= 0 && row < conditionWords().size()) ? conditionWords().at(row).size() : 0;
    const QString expression = trimBlanks(statement.mid(skip));

    if (row == 2 || row == 3) {
        line.hideHint = true;
        return line;
    }
    line.items = splitExpression(expression);
    return line;
}

ConditionLine loadConditionLine(ConditionPageOperations &page, const QString &statement)
{
    const ConditionLine line = parseConditionLine(statement, page.selectedWordRow());
    page.replaceExpressionList({});
    if (line.wordRow >= 0)
        page.chooseWordRow(line.wordRow);
    if (line.value)
        page.writeValue(*line.value);
    page.replaceExpressionList(line.items);
    if (line.hideHint)
        page.setHintVisible(false);
    return line;
}

} // namespace entryeditor::conditions
