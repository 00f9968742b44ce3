#pragma once
// Find and Replace over the PKG text, free of any window. Offsets count a
// line break (CR LF) as two characters, as the main window's FindPosition.
//
//   dialogs::FindState state;          // outlives the dialog
//   dialogs::FindInput in{text, selection, {"Foo", "Bar", false}};
//   dialogs::FindResult r = dialogs::replaceAll(in, findPosition, state);
//   // r.text, r.selection, r.message: what the window shows

#include "platform/UserInteraction.h"

#include <QString>

namespace dialogs {

// Kept for the whole run of the program.
struct FindState
{
    bool IsReplacing = false;
    bool HasReplaced = false;
    int ReplaceCount = 0;
};

struct FindFields
{
    QString findWhat;
    QString replaceWith;
    bool matchCase = false;
};

struct TextSelection
{
    int start = 0;
    int length = 0;
    friend bool operator==(const TextSelection &, const TextSelection &) = default;
};

struct FindInput
{
    QString text;            // the PKG text, CR LF breaks
    TextSelection selection; // the view's selection, in text offsets
    FindFields fields;
};

struct FindMessage
{
    QString text;            // "" when none
    MsgIcon icon = MsgIcon::None;
};

struct FindResult
{
    QString text;            // the text after the command
    bool textChanged = false;
    TextSelection selection;
    QList<FindMessage> messages; // in the order they are shown
};

// Find Next, Replace and Replace All. findPosition is the program-wide
// FindPosition, read and updated.
FindResult findNext(const FindInput &in, int &findPosition, FindState &state);
FindResult replace(const FindInput &in, int &findPosition, FindState &state);
FindResult replaceAll(const FindInput &in, int &findPosition, FindState &state);

} // namespace dialogs
