#include "session/PendingInput.h"

#include <algorithm>

namespace session {

void PendingInput::add(Holder holder, Place place)
{
    remove(holder);
    m_holders.emplace_back(holder, std::move(place));
    std::stable_sort(m_holders.begin(), m_holders.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

void PendingInput::remove(Holder holder)
{
    std::erase_if(m_holders, [holder](const auto &h) { return h.first == holder; });
}

bool PendingInput::placeAll(Use use) const
{
    // A copy: a place call may add or remove holders (a window that closes).
    const auto holders = m_holders;
    // Every holder places what it can before any asks what the session
    // cannot take along: a tab's warning must see the header window's edits
    // for that tab.
    for (const auto &h : holders)
        if (h.second && !h.second(Use::Write))
            return false;
    if (use == Use::Write)
        return true;
    const auto left = m_holders;
    for (const auto &h : left)
        if (h.second && !h.second(use))
            return false;
    return true;
}

} // namespace session
