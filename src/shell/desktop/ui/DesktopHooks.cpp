/*
 * Fills the main window's hooks and Module1's EndThroughClose with small lambdas that call the
 * desktop routines, and registers the update command. The timer's hook and the menu command both
 * end in the same DownloadUpdate.
 */
#include "shell/desktop/ui/DesktopHooks.h"

#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/ProgramLauncher.h"
#include "shell/desktop/Companions.h"
#include "shell/desktop/OpenWith.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

void DownloadUpdate()
{
    // The Module1:: prefix is needed: the bare name would call this function again without end.
    const Module1::DownloadUpdateResult result = Module1::DownloadUpdate();
    // isLoaded() comes first, so instance() is not asked for a window that isn't there.
    if (result.stopTimer && Form1::isLoaded() && Form1::instance().Timer8)
        Form1::instance().Timer8->stop();
}

void mnCheckUpdate_Click()
{
    if (Module1::IsConnectedToInternet())
        DownloadUpdate();
    else
        MsgBox(QStringLiteral("Software update requires the internet connection"), MsgButtons::Ok,
               MsgIcon::Exclamation, QStringLiteral("Corvane"));
}

void InstallDesktopHooks()
{
    Form1::hooks.DownloadUpdate = [] { DownloadUpdate(); };
    Form1::hooks.CreateShortcut = [] {
        const QString shortcut = Module1::GetDesktopShortcutPath();
        // An existing shortcut is left as it is. With an empty path, CreateDesktopShortcut finds
        // no desktop folder either and writes nothing.
        if (shortcut.isEmpty() || !QFileInfo::exists(shortcut))
            Module1::CreateDesktopShortcut();
    };
    Form1::hooks.startProgram = [](const QString &program, const QStringList &arguments) {
        // True means started; the program's end is not waited for.
        return desktop::ProgramLauncher::instance().startDetached({program, arguments, {}}) != nullptr;
    };
    // After the message box: the close runs from the event loop, with its
    // save prompt; a Cancel there keeps the program running without agents.
    Module1::EndThroughClose = [] {
        // The form is the call's context, so Qt drops the queued close if the form is destroyed
        // first.
        if (Form1::isLoaded())
            QMetaObject::invokeMethod(&Form1::instance(), [] { Form1::instance().close(); }, Qt::QueuedConnection);
    };
}

void RegisterDesktopCommands(Form1 &form)
{
    form.registerCommand(QStringLiteral("mnCheckUpdate_Click"), [] { mnCheckUpdate_Click(); });
}
