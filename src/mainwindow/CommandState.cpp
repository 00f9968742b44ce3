/*
 * Collects partial settings for menu items and toolbar buttons and writes them onto what the
 * window shows. The setters record a bool as On or Off in one of two maps, items or buttons, and
 * return the state so that calls chain. then() folds a later state into this one and applyTo()
 * carries the result into the looks; both skip a field left Untouched.
 */
#include "mainwindow/CommandState.h"

namespace mainwindow {

namespace {

Setting of(bool on) { return on ? Setting::On : Setting::Off; }

ItemSetting lookup(const std::map<QString, ItemSetting> &m, const QString &name)
{
    // Looks up with find, since a query must not add a name: operator== compares the maps, and an
    // extra entry would make equal states differ.
    const auto it = m.find(name);
    return it == m.end() ? ItemSetting{} : it->second;
}

// Enabled and visible merge separately: an item first disabled and later only shown ends as
// enabled Off, visible On.
void merge(std::map<QString, ItemSetting> &into, const std::map<QString, ItemSetting> &later)
{
    for (const auto &[name, s] : later) {
        ItemSetting &t = into[name];
        if (s.enabled != Setting::Untouched)
            t.enabled = s.enabled;
        if (s.visible != Setting::Untouched)
            t.visible = s.visible;
    }
}

void apply(const std::map<QString, ItemSetting> &settings, std::map<QString, ItemLook> &looks)
{
    for (const auto &[name, s] : settings) {
        ItemLook &l = looks[name];
        // Without this check an Untouched field would compare unequal to On and disable the item.
        if (s.enabled != Setting::Untouched)
            l.enabled = s.enabled == Setting::On;
        if (s.visible != Setting::Untouched)
            l.visible = s.visible == Setting::On;
    }
}

} // namespace

CommandState &CommandState::enable(const QString &item, bool on)
{
    m_items[item].enabled = of(on);
    return *this;
}

CommandState &CommandState::enable(std::initializer_list<const char *> items, bool on)
{
    for (const char *i : items)
        enable(QLatin1String(i), on);
    return *this;
}

CommandState &CommandState::show(const QString &item, bool on)
{
    m_items[item].visible = of(on);
    return *this;
}

CommandState &CommandState::show(std::initializer_list<const char *> items, bool on)
{
    for (const char *i : items)
        show(QLatin1String(i), on);
    return *this;
}

CommandState &CommandState::enableButton(const QString &key, bool on)
{
    m_buttons[key].enabled = of(on);
    return *this;
}

CommandState &CommandState::enableButton(std::initializer_list<const char *> keys, bool on)
{
    for (const char *k : keys)
        enableButton(QLatin1String(k), on);
    return *this;
}

CommandState &CommandState::showButton(const QString &key, bool on)
{
    m_buttons[key].visible = of(on);
    return *this;
}

ItemSetting CommandState::item(const QString &name) const { return lookup(m_items, name); }
ItemSetting CommandState::button(const QString &key) const { return lookup(m_buttons, key); }

CommandState &CommandState::then(const CommandState &later)
{
    merge(m_items, later.m_items);
    merge(m_buttons, later.m_buttons);
    return *this;
}

void CommandState::applyTo(CommandLooks &looks) const
{
    apply(m_items, looks.items);
    apply(m_buttons, looks.buttons);
}

} // namespace mainwindow
