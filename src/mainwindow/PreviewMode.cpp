/*
 * Computes what the mode commands, the mode banner and the periodic tick should change, without
 * touching the window. The commands take a ModeView and return a ModeChange, in which unset fields
 * mean "leave as is"; both ways into preview share one helper. The tick compares the panels shown
 * with those the mode calls for and asks only for what differs, so it also completes switches that
 * did not lay out the side panel themselves.
 */
#include "mainwindow/PreviewMode.h"

namespace mainwindow {

QString modeMessageText(ModeMessage m)
{
    switch (m) {
    case ModeMessage::CloseEditorsFirst:
        return QStringLiteral("Please close entry edit form or package edit form before change to preview mode");
    case ModeMessage::ExtractionUnavailable:
        return QStringLiteral("File extraction is not available due to session modification\r\n\r\n"
                              "To extract file, please re-open file again");
    case ModeMessage::None:
        break;
    }
    return QString();
}

CommandState modeMenuState(const ModeView &v)
{
    CommandState s;
    s.enable(QStringLiteral("mnEditMode"), v.sessionShown);
    s.enable(QStringLiteral("mnPreview"), !v.OpenedSisPath.isEmpty());
    return s;
}

namespace {

// Steps 1 and 3 to 5 of the preview switch (the banner skips step 2).
ModeChange switchToPreview(const ModeView &v)
{
    ModeChange c;
    // The open editor is tested before the session, so the refusal is given even with no session
    // shown.
    if (v.editorShown) {
        c.refusal = ModeMessage::CloseEditorsFirst;
        return c;
    }
    if (!v.sessionShown)
        return c;
    c.IsEditMode = false;
    c.changeTab = true;
    // This notice comes with the switch and does not prevent it. It needs both signs: a caption
    // marked as modified, in any letter case, and no file left to extract.
    if (v.firstTabCaption.contains(QLatin1String("-modified"), Qt::CaseInsensitive) && v.ExtractableFileCount == 0)
        c.message = ModeMessage::ExtractionUnavailable;
    return c;
}

} // namespace

ModeChange previewChosen(const ModeView &v)
{
    // Tested ahead of the mode, so an open editor brings the refusal even when preview is already
    // on. With the two tests exchanged, that case would silently do nothing.
    if (v.editorShown)
        return switchToPreview(v);
    if (!v.IsEditMode)
        return {};
    return switchToPreview(v);
}

ModeChange editModeChosen(const ModeView &v)
{
    ModeChange c;
    // Set before the early return: the package list is hidden even when no mode switch follows.
    c.hidePackageList = true;
    if (v.IsEditMode || !v.sessionShown)
        return c;
    c.IsEditMode = true;
    c.changeTab = v.packageListShown;
    return c;
}

ModeChange bannerClicked(const ModeView &v)
{
    // From preview, the banner sets only the mode and no changeTab. The palettes come back through
    // step 3 of the tick, which finds a preview panel still shown in Edit Mode.
    if (!v.IsEditMode) {
        ModeChange c;
        if (v.sessionShown)
            c.IsEditMode = true;
        return c;
    }
    // Without a SIS path the click does nothing at all, not even refusing because of an open
    // editor.
    if (v.OpenedSisPath.isEmpty())
        return {};
    return switchToPreview(v);
}

QString bannerToolTip(bool IsEditMode)
{
    return IsEditMode ? QStringLiteral("Allow to edit, compile and build sis file")
                      : QStringLiteral("Allow to preview the sis contents, pkg script and extract files.     "
                                       "Click here to edit or build sis file in Edit Mode");
}

QString bannerText(bool IsEditMode)
{
    return IsEditMode ? QString(14, QLatin1Char(' ')) + QStringLiteral("Edit Mode")
                      : QStringLiteral("  Preview & Extract Mode");
}

std::optional<SidePage> previewPanelOfTab(int tab)
{
    switch (tab) {
    case 0: return SidePage::Properties;
    case 1: return SidePage::Capabilities;
    case 2: return SidePage::Signature;
    case 3: return SidePage::PackageList;
    default: return std::nullopt;
    }
}

Timer10Step timer10Step(const Timer10Input &in)
{
    Timer10Step out;
    // 1. The banner.
    out.banner = bannerText(in.IsEditMode);
    // 2. The hash frames belong to Symbian 9 files.
    out.hashFramesVisible = in.TargetPlatform != 0;
    // 3. Edit Mode: back to the palettes while a preview panel still shows.
    const bool previewPanelShown =
        in.packageListShown || in.capabilitiesShown || in.signatureShown || in.propertiesShown;
    if (in.IsEditMode && !in.quickMenuShown && previewPanelShown)
        out.quickMenuPanel = true;
    // 4. Preview: the current tab's panel, when it is hidden.
    if (!in.IsEditMode) {
        // A tab outside 0 to 3 has no panel, so nothing is requested. A panel already shown leaves
        // showPanel unset, which spares the window a new layout on every tick.
        if (const std::optional<SidePage> page = previewPanelOfTab(in.sideTab)) {
            bool shown = false;
            switch (*page) {
            case SidePage::Properties: shown = in.propertiesShown; break;
            case SidePage::Capabilities: shown = in.capabilitiesShown; break;
            case SidePage::Signature: shown = in.signatureShown; break;
            case SidePage::PackageList: shown = in.packageListShown; break;
            default: break;
            }
            if (!shown)
                out.showPanel = page;
        }
    }
    // 5. Project properties of a session or package file; never turned off here.
    const QString tail = in.SessionFilePath.right(3).toLower();
    if (tail == QLatin1String("cpf") || tail == QLatin1String("pkg"))
        out.commands.enable({"mnPP", "mnProp"}, true);
    // 6. The selected-file commands follow the node the panel shows.
    if (in.InfoNodeIndex == 0 || in.InfoNodeIndex > in.nodeCount || !in.fileRowForNode)
        return out;
    // The check above lets an index equal to nodeCount through, as nodes count from 1, and keeps
    // an unset std::function from being called, which would throw. Its early return still carries
    // the commands of step 5.
    const int r = in.fileRowForNode(in.InfoNodeIndex);
    // Row 0 means the node has no file, so the commands go off. With a row but "Extract All Files"
    // disabled, neither branch runs and they keep their state.
    if (r == 0)
        out.commands.enable(kSelectedFileCommands, false);
    else if (in.extractAllEnabled)
        out.commands.enable(kSelectedFileCommands, true);
    return out;
}

} // namespace mainwindow
