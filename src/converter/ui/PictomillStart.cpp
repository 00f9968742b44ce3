#include "converter/ui/PictomillStart.h"

#include "converter/PictomillRules.h"
#include "converter/WorkFolder.h"
#include "converter/ui/Form1.h"
#include "platform/EndSignals.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "platform/ui/OnScreenWindow.h"
#include "platform/windowdir/WindowHelpers.h"
#include "platform/windowdir/ui/WidgetWindows.h"

#include <QApplication>

namespace pictomill {

int startPictomill(const QStringList &arguments)
{
    const QString setting = AppSettings::GetSetting(kProgramName, QStringLiteral("dir"), QStringLiteral("folder"));
    const InstallChoice choice = chooseInstallFolder(setting, folders::windowsFolder());
    if (choice.writeBack)
        AppSettings::SaveSetting(kProgramName, QStringLiteral("dir"), QStringLiteral("folder"), choice.installFolder);
    folders::ensureFolder(choice.installFolder);
    folders::ensureFolder(choice.binFolder);

    // The hidden application window, captioned with the title, lives exactly
    // as long as this instance: its handle goes into pi.tmp.
    windowdir::SetAppTitle(kTitle);
    const windowdir::WindowHandle other =
        claimInstance(choice.binFolder, windowdir::ApplicationWindow(), *windowdir::WindowDirectory::instance());
    if (!other.isNull()) {
        MsgBox(QStringLiteral("Pictomill is already running."), MsgButtons::Ok, MsgIcon::Critical, kTitle);
        windowdir::ActivatePrevInstance(kTitle);
        return 0;
    }
    // The one instance now: the work copies of a run that was killed (no
    // end path ran) are of no set any more.
    removeLeftWorkFiles(choice.binFolder);
    // Said once: a settings file that cannot be read or written keeps
    // nothing changed in this run.
    if (const QString notice = RegistryStore::perApplication().startNotice(kTitle); !notice.isEmpty())
        MsgBox(notice, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);

    WorkPlace work;
    work.installFolder = choice.installFolder;
    work.binFolder = choice.binFolder;
    Form1 form(work);
    windowdir::WidgetWindows::instance().registerWindow(&form, QStringLiteral("ThunderRT6FormDC"),
                                                        windowdir::WindowRole::Main);
    // From here on SIGTERM and SIGHUP end the program through its one end.
    platform::onEndSignal([&form] { form.EndSession(); });
    // Centred on the screen, as designed, and never past its edges.
    centreOnAvailableScreen(&form);
    form.show();
    form.Form_Load(arguments);
    // An end asked for in a box of the load (every loop unwound) ends the
    // program before its main loop would start.
    const int rc = platform::endRequested() ? 0 : platform::runMainLoop();
    form.FinishEnd();
    return rc;
}

} // namespace pictomill
