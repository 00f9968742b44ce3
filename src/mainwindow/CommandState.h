#pragma once
// The availability of the main window's commands as data: per menu item
// (by name, "mn...", separators and submenus included) and per toolbar
// button (by key, "switch" ... "extract"), enabled and visible each as on,
// off or untouched. Rules return a CommandState; the window applies it.
// "Untouched" keeps whatever the item showed before, so a rule can be
// tested by applying it over a prior state:
//
//     CommandLooks looks = ...;                     // what the window shows
//     EnableMenu(inputs).applyTo(looks);
//     EXPECT_FALSE(looks.items["mnSave"].enabled);

#include <QString>

#include <initializer_list>
#include <map>

namespace mainwindow {

enum class Setting : unsigned char { Untouched, On, Off };

struct ItemSetting {
    Setting enabled = Setting::Untouched;
    Setting visible = Setting::Untouched;
    bool operator==(const ItemSetting &) const = default;
};

// What an item shows.
struct ItemLook {
    bool enabled = true;
    bool visible = true;
    bool operator==(const ItemLook &) const = default;
};

struct CommandLooks {
    std::map<QString, ItemLook> items;   // menu items by name
    std::map<QString, ItemLook> buttons; // toolbar buttons by key
};

class CommandState
{
public:
    // Menu items by name. A later call on the same item wins.
    CommandState &enable(const QString &item, bool on);
    CommandState &enable(std::initializer_list<const char *> items, bool on);
    CommandState &show(const QString &item, bool on);
    CommandState &show(std::initializer_list<const char *> items, bool on);
    // Toolbar buttons by key.
    CommandState &enableButton(const QString &key, bool on);
    CommandState &enableButton(std::initializer_list<const char *> keys, bool on);
    CommandState &showButton(const QString &key, bool on);

    ItemSetting item(const QString &name) const;
    ItemSetting button(const QString &key) const;
    const std::map<QString, ItemSetting> &items() const { return m_items; }
    const std::map<QString, ItemSetting> &buttons() const { return m_buttons; }

    // This state followed by a later one: what the later one sets wins.
    CommandState &then(const CommandState &later);
    // Sets what this state touches; an item missing from looks is added
    // (shown and enabled before).
    void applyTo(CommandLooks &looks) const;

    bool operator==(const CommandState &) const = default;

private:
    std::map<QString, ItemSetting> m_items;
    std::map<QString, ItemSetting> m_buttons;
};

} // namespace mainwindow
