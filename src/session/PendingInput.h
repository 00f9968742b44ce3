#pragma once
// Input that a window holds and the session does not have yet: text typed
// in the PKG view, an open header window's fields, an embedded package
// tab's edits. The session is the one owner of the user's work, so every
// command that writes or replaces it (Save, Save As, Build, Export, Close,
// New, Open, the hand-over, Exit, the end of the desktop session) first
// has each window place what it holds. A window that cannot place its
// input asks; a cancel stops the command with everything kept.
//
//   pending.add(PendingInput::TextView, [this] { return placeTypedText(); });
//   if (!pending.placeAll())
//       return; // the user kept the typed text and cancelled the command

#include <QString>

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

    // True when the holder's input is in the session (or it had none);
    // false when the user cancelled.
    using Place = std::function<bool()>;

    // One place call per holder: a second add replaces the first.
    void add(Holder holder, Place place);
    void remove(Holder holder);

    // Every holder in order; stops at the first cancel.
    bool placeAll() const;

private:
    std::vector<std::pair<Holder, Place>> m_holders;
};

} // namespace session
