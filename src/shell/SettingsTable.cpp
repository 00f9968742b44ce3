/*
 * Holds the defaults of the settings in one constant table and answers lookups on it. The table is
 * built on the first call of SettingsTable and then shared, and FindSetting and SettingDefault
 * search it from the front. Nothing here touches the settings store: callers take a default from
 * here and pass it on to the reading code. Defaults that depend on the screen are left empty, and
 * CentredPosition formats the number that replaces them.
 */
#include "shell/SettingsTable.h"

namespace {

// The order of the add calls is the order of the table, which readers follow within a section. A
// section and key pair must stay unique, because a lookup stops at the first match and would never
// reach a second entry.
QList<SettingDef> buildTable()
{
    using F = SettingForm;
    QList<SettingDef> t;
    const auto add = [&t](const char *section, const char *key, const char *def, F form,
                          DefaultSource source = DefaultSource::Fixed) {
        t.append(SettingDef{QString::fromUtf8(section), QString::fromUtf8(key), QString::fromUtf8(def), form, source});
    };

    add("general", "splash", "True", F::Boolean);
    add("general", "loadform", "0", F::Number);
    add("general", "id", "1", F::Number);
    add("general", "defaultname", "Unnamed", F::Text);
    add("general", "undo", "50", F::Number);
    add("general", "clearlogexit", "True", F::Boolean);
    add("general", "drag", "True", F::Boolean);
    add("general", "builtlog", "1", F::Number);
    add("general", "avs", "", F::Text);
    add("general", "recompile", "True", F::Boolean);
    add("general", "asksavesis", "True", F::Boolean);
    add("general", "autosign", "True", F::Boolean);
    add("general", "extractalltoone", "False", F::Boolean);
    add("general", "exportoffset", "True", F::Boolean);
    add("general", "exportinfo", "True", F::Boolean);
    add("general", "extpath", "", F::Folder); // callers may pass a folder of their own
    add("general", "shortcut", "True", F::Boolean);
    add("general", "RepExt", "", F::Text);    // texts joined by "\"
    add("general", "RepName", "0", F::Number);

    for (const char *key : {"language", "header", "capabilities", "dependency", "embeddedsis", "conditionblock",
                            "file", "key", "option", "remove", "text", "comment", "uniquevendor", "localvendor",
                            "logo"})
        add("filter", key, "True", F::Boolean);

    // Colours are decimal with blue in the high byte and red in the low one. 6737151 is hex
    // 66CCFF, which means blue 66, green CC and red FF, a light orange and not a light blue.
    add("fontcolor", "CommentColor", "6737151", F::Colour);
    add("fontcolor", "LangColor", "3355545", F::Colour);
    add("fontcolor", "HeaderColor", "16737996", F::Colour);
    add("fontcolor", "PlatformColor", "13421721", F::Colour);
    add("fontcolor", "DependencyColor", "13395711", F::Colour);
    add("fontcolor", "CopyFileColor", "3394713", F::Colour);
    add("fontcolor", "ShowTextColor", "16724736", F::Colour);
    add("fontcolor", "OpenFileColor", "16724940", F::Colour);
    add("fontcolor", "KeyFileColor", "14271409", F::Colour);
    add("fontcolor", "CopyLanguageDependentFileColor", "117964", F::Colour);
    // These two live in fontcolor2, so a lookup under fontcolor finds nothing. The shutdown writes
    // them back under the same section.
    add("fontcolor2", "EmbeddedSISColor", "13395456", F::Colour);
    add("fontcolor2", "LanguageDependentEmbeddedSISColor", "13395660", F::Colour);
    add("fontcolor", "OpenLanguageDependentFileColor ", "13421568", F::Colour); // the trailing blank is stored
    add("fontcolor", "ShowLanguageDependentTextColor", "13382502", F::Colour);
    add("fontcolor", "ExecuteLanguageDependentFileColor", "26316", F::Colour);
    add("fontcolor", "OptionColor", "26367", F::Colour);
    add("fontcolor", "CapabilitiesColor", "6723993", F::Colour);
    add("fontcolor", "RemoveFileColor", "10040319", F::Colour);
    add("fontcolor", "ErrorHilightColor", "255", F::Colour);
    add("fontcolor", "ExtraComment1HilightColor", "16764159", F::Colour);
    add("fontcolor", "ExtraComment2HilightColor", "16772351", F::Colour);
    add("fontcolor", "ExtraComment1Color", "78796", F::Colour);
    add("fontcolor", "ExtraComment2Color", "3355647", F::Colour);
    add("fontcolor", "ExecuteFileColor", "7520482", F::Colour);
    add("fontcolor", "LocalVendorColor", "3355392", F::Colour);
    add("fontcolor", "UniqueVendorColor", "13395609", F::Colour);
    add("fontcolor", "LogoColor", "16737894", F::Colour);

    add("TextFont", "Color", "13395710", F::Colour);
    add("TextFont", "Name", "Tahoma", F::Text);
    add("TextFont", "Bold", "False", F::Boolean);
    add("TextFont", "Size", "8", F::Number);
    add("TextFont", "Italic", "False", F::Boolean);
    add("TextFont", "Underline", "False", F::Boolean);
    add("TextFont", "Strikethrough", "False", F::Boolean);
    add("TreeFont", "Name", "Tahoma", F::Text);
    add("TreeFont", "Bold", "False", F::Boolean);
    add("TreeFont", "Size", "8", F::Number);
    add("TreeFont", "Italic", "False", F::Boolean);
    add("TreeFont", "Underline", "False", F::Boolean);
    add("TreeFont", "Strikethrough", "False", F::Boolean);
    // Tahoma is only the fallback here; the source tells the reader to prefer the main window's
    // own font name.
    add("SystemFont", "Name", "Tahoma", F::Text, DefaultSource::WindowFontName);

    // At 96 dpi a pixel is 15 twips, so the default window is 829 by 597 pixels.
    add("Dimensions", "Height", "8955", F::Twips);
    add("Dimensions", "Width", "12435", F::Twips);
    add("Dimensions", "Left", "", F::Twips, DefaultSource::CentredLeft);
    add("Dimensions", "Top", "", F::Twips, DefaultSource::CentredTop);

    // Makes File1 to File10. The temporary byte array lives until add returns, and add copies the
    // text, so the raw pointer does not outlast it.
    for (int i = 1; i <= 10; ++i)
        add("MRU Lists", QByteArray("File" + QByteArray::number(i)).constData(), "", F::Text);
    return t;
}

} // namespace

// The local static is built once, even when threads race for the first call, and is never changed
// afterwards. References and pointers into it therefore stay valid until the program's static
// objects are destroyed.
const QList<SettingDef> &SettingsTable()
{
    static const QList<SettingDef> table = buildTable();
    return table;
}

// The comparison is case-sensitive and trims nothing, so "OpenLanguageDependentFileColor" without
// its trailing blank gives nullptr. The result points into the shared table and must not be
// deleted.
const SettingDef *FindSetting(const QString &section, const QString &key)
{
    for (const SettingDef &d : SettingsTable())
        if (d.section == section && d.key == key)
            return &d;
    return nullptr;
}

// An empty result can mean an unknown setting or one without a fixed default; use FindSetting
// where the difference matters.
QString SettingDefault(const QString &section, const QString &key)
{
    const SettingDef *d = FindSetting(section, key);
    return d ? d->defaultValue : QString();
}

// A screen of 28800 twips and a window of 12435 give "8182.5". A window larger than the screen
// gives a negative position. The decimal sign is a point in every locale.
QString CentredPosition(double screenTwips, double windowTwips)
{
    return QString::number((screenTwips - windowTwips) / 2.0, 'g', 15);
}
