#pragma once
// Controls of a window's hidden pages, made on first use: most runs never
// show these pages, and making them is a large part of the start-up. A
// control reads like the pointer it stands for; reaching it (or copying
// the handle) runs its page's maker once, which assigns every control of
// that page.

#include <QVector>

template <class Owner, class T>
class OnDemand
{
public:
    using Maker = void (Owner::*)();
    OnDemand(Owner *owner, Maker make) : m_owner(owner), m_make(make) {}
    // A copy stands for a made control (the maker assigns only the original).
    OnDemand(const OnDemand &other) : m_owner(other.m_owner), m_make(other.m_make), m_control(other.get()) {}
    OnDemand &operator=(const OnDemand &) = delete;
    // The maker's assignment.
    OnDemand &operator=(T *control)
    {
        m_control = control;
        return *this;
    }

    T *get() const
    {
        if (!m_control)
            (m_owner->*m_make)();
        return m_control;
    }
    T *operator->() const { return get(); }
    operator T *() const { return get(); }
    // Whether the page is made, without making it.
    bool made() const { return m_control != nullptr; }

private:
    Owner *m_owner;
    Maker m_make;
    T *m_control = nullptr;
};

// A list of controls of one hidden page (boxes by index).
template <class Owner, class T>
class OnDemandList
{
public:
    using Maker = void (Owner::*)();
    OnDemandList(Owner *owner, Maker make) : m_owner(owner), m_make(make) {}
    OnDemandList(const OnDemandList &) = delete;
    OnDemandList &operator=(const OnDemandList &) = delete;

    const QVector<T *> &list() const
    {
        if (m_controls.isEmpty())
            (m_owner->*m_make)();
        return m_controls;
    }
    T *operator[](qsizetype i) const { return list()[i]; }
    qsizetype size() const { return list().size(); }
    auto begin() const { return list().begin(); }
    auto end() const { return list().end(); }
    // The maker's additions.
    void append(T *control) { m_controls.append(control); }
    bool made() const { return !m_controls.isEmpty(); }

private:
    Owner *m_owner;
    Maker m_make;
    QVector<T *> m_controls;
};
