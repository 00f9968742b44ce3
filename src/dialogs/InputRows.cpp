/*
 * Holds the row dialog's rules for stepping through rows and options, filtering number boxes and
 * building captions; RowList keeps the cells, while the other functions work from their arguments.
 */
#include "dialogs/InputRows.h"

#include "pkg/compiler/ScriptCompiler.h"

#include <cmath>

namespace dialogs {

QString RowList::cell(int row, int column) const
{
    // Rows count from 1 and columns from 0; a row or column past the end reads as empty text.
    if (row < 1 || row > count())
        return QString();
    const QStringList &r = rows.at(row - 1);
    return column < r.size() ? r.at(column) : QString();
}

void RowList::setCell(int row, int column, const QString &text)
{
    if (row < 1 || row > count() || column < 0)
        return;
    QStringList &r = rows[row - 1];
    while (r.size() <= column)
        r.append(QString());
    r[column] = text;
}

int wrapRow(int row, int count)
{
    if (row > count)
        row = 1;
    if (row < 1)
        row = count;
    return row;
}

OptionStep stepOption(OptionStep at, int labelCount, int optionCount)
{
    // Leaving the label list moves to the next or previous option, which wraps too. With 2 labels
    // and 3 options, row 3 of option 3 gives row 1 of option 1, and row 0 of option 1 gives row 2
    // of option 3.
    if (at.row > labelCount) {
        at.row = 1;
        if (++at.option > optionCount)
            at.option = 1;
    }
    if (at.row < 1) {
        at.row = labelCount;
        if (--at.option < 1)
            at.option = optionCount;
    }
    return at;
}

QString sanitiseNumber(const QString &text)
{
    QString t = text;
    cv::compiler::RepText(t);
    if (t.isEmpty())
        return QStringLiteral("0");
    bool ok = false;
    const double value = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value > 2147483647.0)
        return QStringLiteral("0");
    return t;
}

QString rowCaption(const QString &header, const QString &language)
{
    return QStringLiteral("Input ") + header + QStringLiteral(" for ") + language + QStringLiteral(" language");
}

QString optionCaption(int option, const QString &language)
{
    return QStringLiteral("Input Label for Option") + QString::number(option) + QStringLiteral(" for ") + language +
           QStringLiteral(" language");
}

QString keyValueCaption(int targetPlatform)
{
    return targetPlatform == 0 ? QStringLiteral("Input Capabilities Key and Value")
                               : QStringLiteral("Input Properties Key and Value");
}

} // namespace dialogs
