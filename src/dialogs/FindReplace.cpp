/*
 * Searches and replaces in a copy of the caller's text and hands back the new text, the selection
 * and the messages to show. The three commands share searchStep, which moves findPosition past a
 * hit; replaceSelection then moves it past the inserted text. FindState tells searchStep which
 * message a miss gets, so replace and replaceAll set IsReplacing before they search.
 */
#include "dialogs/FindReplace.h"

namespace dialogs {

namespace {

const QString kTitle = QStringLiteral("Corvane");

Qt::CaseSensitivity caseRule(const FindFields &f)
{
    return f.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// One search from the position on; true on a hit (the selection is set).
bool searchStep(FindResult &r, const FindFields &f, int &findPosition, FindState &state)
{
    if (f.findWhat.isEmpty())
        return false;
    // The stored position is the 0-based offset behind the last hit. It is raised by one here and
    // lowered again for from, so a hit at 4 of length 3 stores 7 and the next search starts at 7.
    findPosition = findPosition == 0 ? 1 : findPosition + 1;
    const int from = findPosition - 1;
    const int hit = from <= r.text.size() ? int(r.text.indexOf(f.findWhat, from, caseRule(f))) : -1;
    if (hit >= 0) {
        r.selection = {hit, int(f.findWhat.size())};
        findPosition = hit + int(f.findWhat.size());
        return true;
    }
    if (!state.IsReplacing) {
        r.messages.append({QStringLiteral("Search text is not found."), MsgIcon::Exclamation});
    } else {
        if (state.HasReplaced)
            r.messages.append({QString::number(state.ReplaceCount) + QStringLiteral(" replacement were done."),
                               MsgIcon::Information});
        else
            r.messages.append({QStringLiteral("Can not found the replaced text."), MsgIcon::Exclamation});
        state.ReplaceCount = 0;
    }
    return false;
}

bool isOccurrence(const FindResult &r, const FindFields &f)
{
    if (r.selection.length == 0)
        return false;
    if (f.findWhat.isEmpty())
        return true; // the selection itself is what is replaced
    return QStringView(r.text).mid(r.selection.start, r.selection.length).compare(f.findWhat, caseRule(f)) == 0;
}

// Replaces the selection; the search goes on right after the inserted text.
void replaceSelection(FindResult &r, const FindFields &f, int &findPosition)
{
    r.text.replace(r.selection.start, r.selection.length, f.replaceWith);
    r.textChanged = true;
    const int end = r.selection.start + int(f.replaceWith.size());
    r.selection = {end, 0};
    findPosition = end;
}

FindResult start(const FindInput &in)
{
    FindResult r;
    r.text = in.text;
    r.selection = in.selection;
    return r;
}

} // namespace

FindResult findNext(const FindInput &in, int &findPosition, FindState &state)
{
    FindResult r = start(in);
    searchStep(r, in.fields, findPosition, state);
    return r;
}

FindResult replace(const FindInput &in, int &findPosition, FindState &state)
{
    FindResult r = start(in);
    state.IsReplacing = true;
    searchStep(r, in.fields, findPosition, state);
    // Only an occurrence is replaced: a search that found nothing leaves a
    // selection of the user's own, which stays.
    if (isOccurrence(r, in.fields))
        replaceSelection(r, in.fields, findPosition);
    return r;
}

// Each round searches from behind the text just inserted, so a replacement that contains the
// search text cannot loop: "a b a" with "a" to "aa" hits at 0 and 5, gives "aa b aa" and reports
// 2.
FindResult replaceAll(const FindInput &in, int &findPosition, FindState &state)
{
    FindResult r = start(in);
    state.IsReplacing = true;
    state.ReplaceCount = 0;
    findPosition = 0;
    // With an empty search text searchStep never hits; a selection is replaced once, is then
    // empty, and the loop ends.
    const bool bySelection = in.fields.findWhat.isEmpty();
    for (;;) {
        const bool hit = searchStep(r, in.fields, findPosition, state);
        if (!(hit || (bySelection && r.selection.length > 0)))
            break;
        state.HasReplaced = true;
        ++state.ReplaceCount;
        replaceSelection(r, in.fields, findPosition);
    }
    // Cleared after the loop, since the last searchStep, the miss that ends it, still needs both
    // to choose its message.
    state.HasReplaced = false;
    state.IsReplacing = false;
    return r;
}

} // namespace dialogs
