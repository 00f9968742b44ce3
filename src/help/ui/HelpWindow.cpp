// The main program's help: OpenHelp and the Help menu's commands.
#include "help/ui/HelpWindow.h"

#include "mainwindow/ui/Form1.h"
#include "platform/desktop/UrlOpener.h"
#include "shell/Module1.h"
#include "shell/WebAddresses.h"
#include "shell/ui/Form4.h"

#include <QMenu>
#include <QUrl>

void OpenHelp(int contextId)
{
    // The install folder is read at each call, so a change to it counts from the next help request
    // on.
    help::ui::showHelp(contextId, Module1::InstallFolder);
}

void AddHelpKey(QWidget *window, std::function<int()> topic)
{
    // The callable is kept by the window's key handler and runs at each F1 press, so what it
    // captures must stay valid as long as the window.
    help::ui::addHelpKey(window, [topic = std::move(topic)] { OpenHelp(topic()); });
}

void RegisterHelpCommands(Form1 &form)
{
    const struct
    {
        const char *command;
        int topic;
    } topics[] = {
        {"mnHelpCont_Click", 1}, {"mnHelpContent_Click", 1}, {"mnHowto_Click", 23},
        {"mnHowto2_Click", 24},  {"mnversion_Click", 6},
    };
    for (const auto &t : topics) {
        // Copied to a local int so the command holds its own value; the table is gone once this
        // function returns.
        const int topic = t.topic;
        form.registerCommand(QLatin1String(t.command), [topic] { OpenHelp(topic); });
    }
    form.registerCommand(QStringLiteral("mnhome_Click"),
                         [] { desktop::UrlOpener::instance().open(QUrl(QLatin1String(web::kHomePage))); });
    form.registerCommand(QStringLiteral("mnUpdate_Click"),
                         [] { desktop::UrlOpener::instance().open(QUrl(QLatin1String(web::kForumTopic))); });
    // Opening the Help menu hides the about window (without unloading it).
    form.registerCommand(QStringLiteral("mnHelp_Click"), [] {
        if (Form4 *f = Form4::loaded())
            f->hide();
    });
    // Opening the menu goes through the registered command, so both routes do the same. With the
    // form as context, the connection ends when the form is destroyed.
    if (QMenu *m = form.menu(QStringLiteral("mnHelp")))
        QObject::connect(m, &QMenu::aboutToShow, &form, [&form] { form.runCommand(QStringLiteral("mnHelp_Click")); });
}
