// Form1 (the main window): Preview & Extract Mode and Edit Mode (the Mode
// menu, the banner Picture11, Timer10's tick) and the Tools menu's state,
// carried out from the core's rules.
#include "mainwindow/MenuEnabling.h"
#include "mainwindow/PreviewMode.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "shell/ui/Form4.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

using namespace mainwindow;

// Carries the rules for the two modes and the Tools menu to the widgets. A handler takes a
// snapshot of the window, hands it to a rule function that touches no widget here, and applies the
// answer: applyModeChange for a mode switch, applyCommandState for menus, Timer10_Timer for the
// banner and side pages. The timer and menus must exist before wireModes runs, and it must run
// once, since a second round of connections would run the handlers twice.
void Form1::wireModes()
{
    connect(Timer10, &QTimer::timeout, this, &Form1::Timer10_Timer);
    connect(menu(QStringLiteral("mnMode")), &QMenu::aboutToShow, this, [this] { mnMode_Click(); });
    connect(menu(QStringLiteral("mnTool")), &QMenu::aboutToShow, this, [this] { mnTool_Click(); });
    registerCommand(QStringLiteral("mnPreview_Click"), [this] { mnPreview_Click(); });
    registerCommand(QStringLiteral("mnEditMode_Click"), [this] { mnEditMode_Click(); });
    // The banner's click switches the mode as the menu does.
    registerCommand(QStringLiteral("Picture11_Click"), [this] { Picture11_Click(); });
    // The form gets the banner's mouse events through this filter.
    Picture11->installEventFilter(this);
}

// Without the hook the result is an empty function, which must be tested before a call. The lambda
// reads the hook when called, so it is meant for use at once, as both callers here do. A node that
// is not in the tree gives 0.
std::function<int(int)> Form1::fileRowForNode() const
{
    if (!hooks.FindFileRowForNode)
        return {};
    return [this](int k) {
        const QTreeWidgetItem *item = treeItem(k);
        return item ? hooks.FindFileRowForNode(item->text(0)) : 0;
    };
}

namespace {

ModeView modeView(const Form1 &f)
{
    ModeView v;
    v.IsEditMode = f.session.IsEditMode;
    // isHidden asks whether the widget itself was hidden, so a session still counts as shown while
    // the main window is minimized or not yet up.
    v.sessionShown = !f.TreeView1->isHidden() || !f.Text1->isHidden();
    v.OpenedSisPath = f.session.OpenedSisPath;
    // Any visible Form2 counts here, the one captioned "Batch Files" too, unlike in
    // TreeView3_DblClick.
    v.editorShown = Form1::visibleWindowOf("Form3") || Form1::visibleWindowOf("Form2");
    v.firstTabCaption = f.XTab1->caption(0);
    v.ExtractableFileCount = f.session.ExtractableFileCount;
    v.packageListShown = !f.Picture16->isHidden();
    return v;
}

} // namespace

// The steps run in a fixed order: the package list may be hidden even when the switch is refused,
// a refusal ends it before the mode changes, and the closing message comes up over a window
// already in the new mode.
void Form1::applyModeChange(const ModeChange &c)
{
    if (c.hidePackageList)
        Picture16->hide();
    const auto say = [this](ModeMessage m) {
        // Raised for as long as the box is open and lowered after it; the two must stay paired.
        ++m_modalDepth;
        MsgBox(modeMessageText(m), MsgButtons::Ok, MsgIcon::Information, QStringLiteral("Corvane"));
        --m_modalDepth;
    };
    if (c.refusal != ModeMessage::None) {
        say(c.refusal);
        return;
    }
    if (c.IsEditMode) {
        // Set before EnableMenu and ChangeTab, which both read the mode from the session.
        session.IsEditMode = *c.IsEditMode;
        EnableMenu();
    }
    if (c.changeTab) {
        // The side panel is laid out for the new mode whatever tab it showed.
        state.SidePanelTab = 4;
        ChangeTab();
    }
    if (c.message != ModeMessage::None)
        say(c.message);
}

// Runs as the menu is about to show, so its items are right when they appear.
void Form1::mnMode_Click()
{
    applyCommandState(modeMenuState(modeView(*this)));
}

