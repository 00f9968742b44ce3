/*
 * Chooses what Project Properties does from the ending of the session's path, and looks up recent
 * items by number.
 */
#include "commands/lifecycle/ProjectCommands.h"

namespace commands {

PropertiesChoice projectPropertiesChoice(const QString &sessionFilePath)
{
    // A path shorter than three characters is compared whole, so an empty one gives Nothing.
    const QString last = sessionFilePath.right(3).toLower();
    if (last == QLatin1String("cpf") || last == QLatin1String("csd"))
        return PropertiesChoice::OpenDialog;
    if (last == QLatin1String("pkg"))
        return PropertiesChoice::PkgMessage;
    return PropertiesChoice::Nothing;
}

std::optional<QString> recentItem(const QStringList &items, int k)
{
    if (k < 1 || k > items.size())
        return std::nullopt;
    return items.at(k - 1);
}

} // namespace commands
