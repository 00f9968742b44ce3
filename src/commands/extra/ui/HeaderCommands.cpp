/*
 * Turns each row of the opener table into a command that lays out the Form2 window and shows it on
 * that row's page. Registration also sets the hooks through which a session's compile reaches
 * those pages, and the command that drops them at a reset. These notifications do nothing while
 * Form2 is not loaded. The Extras menu takes its state from a fresh copy of the session and build
 * flags every time it is about to show.
 */
#include "commands/extra/ui/HeaderCommands.h"

#include "dialogs/ui/DialogParts.h"
#include "header/ui/Form11.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"
#include "shell/ui/Form4.h"

#include <QAction>
#include <QFrame>
#include <QMenu>

namespace extracommands {

void openHeaderPage(Form2 &w, const commands::HeaderOpener &o)
{
    // Pages already open are loaded again: what they hold goes in first.
    if (!w.placeBeforeLettingGo(QStringLiteral("the header pages were opened again over their edits")))
        return;
    // Static members of Form2, so they are set before SetUpForm2 runs below.
    Form2::Form2StartTab = o.startTab;
    Form2::Form2Page = o.page;
    // The header faces share one place on the window.
    const double dpi = w.logicalDpiY();
    // There are 1440 twips to the inch: at 96 dpi, 120 twips become 8 pixels.
    const QPoint at(mainwindow::twipsToPixels(120, dpi), mainwindow::twipsToPixels(500, dpi));
    for (QFrame *f : {w.Frame14, w.Frame1, w.Frame3, w.Frame5, w.Frame24})
        if (f)
            f->move(at);
    // Frame24 is not in this list because the row decides below whether it shows.
    for (QFrame *f : {w.Frame19, w.Frame23, w.Frame1, w.Frame3, w.Frame5, w.Frame6, w.Frame14})
        if (f)
            f->hide();
    if (w.Frame24)
        w.Frame24->setVisible(o.vendorFrameShown);
    dialogs::ui::centreOnScreen(w);
    // Both calls run in either case; the row only chooses which comes first.
    if (o.vendorLogoFirst) {
        w.SetupVendorLogoPage();
        w.SetUpForm2(o.page);
    } else {
        w.SetUpForm2(o.page);
        w.SetupVendorLogoPage();
    }
    // A negative tabAgain leaves the tab as the set-up left it.
    if (o.tabAgain >= 0 && w.XTab1)
        w.XTab1->setCurrentTab(o.tabAgain);
    showInFront(&w);
}

commands::ExtrasInputs extrasInputs(const Form1 &f)
{
    commands::ExtrasInputs in;
    in.SessionFilePath = f.session.SessionFilePath;
    in.TargetPlatform = f.session.TargetPlatform;
    in.IsCompiling = f.isCompiling();
    in.IsBuilding = Module1::IsBuilding;
    in.IsBuildActive = f.state.IsBuildActive;
    in.IsExtracting = f.state.IsExtracting;
    return in;
}

void mnETS_Click(Form1 &f)
{
    if (Form4 *about = Form4::loaded())
        about->hide();
    const mainwindow::CommandState s = commands::extrasMenuState(extrasInputs(f));
    f.applyCommandState(s);
    // The hook is only ever passed true here; any other setting leaves it uncalled.
    if (s.item(commands::kPreferencesOk).enabled == mainwindow::Setting::On && Form1::hooks.Form2OkEnabled)
        Form1::hooks.Form2OkEnabled(true);
}

} // namespace extracommands

void RegisterHeaderCommands(Form1 &form)
{
    using namespace extracommands;
    Form1 *f = &form;
    // The command holds a reference to its row, not a copy, so the table must outlive the
    // registered commands.
    for (const commands::HeaderOpener &o : commands::openerRows())
        form.registerCommand(o.handler, [&o] { openHeaderPage(Form2::instance(), o); });
    // Run by the session resets: another session takes this one's place.
    form.registerCommand(QStringLiteral("DropHeaderPages"), [] {
        if (Form2::isLoaded())
            Form2::instance().DropHeaderPages();
    });
    // The header pages follow every compile of the session.
    Form1::hooks.sessionCompiling = [](QString &script) {
        if (Form2::isLoaded())
            Form2::instance().sessionCompiling(script);
    };
    Form1::hooks.sessionCompiled = [] {
        if (Form2::isLoaded())
            Form2::instance().sessionCompiled();
    };
    form.registerCommand(QStringLiteral("mnSelPlatform_Click"), [] { Form11::instance().showModeless(); });
    form.registerCommand(QStringLiteral("mnETS_Click"), [f] { mnETS_Click(*f); });
    if (QMenu *extras = form.menu(QStringLiteral("mnETS")))
        QObject::connect(extras, &QMenu::aboutToShow, extras, [f] { f->runCommand(QStringLiteral("mnETS_Click")); });
}
