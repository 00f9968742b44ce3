#pragma once
// The last line of defence for input the session does not hold yet (text
// typed in the PKG view, the header window's edits): the routines that
// overwrite the view's text or let go of the header pages report here when
// they meet such input that no route placed before. The program itself
// has no check set and goes on with its guard (placing first); the window
// tests set one that fails the test, so a route nobody listed shows up.
//
//   if (typedTextPending())
//       session::reportLostInput(u"PKG view overwritten"_s);

#include <QString>

#include <functional>
#include <utility>

namespace session {

using LostInputCheck = std::function<void(const QString &what)>;

// The check in force (none by default).
inline LostInputCheck &lostInputCheck()
{
    static LostInputCheck check;
    return check;
}

inline void reportLostInput(const QString &what)
{
    if (const LostInputCheck &check = lostInputCheck())
        check(what);
}

// Switches the check off for a scope: a test that walks the guard itself.
class LostInputCheckOff
{
public:
    LostInputCheckOff() : m_saved(std::exchange(lostInputCheck(), {})) {}
    ~LostInputCheckOff() { lostInputCheck() = std::move(m_saved); }
    LostInputCheckOff(const LostInputCheckOff &) = delete;
    LostInputCheckOff &operator=(const LostInputCheckOff &) = delete;

private:
    LostInputCheck m_saved;
};

} // namespace session
