/*
 * Makes fixed-width hexadecimal, base names and device attribute names by simple loops, cuts and
 * one table scan. The functions do not call each other and keep no changing state.
 */
#include "sis/common/SisText.h"

#include <QFileInfo>

namespace sis {

QString fixedHex(quint64 value, int digits)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    // Left uninitialised because the loop writes each place, from the last to the first, four bits
    // at a time: 0x1A2B gives "2B" for two digits and "001A2B" for six.
    QString out(digits, Qt::Uninitialized);
    QChar *d = out.data();
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        d[i] = QLatin1Char(kHexDigits[value & 15]);
    return out;
}

QString sisBaseNameOf(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    // A dot at the very front counts too, so ".sis" gives "".
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

QString attributeName(quint32 number, AttributeNames names)
{
    struct Row {
        quint32 number;
        const char *name;
        // When set, the name is given for Sisx alone: 0x40 is "DisplayBrightness" there and "" for
        // OldFormat, while 0x41 has its name in both.
        bool sisxOnly;
    };
    // Each number stands here once, so the first match settles the answer and the order of rows is
    // free. A number in a gap, such as 0x0C, runs through the loop to the empty result.
    static const Row rows[] = {
        {0x00, "Manufacturer", false}, {0x01, "ManufacturerHardwareRev", false},
        {0x02, "ManufacturerSoftwareRev", false}, {0x03, "ManufacturerSoftwareBuild", false},
        {0x04, "Model", false}, {0x05, "MachineUid", false}, {0x06, "DeviceFamily", false},
        {0x07, "DeviceFamilyRev", false}, {0x08, "CPU", false}, {0x09, "CPUArch", false},
        {0x0A, "CPUABI", false}, {0x0B, "CPUSpeed", false}, {0x0E, "SystemTickPeriod", false},
        {0x0F, "MemoryRAM", false}, {0x10, "MemoryRAMFree", false}, {0x11, "MemoryROM", false},
        {0x12, "MemoryPageSize", false}, {0x15, "PowerBackup", false}, {0x18, "Keyboard", false},
        {0x19, "KeyboardDeviceKeys", false}, {0x1A, "KeyboardAppKeys", false}, {0x1B, "KeyboardClick", false},
        {0x1E, "KeyboardClickVolumeMax", false}, {0x1F, "DisplayXPixels", false},
        {0x20, "DisplayYPixels", false}, {0x21, "DisplayXTwips", false}, {0x22, "DisplayYTwips", false},
        {0x23, "DisplayColors", false}, {0x26, "DisplayContrastMax", false}, {0x27, "Backlight", false},
        {0x29, "Pen", false}, {0x2A, "PenX", false}, {0x2B, "PenY", false}, {0x2C, "PenDisplayOn", false},
        {0x2D, "PenClick", false}, {0x30, "PenClickVolumeMax", false}, {0x31, "Mouse", false},
        {0x32, "MouseX", false}, {0x33, "MouseY", false}, {0x37, "MouseButtons", false},
        {0x3A, "CaseSwitch", false}, {0x3D, "LEDs", false}, {0x3F, "IntegratedPhone", false},
        {0x40, "DisplayBrightness", true}, {0x41, "DisplayBrightnessMax", false},
        {0x42, "KeyboardBacklightState", false}, {0x43, "AccessoryPower", false},
        {0x49, "NumHalAttributes", false}, {0x65, "FPHardware", true}, {0x1000, "Language", false},
        {0x1001, "RemoteInstall", false},
    };
    for (const Row &r : rows) {
        if (r.number != number)
            continue;
        if (r.sisxOnly && names != AttributeNames::Sisx)
            return {};
        return QLatin1String(r.name);
    }
    return {};
}

} // namespace sis
