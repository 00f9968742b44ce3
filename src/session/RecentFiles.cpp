#include "session/RecentFiles.h"

#include "pkg/parsers/StatementTables.h"
#include "shell/MainSettings.h"
#include "shell/Module1.h"

#include <QFileInfo>

namespace session {

namespace {

const QString kApp = QStringLiteral("Corvane");
const QString kSection = QStringLiteral("MRU Lists");

QString keyOf(int n)
{
    return QStringLiteral("File") + QString::number(n);
}

} // namespace

void RecentFiles::load()
{
    // One read of the store for the ten keys; a missing key is still created.
    load(shell::storeReader());
}

void RecentFiles::load(const shell::SettingReader &read)
{
    m_items.clear();
    for (int n = 1; n <= kMaxItems; ++n) {
        const QString path = cv::parsers::trimBlanks(read(kSection, keyOf(n), QString()));
        // A key beyond the list's length keeps its old path, which after
        // files vanished can repeat one of the keys before it: list it once.
        if (!path.isEmpty() && QFileInfo(path).isFile() && !m_items.contains(path, Qt::CaseSensitive))
            m_items.append(path);
    }
}

bool RecentFiles::SaveMRU(const QString &path)
{
    if (m_items.contains(path, Qt::CaseSensitive))
        return false;
    m_items.append(path);
    while (m_items.size() > kMaxItems)
        m_items.removeFirst();
    for (int n = 1; n <= m_items.size(); ++n)
        Module1::WriteSetting(kApp, kSection, keyOf(n), m_items[n - 1]);
    return true;
}

} // namespace session
