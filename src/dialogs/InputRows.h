#pragma once
// The row input dialog's rules, free of any window: which row comes next,
// what the boxes may hold, and the captions.
//
//   RowInput in;                       // what the opener hands over
//   in.list = {"Name", {{"Foo", "English"}, {"Bar", "French"}}, 1};
//   Module1::InputDialogMode = 2;
//   Module1::ShowInputDialog(text, in);

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Module1 {
// Which list the row input dialog edits: 1 to 3 the header editor's
// per-language lists, 4 the option labels, 5 the key and value rows.
inline int InputDialogMode = 0;
} // namespace Module1

namespace dialogs {

// One list of another window as the dialog edits it: rows of two columns
// (text, language; or key, value), rows numbered from 1.
struct RowList
{
    QString header;             // the first column's header
    QList<QStringList> rows;    // each row holds two columns
    int selected = 1;           // the selected row (1-based)

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    int count() const { return int(rows.size()); }
};

// What the opener hands over; the dialog never reaches into its window.
struct RowInput
{
    RowList *list = nullptr;                // modes 1 to 3 and 5; mode 4: the labels
    RowList *options = nullptr;             // mode 4: the option list
    std::function<void()> updateListview4;  // mode 4: the labels of options->selected into *list
    std::function<void()> updateListview5;  // mode 4: *list written back into the option list
    // Whether the entry editor shows its Capabilities or Properties page
    // (the Key and Value boxes are shown then); unset: mode 5 shows them.
    std::function<bool()> keyValuePageShown;
};

// Wraps a row number into 1..count: past the end gives 1, then below 1
// gives count.
int wrapRow(int row, int count);

// Mode 4's stepping through labels and options.
struct OptionStep
{
    int row = 1;
    int option = 1;
    friend bool operator==(const OptionStep &, const OptionStep &) = default;
};
OptionStep stepOption(OptionStep at, int labelCount, int optionCount);

// A Key or Value box after a change: the RepText-filtered text, "0" when
// empty, not a number or above 2147483647. Negative and fractional
// numbers pass.
QString sanitiseNumber(const QString &text);

// "Input <header> for <language> language".
QString rowCaption(const QString &header, const QString &language);
// "Input Label for Option<n> for <language> language".
QString optionCaption(int option, const QString &language);
// "Input Capabilities Key and Value" (platform 0) or "Input Properties Key
// and Value".
QString keyValueCaption(int targetPlatform);

} // namespace dialogs
