#pragma once
// Every setting of the main program: section, key (exactly as stored,
// trailing blank included), default and text form. Readers pass the default
// given here to Module1::ReadSetting; where the default depends on the
// screen or the main window, the widget layer supplies it.

#include <QList>
#include <QString>

enum class SettingForm {
    Boolean, // "True" / "False"
    Number,  // decimal whole number
    Colour,  // decimal COLORREF (&H00BBGGRR)
    Twips,   // decimal single-precision number of twips
    Text,
    Folder,  // folder path ending in the separator
};

enum class DefaultSource {
    Fixed,            // the default text below ("" = none; readers then store nothing)
    CentredLeft,      // (screen width - window width) / 2, from the widget layer
    CentredTop,       // (screen height - window height) / 2, from the widget layer
    WindowFontName,   // the main window's own font name (fallback in `defaultValue`)
};

struct SettingDef
{
    QString section;
    QString key;
    QString defaultValue;
    SettingForm form = SettingForm::Text;
    DefaultSource source = DefaultSource::Fixed;
};

// The application name the main program stores its settings under.
inline const QString kSettingsApp = QStringLiteral("Corvane");

// In reading order within each section.
const QList<SettingDef> &SettingsTable();

// Exact section and key; nullptr when the table has no such setting.
const SettingDef *FindSetting(const QString &section, const QString &key);

// The table's fixed default of a setting ("" when it has none or the
// setting is unknown).
QString SettingDefault(const QString &section, const QString &key);

// The centred placement default of Dimensions\Left and \Top, as text.
QString CentredPosition(double screenTwips, double windowTwips);
