#pragma once
// The recent-files list: the last ten paths opened by type, oldest first,
// kept in the settings "MRU Lists" / "File1" to "File10".

#include "shell/MainSettings.h"

#include <QString>
#include <QStringList>

namespace session {

class RecentFiles
{
public:
    static constexpr int kMaxItems = 10;

    // Start-up: reads File1 to File10 (creating the keys, which later writes
    // need), trims blanks at both ends and keeps the paths whose files exist.
    void load();
    // The same through a reader the caller already holds (one read of the
    // store for the whole start-up).
    void load(const shell::SettingReader &read);

    // Records a path opened by type. A path already listed (exact,
    // case-sensitive comparison) changes nothing and keeps its place;
    // otherwise it becomes the newest, the oldest goes beyond ten, and the
    // list is written to the settings. True when the list changed (the menu
    // then shows it again).
    bool SaveMRU(const QString &path);

    const QStringList &items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }

private:
    QStringList m_items;
};

} // namespace session
