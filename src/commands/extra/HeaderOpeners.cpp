/*
 * Keeps the header-page openers in a table searched by handler name, and works out which menu
 * items to enable or disable from the session's path, platform and running work. The order of
 * steps in extrasMenuState matters, because some items are disabled first and enabled later when
 * their condition holds.
 */
#include "commands/extra/HeaderOpeners.h"

namespace commands {

const QList<HeaderOpener> &openerRows()
{
    // Static, so a pointer returned by openerOf stays valid after the call.
    static const QList<HeaderOpener> rows = {
        {QStringLiteral("mnPI_Click"), 1, 0, false, true, -1},
        {QStringLiteral("mnPC_Click"), 2, 1, false, false, -1},
        {QStringLiteral("mnRQ_Click"), 3, 2, false, false, 2},
        {QStringLiteral("mnVendorLogo_Click"), 4, 3, true, false, 3},
    };
    return rows;
}

const HeaderOpener *openerOf(const QString &handler)
{
    for (const HeaderOpener &o : openerRows())
        if (o.handler == handler)
            return &o;
    return nullptr;
}

mainwindow::CommandState extrasMenuState(const ExtrasInputs &in)
{
    mainwindow::CommandState s;
    s.enable({"mnPP", "mnProp", "mnVendorLogo"}, false);
    if (in.SessionFilePath.isEmpty()) {
        s.enable({"mnPI", "mnBL", "mnPC", "mnRQ", "mnPP", "mnProp"}, false);
        return s;
    }
    s.enable(QStringLiteral("mnVendorLogo"), in.TargetPlatform == 1);
    s.enable(QStringLiteral("mnBL"), true);
    // There is no disabling branch: while work is running, this step sets nothing for these items.
    if (!in.IsCompiling && !in.IsBuildActive && !in.IsExtracting)
        s.enable({"mnCG", "mnFontSetting"}, true).enable(kPreferencesOk, true);
    if (!in.IsBuilding && !in.IsCompiling && !in.IsExtracting)
        s.enable({"mnPI", "mnPC", "mnRQ"}, true);
    const QString tail = in.SessionFilePath.right(3).toLower();
    if (tail == QLatin1String("cpf") || tail == QLatin1String("pkg") || tail == QLatin1String("csd"))
        s.enable({"mnPP", "mnProp"}, true);
    return s;
}

} // namespace commands
