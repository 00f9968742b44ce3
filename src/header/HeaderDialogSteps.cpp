/*
 * Moves the header dialog between its pages, answers whether it may close, and writes its pages
 * back when it unloads. The visible state lives in the caller's HeaderFaces, while effects on the
 * session and the windows go through the callbacks in HeaderDialogCalls. Choosing the
 * prerequisites tab only starts a wait, which compileWaitTick ends once the work is over.
 * queryUnload gives the verdict on closing, and unload then does the closing work once.
 */
#include "header/HeaderDialogSteps.h"

#include "platform/UserInteraction.h"

namespace header {

using namespace Qt::StringLiterals;

namespace {

// Calling an empty std::function throws, so a callback the owner left unset is skipped.
void call(const std::function<void()> &f)
{
    if (f)
        f();
}

} // namespace

// The faces are kept by reference and must outlive this object.
HeaderDialogSteps::HeaderDialogSteps(HeaderFaces &faces, HeaderDialogCalls calls)
    : m_f(faces), m_c(std::move(calls))
{
}

// Hiding comes before inserting, so f may stand in its own hide list, as PackageInfo does for tab
// 0. Faces in neither place stay as they were.
void HeaderDialogSteps::show(Face f, std::initializer_list<Face> hide)
{
    for (Face h : hide)
        m_f.shown.remove(h);
    m_f.shown.insert(f);
}

void HeaderDialogSteps::switchTab(int tab)
{
    using enum Face;
    switch (tab) {
    case 0:
    case 1: {
        const Face page = tab == 0 ? PackageInfo : PackageName;
        // Choosing the page already shown must not save the header again.
        if (m_f.shown.contains(page))
            return;
        show(page, {PackageInfo, PackageName, Prerequisites, Configurations, Busy, VendorLogo});
        m_f.caption = tab == 0 ? u"Package Info"_s : u"Package Name"_s;
        call(m_c.saveHeader);
        call(m_c.updateLangTable);
        break;
    }
    case 2:
        if (m_f.shown.contains(Prerequisites))
            return;
        // The strip stays off until compileWaitTick finds the work done, so no other tab can be
        // picked during the wait.
        m_f.tabStripEnabled = false;
        for (Face h : {PackageInfo, PackageName, Prerequisites, Configurations, Busy, VendorLogo})
            m_f.shown.remove(h);
        m_f.waiting = true;
        m_f.caption = u"Prerequisites"_s;
        m_f.shown.insert(Busy);
        call(m_c.saveHeader);
        call(m_c.updateLangTable);
        call(m_c.updatePkg);
        call(m_c.updateDependencyTable);
        break;
    case 3:
        if (m_f.targetPlatform != 0) {
            if (m_f.shown.contains(VendorLogo))
                return;
            m_f.vendorLogoEnabled = true;
            show(VendorLogo, {PackageInfo, PackageName, Prerequisites, Configurations, Busy});
            m_f.caption = u"Vendor and Logo"_s;
            call(m_c.saveHeader);
            call(m_c.updateVenderTable);
        } else {
            // On platform 0 the page is shown disabled, and nothing is saved or filled in.
            show(VendorLogo, {PackageInfo, PackageName, Prerequisites, Configurations, Busy});
            m_f.vendorLogoEnabled = false;
            m_f.caption = u"Vendor / Logo (Series60 3rd edition only)"_s;
        }
        break;
    default:
        break;
    }
}

void HeaderDialogSteps::compileWaitTick(bool isBusy)
{
    // Without this test a tick outside a wait would put Prerequisites over the current page.
    if (!m_f.waiting)
        return;
    if (isBusy) {
        m_f.tabStripEnabled = false;
        return;
    }
    m_f.tabStripEnabled = true;
    m_f.shown.remove(Face::Busy);
    m_f.shown.insert(Face::Prerequisites);
    m_f.waiting = false;
}

CloseOutcome HeaderDialogSteps::queryUnload(const CloseContext &ctx)
{
    if (!m_f.dialogVisible)
        return {};
    auto &ui = UserInteraction::instance();
    // Row 0 is a valid choice; only a negative row, such as -1 for no selection, stops the close.
    if (ctx.signTicked && ctx.algorithmRow < 0) {
        ui.message({u"Please select Signing Algorithm"_s, MsgButtons::Ok, MsgIcon::Exclamation, u"Corvane"_s, 0});
        call(m_c.selectPackageInfoTab);
        switchTab(0);
        call(m_c.focusAlgorithm);
        return {true, false};
    }
    // Tested before isBusy, so that Ok can close the dialog even while the batch run keeps it
    // busy.
    if (ctx.isExtracting && ctx.isBatchExtracting) {
        const MsgAnswer a = ui.message({u"Files extraction inprogress.  Do you want to exit?"_s, MsgButtons::OkCancel,
                                        MsgIcon::Exclamation, u"Corvane"_s, 0});
        if (a == MsgAnswer::Ok)
            return {false, true};
        return {true, false};
    }
    if (ctx.isBusy)
        return {true, false};
    return {};
}

void HeaderDialogSteps::unload(const QString &defaultPackageName)
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    call(m_c.showMainWindow);
    call(m_c.enableExplorerMenu);
    // The caption counts in any case, so "batch files" matches too.
    const bool batchTool = m_f.batchToolOpened || m_f.caption.compare(u"Batch Files"_s, Qt::CaseInsensitive) == 0;
    if (batchTool) {
        call(m_c.enableCollectMenu);
        call(m_c.closeSession);
        if (m_c.setSessionSaved)
            m_c.setSessionSaved(true);
    }
    if (batchTool || m_f.shown.contains(Face::BatchFiles) || m_f.shown.contains(Face::FontSetting))
        return;
    // The Configurations face edits settings, not the session; header pages
    // the user left as they were loaded hold nothing to write (the session
    // they showed may have changed since, an Undo). Neither marks it changed.
    const bool edited = m_f.form2Page != 0 && (!m_c.pagesEdited || m_c.pagesEdited());
    if (edited && m_c.setSessionSaved)
        m_c.setSessionSaved(false);
    if (!m_f.dialogVisible)
        return;
    m_f.tabStripEnabled = false;
    m_f.pagesEnabled = false;
    if (m_f.form2Page == 0)
        return;
    if (edited) {
        call(m_c.saveHeader);
        call(m_c.updateVenderTable);
        call(m_c.updatePkg);
    }
    // Asked after updatePkg, so a script which that call produced is not replaced by the default.
    if (m_c.sessionScriptEmpty && m_c.sessionScriptEmpty() && m_c.giveDefaultScript)
        m_c.giveDefaultScript(defaultSessionScript(m_f.targetPlatform, defaultPackageName));
}

// Platform 0 gives four lines, any other six, as the two vendor lines come in and the product line
// changes. They are joined by CR LF, with none after the last.
QString defaultSessionScript(int targetPlatform, const QString &defaultPackageName)
{
    QStringList lines{u";PKG line"_s, u"&EN "_s,
                      u"#{\""_s + defaultPackageName + u"\"}, (0x01000000),1,0,0,TYPE=SISAPP"_s};
    if (targetPlatform != 0) {
        lines << u" %{\"Vendor EN\"}"_s << u" :\"Vendor\""_s;
        lines << u" [0x101F7961],0,0,0,{\"Series60ProductID\"}   "_s;
    } else {
        lines << u" (0x101F6F88),0,0,0,{\"Series60ProductID\"}   "_s;
    }
    return lines.join(u"\r\n"_s);
}

} // namespace header
