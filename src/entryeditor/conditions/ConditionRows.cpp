/*
 * Supplies the row texts of the condition page's combo boxes, refits an attribute list when the
 * platform changes and finds the row a typed condition word means. Attribute rows are assembled
 * per call because rows 47 and 48 depend on the platform, and fitAttributeRows calls the same
 * builder when it must start over; the other tables are built once and returned by reference.
 */
#include "entryeditor/conditions/ConditionRows.h"

namespace entryeditor::conditions {

QStringList attributeRows(int targetPlatform)
{
    // These 44 names take rows 0 to 43, so the two option rows land on 44 and 45, Exists on 46 and
    // Model on 49; a name added here shifts them.
    static const QStringList device = {
        "Manufacturer", "ManufacturerHardwareRev", "ManufacturerSoftwareRev", "ManufacturerSoftwareBuild",
        "MachineUID", "DeviceFamily", "DeviceFamilyRev", "CPU", "CPUArch", "CPUABI", "SystemTickPeriod",
        "SystemSpeed", "MemoryRAM", "MemoryROM", "MemoryPageSize", "PowerBackup", "Keyboard",
        "KeyboardDeviceKeys", "KeyboardAppKeys", "KeyboardClick", "KeyboardClickVolumeMax", "DisplayXPixels",
        "DisplayYPixels", "DisplayXTwips", "DisplayYTwips", "DisplayColors", "DisplayContrastMax", "Backlight",
        "Pen", "PenX", "PenY", "PenDisplayOn", "PenClick", "PenClickVolumeMax", "Mouse", "MouseX", "MouseY",
        "MouseButtons", "CaseSwitch", "LEDs", "IntegratedPhone", "NumHalAttributes", "Language",
        "RemoteInstall"};
    QStringList rows = device;
    rows << OptionCompareRowText << OptionChosenRowText << QStringLiteral("Exists");
    if (targetPlatform == 1)
        rows << QStringLiteral("AppProp") << QStringLiteral("Package");
    else
        rows << QStringLiteral("appcap") << QStringLiteral("devcap");
    rows << QStringLiteral("Model");
    return rows;
}

const QStringList &operatorRows()
{
    static const QStringList rows = {"And", "Or", "Not"};
    return rows;
}

const QStringList &conditionWords()
{
    static const QStringList rows = {"If", "ElseIf", "Else", "EndIf"};
    return rows;
}

const QStringList &assignmentRows()
{
    static const QStringList rows = {"<", ">", "=", "<=", ">=", "<>"};
    return rows;
}

AttributeFit fitAttributeRows(const QStringList &rows, int targetPlatform)
{
    AttributeFit fit;
    fit.rows = rows;
    // value() gives an empty string for a list shorter than 48 rows, which matches neither name,
    // so such a list is not rebuilt.
    const QString row47 = rows.value(47);
    if ((targetPlatform == 1 && row47.compare(QStringLiteral("appcap"), Qt::CaseInsensitive) == 0)
        || (targetPlatform == 0 && row47.compare(QStringLiteral("AppProp"), Qt::CaseInsensitive) == 0)) {
        fit.rows = attributeRows(targetPlatform);
        fit.rebuilt = true;
    }
    int found = -1;
    for (int i = 0; i < fit.rows.size(); ++i)
        if (fit.rows.at(i).compare(FPHardwareRow, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    // Appended at the end, so rows 0 to 49 keep their numbers; a list just rebuilt holds no
    // FPHardware, so nothing is left to remove from it.
    if (targetPlatform == 1 && found < 0)
        fit.rows.append(FPHardwareRow);
    else if (targetPlatform != 1 && found >= 0)
        fit.rows.removeAt(found);
    return fit;
}

int conditionWordRow(const QString &typed)
{
    const QString w = typed.trimmed();
    // Same order as conditionWords(), since the index is returned as the row: " elseif " gives 1.
    static const char *const words[] = {"IF", "ELSEIF", "ELSE", "ENDIF"};
    for (int i = 0; i < 4; ++i)
        if (w.compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace entryeditor::conditions