void Form1::mnPreview_Click()
{
    applyModeChange(previewChosen(modeView(*this)));
}

void Form1::mnEditMode_Click()
{
    applyModeChange(editModeChosen(modeView(*this)));
}

void Form1::Picture11_Click()
{
    applyModeChange(bannerClicked(modeView(*this)));
}

// Chosen anew on each move, so the tip follows a mode switched since the last one.
void Form1::Picture11_MouseMove()
{
    Picture11->setToolTip(bannerToolTip(session.IsEditMode));
}

// One tick reads the window into Timer10Input, lets timer10Step decide, and changes only what the
// step names. The rule sees the state from before the tick's own changes.
void Form1::Timer10_Timer()
{
    Timer10Input in;
    in.IsEditMode = session.IsEditMode;
    in.TargetPlatform = session.TargetPlatform;
    in.quickMenuShown = !Picture9->isHidden();
    in.propertiesShown = !pc->isHidden();
    in.capabilitiesShown = !Picture1->isHidden();
    in.signatureShown = !Picture12->isHidden();
    in.packageListShown = !Picture16->isHidden();
    in.sideTab = XTab2->currentTab();
    in.SessionFilePath = session.SessionFilePath;
    in.InfoNodeIndex = state.InfoNodeIndex;
    in.nodeCount = int(m_treeItems.size());
    // mnExtract must be a registered action: the pointer is used without a test.
    in.extractAllEnabled = action(QStringLiteral("mnExtract"))->isEnabled();
    in.fileRowForNode = fileRowForNode();
    const Timer10Step step = timer10Step(in);

    if (Picture11->text() != step.banner)
        Picture11->setText(step.banner);
    // The file-information panel is made when first shown; until then its
    // frames wait for the tick after.
    if (Frame13.made() && Frame11.made()) {
        Frame13->setVisible(step.hashFramesVisible);
        Frame11->setVisible(step.hashFramesVisible);
    }
    if (step.quickMenuPanel) {
        Picture16->hide();
        {
            // A tab change reported from here would run ChangeTab in the middle of the tick.
            const QSignalBlocker quiet(XTab2);
            quickMenuPanel();
        }
        layout.Picture9.left = 280;
        layout.Picture9.top = 360;
        applyLayout();
    }
    if (step.showPanel) {
        // Stays null for a page not listed below; the loop then hides all five pages and shows
        // none.
        QWidget *shown = nullptr;
        switch (*step.showPanel) {
        case SidePage::Properties: shown = pc; break;
        case SidePage::Capabilities: shown = Picture1; break;
        case SidePage::Signature: shown = Picture12; break;
        case SidePage::PackageList: shown = Picture16; break;
        default: break;
        }
        for (QWidget *w : {static_cast<QWidget *>(pc), static_cast<QWidget *>(Picture1),
                           static_cast<QWidget *>(Picture9), static_cast<QWidget *>(Picture12),
                           static_cast<QWidget *>(Picture16)})
            if (w != shown)
                w->hide();
        if (shown) {
            // The page's controls are made on first need, so before it is shown.
            makePage(shown);
            shown->show();
            shown->raise();
        }
    }
    applyCommandState(step.commands);
}

// Fills the inputs afresh on each opening, since a build, an extraction or a new selection may
// have changed them since the last.
void Form1::mnTool_Click()
{
    if (Form4 *splash = Form4::loaded())
        splash->hide();
    ToolsMenuInputs in;
    in.IsCompileLoopActive = m_compiling;
    in.OpenedSisPath = session.OpenedSisPath;
    in.ExtractableFileCount = session.ExtractableFileCount;
    in.IsExtracting = state.IsExtracting;
    in.IsBuildActive = state.IsBuildActive;
    in.IsWritingPackageFiles = state.IsWritingPackageFiles;
    in.IsEditMode = session.IsEditMode;
    in.SelectedNodeIndex = session.SelectedNodeIndex;
    in.nodeCount = int(m_treeItems.size());
    in.fileRowForNode = fileRowForNode();
    applyCommandState(toolsMenuState(in));
}
