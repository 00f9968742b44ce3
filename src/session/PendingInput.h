#pragma once
// Input that a window holds and the session does not have yet: text typed
// in the PKG view, an open header window's fields, an embedded package
// tab's edits. The session is the one owner of the user's work, so nothing
// changes, writes or replaces it (a command, an editor's Place, a drop, a
// platform or mode switch, an open, Exit) before each window has placed
// what it holds: the main window's change gate (Form1::runChange) and the
// commands that replace the session call placeAll. A window that cannot
// place its input asks; a cancel stops the change with everything kept.
//
//   pending.add(PendingInput::TextView, [this](PendingInput::Use) { return placeTypedText(); });
//   if (!pending.placeAll(PendingInput::Use::Replace))
//       return; // the user kept the typed text and cancelled the command

#include <functional>
#include <vector>

namespace session {

class PendingInput
{
public:
    // The order in which holders place their input: the text view first
    // (the script others then build on), tabs next, header windows last
    // (they rewrite only the header lines of what is then the script).
    enum Holder { TextView, PackageTab, HeaderWindow };

    // What the command does with the session: writes it (Save, Build, an
    // export, Undo), or lets it give way to another (Close, New, an open,
    // Exit). A holder whose input the session cannot take along says so
    // only when the session gives way.
    enum class Use { Write, Replace };

    // True when the holder's input is in the session (or it had none, or
    // the user let it go); false when the user cancelled.
    using Place = std::function<bool(Use)>;

    // One place call per holder: a second add replaces the first.
    void add(Holder holder, Place place);
    void remove(Holder holder);

    // Every holder in order; stops at the first cancel. For Replace, every
    // holder first places as for Write, and only then are the holders asked
    // about what the session cannot take along.
    bool placeAll(Use use) const;

private:
    std::vector<std::pair<Holder, Place>> m_holders;
};

} // namespace session
