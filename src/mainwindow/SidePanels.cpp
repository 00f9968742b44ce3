/*
 * Decides what the side strip, the package tabs and the two palettes show, as plain values for the
 * window to apply. The strip's captions follow from mode, platform and package count, and the
 * caption of the chosen tab in turn selects the page, so captions and pages have to be changed
 * together. Palette rows carry the handler name to run, and a double click is resolved against the
 * same rows that were displayed.
 */
#include "mainwindow/SidePanels.h"

namespace mainwindow {

QStringList sideStripTabs(const SideStripInputs &in)
{
    if (in.IsEditMode)
        return {QStringLiteral("Quick Menu")};
    // Two or more packages add a fourth tab, "SISC", and the other captions are shortened; a count
    // of 0 or 1 gets the three long ones.
    if (in.TargetPlatform == 1 && in.SisxPackageCount < 2)
        return {QStringLiteral("Properties"), QStringLiteral("Capabilities"), QStringLiteral("Signature")};
    if (in.TargetPlatform == 1)
        return {QStringLiteral("Prop"), QStringLiteral("Cap"), QStringLiteral("Sig"), QStringLiteral("SISC")};
    return {QStringLiteral("Properties")};
}

SidePage pageForCaption(const QString &caption)
{
    // Three letters cover both the long and the short captions: "Properties" and "Prop" both give
    // "Pro". The comparison is case-sensitive, which keeps "Sig" and "SIS" clearly apart.
    const QString head = caption.left(3);
    if (head == QLatin1String("Sig"))
        return SidePage::Signature;
    if (head == QLatin1String("Cap"))
        return SidePage::Capabilities;
    if (head == QLatin1String("Pro"))
        return SidePage::Properties;
    if (head == QLatin1String("Qui"))
        return SidePage::QuickMenu;
    if (head == QLatin1String("SIS"))
        return SidePage::PackageList;
    return SidePage::None;
}

SideStripLayout ChangeTab(const SideStripInputs &in, int current, int SidePanelTab)
{
    SideStripLayout out;
    out.captions = sideStripTabs(in);
    out.quickMenuOnly = in.IsEditMode;
    // The strip may have shrunk since current was set: tab 3 becomes 0 when only "Quick Menu" is
    // left. sideStripTabs returns at least one caption, so the upper bound is never below 0.
    const int t = qBound(0, current, int(out.captions.size()) - 1);
    // Only the index is compared, not the caption. On a match the captions and quickMenuOnly are
    // still filled in, but relayout and page keep their defaults.
    if (t == SidePanelTab)
        return out;
    out.relayout = true;
    out.page = pageForCaption(out.captions.value(t));
    return out;
}

std::optional<QString> sideStripToolTip(int tab)
{
    static const char *const tips[] = {"Properties", "Capabilities", "Signatures", "SISController"};
    if (tab < 0 || tab > 3)
        return std::nullopt;
    return QString::fromLatin1(tips[tab]);
}

int packageTabOfRow(int row, int rowCount)
{
    // Row 1 is the main package and the others run backwards: with 4 rows, rows 2, 3 and 4 are
    // tabs 3, 2 and 1. packageRowOfTab applies the same mirror, so tab 3 leads back to row 2; both
    // need the same rowCount.
    return row <= 1 ? 0 : rowCount - row + 1;
}

int packageRowOfTab(int tab, int rowCount)
{
    return tab <= 0 ? 1 : rowCount - tab + 1;
}

CommandState packageTabCommands(int tab)
{
    CommandState s;
    s.enableButton(QStringLiteral("extract"), true);
    s.enable({"mnFileTitle", "mnMK", "mnCL", "mnCompile"}, tab == 0);
    // mnEt is only ever turned on here; on an embedded tab it is left out of the result instead of
    // being switched off.
    if (tab == 0)
        s.enable(QStringLiteral("mnEt"), true);
    return s;
}

QVector<PaletteRow> entryPalette(int TargetPlatform)
{
    // The caption doubles as the row's key, so both change with the platform while the command
    // stays the same.
    const QString cap = TargetPlatform == 0 ? QStringLiteral("Capabilities") : QStringLiteral("Properties");
    return {
        {QStringLiteral("entry"), QStringLiteral("Entry"), QString()},
        {QStringLiteral("copy file"), QStringLiteral("Copy File"), QStringLiteral("mnIS2_Click")},
        {QStringLiteral("Embedded SIS File"), QStringLiteral("Embedded SIS File"), QStringLiteral("mnES2_Click")},
        {QStringLiteral("Show Text File"), QStringLiteral("Show Text File"), QStringLiteral("mnST2_Click")},
        {QStringLiteral("Remove File"), QStringLiteral("Remove File"), QStringLiteral("mnRM2_Click")},
        {QStringLiteral("Option List"), QStringLiteral("Option List"), QStringLiteral("mnOL2_Click")},
        {QStringLiteral("Condition Block"), QStringLiteral("Condition Block"), QStringLiteral("mnCB2_Click")},
        {QStringLiteral("Comment"), QStringLiteral("Comment"), QStringLiteral("mnComment2_Click")},
        {cap, cap, QStringLiteral("mnCap2_Click")},
        {QStringLiteral("Manual Script"), QStringLiteral("Manual Script"), QStringLiteral("mnManualScript2_Click")},
    };
}

QVector<PaletteRow> packagePalette(int TargetPlatform)
{
    QVector<PaletteRow> rows = {
        {QStringLiteral("package"), QStringLiteral("Package"), QString()},
        {QStringLiteral("info"), QStringLiteral("Package Info"), QStringLiteral("mnPI_Click")},
        {QStringLiteral("name"), QStringLiteral("Package Name"), QStringLiteral("mnPC_Click")},
        {QStringLiteral("Prerequisites"), QStringLiteral("Prerequisites"), QStringLiteral("mnRQ_Click")},
    };
    // Appended last, so the rows before it keep their numbers on either platform.
    if (TargetPlatform == 1)
        rows.append({QStringLiteral("logo"), QStringLiteral("Vendor / Logo"), QStringLiteral("mnVendorLogo_Click")});
    return rows;
}

PaletteDecision paletteDoubleClick(const QVector<PaletteRow> &palette, const PaletteClick &click)
{
    // The order of the tests matters: with no session, or on an embedded package's tab, the answer
    // is NewSession even if an editor is visible.
    if (!click.sessionShown || click.packageTab != 0)
        return {PaletteAction::NewSession, QString()};
    if (click.editorVisible)
        return {PaletteAction::FocusEditor, QString()};
    // Rows count from 1 and row 1 is the heading, which has no command. In the package palette row
    // 3 reads index 2, mnPC_Click; a row past the end gives the default decision.
    if (click.row < 2 || click.row > palette.size())
        return {};
    return {PaletteAction::RunCommand, palette.at(click.row - 1).command};
}

QString dropScript(const QString &SessionScript, const QString &entryStatement)
{
    // The line break goes in front, so the statement starts its own line even if the script lacks
    // a final break; an empty script therefore gains a blank first line.
    return SessionScript + QStringLiteral("\r\n") + entryStatement + QStringLiteral("  ");
}

} // namespace mainwindow
