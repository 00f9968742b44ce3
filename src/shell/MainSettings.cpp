/*
 * Turns the text settings of the store into the typed values of MainSettings. loadMainSettings
 * asks a SettingReader for each text with its default, passes it through the small converters and
 * keeps the value already in the struct where a text does not convert. storeReader supplies the
 * reader for the real store, answering from a single snapshot where it can. Window size is read
 * before position, and the placement limits run last, because both centring steps depend on the
 * size.
 */
#include "shell/MainSettings.h"

#include "platform/RegistryStore.h"
#include "shell/Module1.h"
#include "shell/SettingsTable.h"

#include <cmath>
#include <memory>

namespace shell {

// The key must match exactly, case included, and the first match wins.
QString MainSettings::colour(const QString &key) const
{
    for (const auto &c : colours)
        if (c.first == key)
            return c.second;
    return QString();
}

// Pairs each key with a pointer to its EntryColours member and copies the text across. Stored keys
// absent from the table are ignored, members with no stored key keep their initial value, and for
// a duplicate key the last one wins, unlike in colour().
cv::compiler::EntryColours MainSettings::entryColours() const
{
    cv::compiler::EntryColours c;
    const struct {
        const char *key;
        QString cv::compiler::EntryColours::*field;
    } map[] = {
        {"CommentColor", &cv::compiler::EntryColours::CommentColor},
        {"LangColor", &cv::compiler::EntryColours::LangColor},
        {"HeaderColor", &cv::compiler::EntryColours::HeaderColor},
        {"PlatformColor", &cv::compiler::EntryColours::PlatformColor},
        {"DependencyColor", &cv::compiler::EntryColours::DependencyColor},
        {"CopyFileColor", &cv::compiler::EntryColours::CopyFileColor},
        {"ShowTextColor", &cv::compiler::EntryColours::ShowTextColor},
        {"OpenFileColor", &cv::compiler::EntryColours::OpenFileColor},
        {"KeyFileColor", &cv::compiler::EntryColours::KeyFileColor},
        {"CopyLanguageDependentFileColor", &cv::compiler::EntryColours::CopyLanguageDependentFileColor},
        {"OpenLanguageDependentFileColor ", &cv::compiler::EntryColours::OpenLanguageDependentFileColor},
        {"ShowLanguageDependentTextColor", &cv::compiler::EntryColours::ShowLanguageDependentTextColor},
        {"ExecuteLanguageDependentFileColor", &cv::compiler::EntryColours::ExecuteLanguageDependentFileColor},
        {"OptionColor", &cv::compiler::EntryColours::OptionColor},
        {"CapabilitiesColor", &cv::compiler::EntryColours::CapabilitiesColor},
        {"RemoveFileColor", &cv::compiler::EntryColours::RemoveFileColor},
        {"ExecuteFileColor", &cv::compiler::EntryColours::ExecuteFileColor},
        {"LogoColor", &cv::compiler::EntryColours::LogoColor},
        {"LocalVendorColor", &cv::compiler::EntryColours::LocalVendorColor},
        {"UniqueVendorColor", &cv::compiler::EntryColours::UniqueVendorColor},
        {"ExtraComment1Color", &cv::compiler::EntryColours::ExtraComment1Color},
        {"ExtraComment2Color", &cv::compiler::EntryColours::ExtraComment2Color},
        {"ExtraComment1HilightColor", &cv::compiler::EntryColours::ExtraComment1HilightColor},
        {"ExtraComment2HilightColor", &cv::compiler::EntryColours::ExtraComment2HilightColor},
        {"EmbeddedSISColor", &cv::compiler::EntryColours::EmbeddedSISColor},
        {"LanguageDependentEmbeddedSISColor", &cv::compiler::EntryColours::LanguageDependentEmbeddedSISColor},
    };
    for (const auto &m : map)
        for (const auto &kv : colours)
            if (kv.first == QLatin1String(m.key))
                c.*m.field = kv.second;
    return c;
}

SettingReader storeReader()
{
    // Held by shared_ptr so that copies of the returned reader share one snapshot and keep it
    // alive. A stored value changed after this point is not noticed.
    auto snapshot = std::make_shared<RegistryStore::Snapshot>(RegistryStore::currentUser().snapshot());
    return [snapshot](const QString &section, const QString &key, const QString &def) {
        const QString path = QStringLiteral("Software\\VelmoraTech\\") + kSettingsApp + QLatin1Char('\\') + section
                             + QLatin1Char('\\') + key + QLatin1Char('\\');
        const std::optional<QString> v = snapshot->queryValue(path);
        // A stored empty text counts as missing, so that the default gets its chance below.
        if (v && !v->isEmpty())
            return *v;
        // An existing key with no default to store: nothing to write.
        if (def.isEmpty() && snapshot->keyExists(path))
            return v.value_or(QString());
        return Module1::ReadSetting(kSettingsApp, section, key, def);
    };
}

// Accepts the two words in any case, then any number, where nonzero means true and no rounding
// takes place: "-1" and "0.4" give true, "0" gives false, "yes" gives nullopt.
std::optional<bool> toFlag(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (const auto n = toSingle(t))
        return *n != 0;
    return std::nullopt;
}

std::optional<double> toSingle(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // The bound keeps the value inside the range of float, so the narrowing in twipsText cannot
    // overflow for a value that came from here.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return std::nullopt;
    return v;
}

std::optional<int> toWholeNumber(const QString &text)
{
    const auto v = toSingle(text);
    // The range test must precede the conversion, as casting a double that does not fit an int is
    // undefined. Rounding then gives 2 for "2.5" and 4 for "3.5".
    if (!v || *v < -32768.5 || *v > 32767.5)
        return std::nullopt;
    // Halves round to the even neighbour, as the store's numbers always have.
    return int(std::nearbyint(*v));
}

int targetPlatformFrom(const QString &text)
{
    const auto v = toSingle(text);
    if (!v)
        return 1;
    // The number is compared unrounded: "1.0" gives 1, while "1.2" and "2" give 0.
    return *v == 1 ? 1 : 0;
}

// The stored number is 1-based and the list index 0-based: "3" gives index 2 and limit 76800. Text
// that is no number becomes 0 and, like "9", falls back to index 0 and 25600.
QPair<int, int> buildLogChoice(const QString &text)
{
    static const int limits[] = {25600, 51200, 76800, 102400, 204800, 512000};
    int v = toWholeNumber(text).value_or(0);
    if (v < 1 || v > 6)
        v = 1;
    return {v - 1, limits[v - 1]};
}

QString twipsText(double twips)
{
    // Narrowing to float first gives the digits of a single-precision value, and seven significant
    // ones are kept: 1234.56789 becomes "1234.568".
    return QString::number(double(float(twips)), 'g', 7);
}

// Position is settled before size, so centring uses the width and height as they came in. On a
// screen 15000 wide, left -2000 with width 4000 gives 7500 - 2000 = 5500, and only then does the
// width become 8010. Swapping the steps would change the result.
void applyPlacementLimits(WindowPlacement &p, const ScreenTwips &screen)
{
    if (p.top < -500 || p.top > screen.height - 1000)
        p.top = screen.height / 2 - p.height / 2;
    if (p.left < -1000 || p.left > screen.width - 6000)
        p.left = screen.width / 2 - p.width / 2;
    // A width that is too small jumps to 8010, not to the 4750 minimum; the height below works the
    // same way.
    if (p.width < 4750)
        p.width = 8010;
    if (p.height < 3450)
        p.height = 5305;
}

QStringList splitSourceExtensions(const QString &repExt)
{
    const QString text = repExt.trimmed();
    if (text.isEmpty())
        return {};
    QStringList pieces = text.split(QLatin1Char('\\'));
    // split() yields an empty last piece after a final backslash. Only that one is removed, so a
    // text of two backslashes still gives two empty pieces.
    if (text.endsWith(QLatin1Char('\\')))
        pieces.removeLast();
    for (QString &p : pieces)
        p = p.trimmed();
    return pieces;
}

MainSettings loadMainSettings(const SettingReader &read, const ScreenTwips &screen, const QString &windowFontName)
{
    MainSettings s;
    const auto get = [&](const QString &section, const QString &key) {
        return read(section, key, SettingDefault(section, key));
    };
    const QString general = QStringLiteral("general");

    s.AvsSetting = get(general, QStringLiteral("avs"));
    s.TargetPlatform = targetPlatformFrom(get(general, QStringLiteral("id")));

    // Both colour sections go into one list without their section names, so lookups rely on the
    // key alone. The order is that of the settings table.
    for (const SettingDef &d : SettingsTable())
        if (d.section == QLatin1String("fontcolor") || d.section == QLatin1String("fontcolor2"))
            s.colours.append({d.key, read(d.section, d.key, d.defaultValue)});

    // Fills one font from its section. Each attribute converts separately, so one bad text leaves
    // the others unaffected.
    const auto font = [&](const QString &section, FontSetting &f) {
        f.name = get(section, QStringLiteral("Name"));
        if (const auto v = toFlag(get(section, QStringLiteral("Bold"))))
            f.bold = *v;
        if (const auto v = toWholeNumber(get(section, QStringLiteral("Size"))))
            f.size = *v;
        if (const auto v = toFlag(get(section, QStringLiteral("Italic"))))
            f.italic = *v;
        if (const auto v = toFlag(get(section, QStringLiteral("Underline"))))
            f.underline = *v;
        if (const auto v = toFlag(get(section, QStringLiteral("Strikethrough"))))
            f.strikethrough = *v;
    };
    s.TextFontColor = get(QStringLiteral("TextFont"), QStringLiteral("Color"));
    font(QStringLiteral("TextFont"), s.textFont);
    font(QStringLiteral("TreeFont"), s.treeFont);
    // The window's own font name, when there is one, replaces the table's default; it is only
    // offered as a default, so storeReader still returns a stored name first.
    s.SystemFontName = read(QStringLiteral("SystemFont"), QStringLiteral("Name"),
                            windowFontName.isEmpty() ? SettingDefault(QStringLiteral("SystemFont"), QStringLiteral("Name"))
                                                     : windowFontName);

    // Size first; the position's centred default uses it.
    WindowPlacement p;
    // The default is a parameter because Left and Top compute theirs from the size, while Height
    // and Width take theirs from the table.
    const auto dim = [&](const char *key, double &out, const QString &def) {
        if (const auto v = toSingle(read(QStringLiteral("Dimensions"), QLatin1String(key), def)))
            out = *v;
    };
    dim("Height", p.height, SettingDefault(QStringLiteral("Dimensions"), QStringLiteral("Height")));
    dim("Width", p.width, SettingDefault(QStringLiteral("Dimensions"), QStringLiteral("Width")));

    s.DefaultPackageName = get(general, QStringLiteral("defaultname"));
    // Runs parallel to filterKeys: index 7 ties IsSignatureCompiled to "key". An entry added,
    // removed or moved here needs the same change there, and the loop bound of 15 must match both
    // lengths.
    bool *filters[] = {&s.filters.IsLanguageCompiled,     &s.filters.IsHeaderCompiled,
                       &s.filters.IsCapabilityCompiled,   &s.filters.IsDependencyCompiled,
                       &s.filters.IsEmbeddedSisCompiled,  &s.filters.IsConditionCompiled,
                       &s.filters.IsFileCompiled,         &s.filters.IsSignatureCompiled,
                       &s.filters.IsOptionCompiled,       &s.filters.IsRemoveFileCompiled,
                       &s.filters.IsTextFileCompiled,     &s.filters.IsCommentCompiled,
                       &s.filters.IsUniqueVendorCompiled, &s.filters.IsLocalVendorCompiled,
                       &s.filters.IsLogoCompiled};
    const char *filterKeys[] = {"language", "header",       "capabilities", "dependency", "embeddedsis",
                                "conditionblock", "file",   "key",          "option",     "remove",
                                "text",     "comment",      "uniquevendor", "localvendor", "logo"};
    for (int i = 0; i < 15; ++i)
        if (const auto v = toFlag(get(QStringLiteral("filter"), QLatin1String(filterKeys[i]))))
            *filters[i] = *v;
    if (const auto v = toWholeNumber(get(general, QStringLiteral("undo"))))
        s.UndoLimit = *v;

    dim("Left", p.left, CentredPosition(screen.width, p.width));
    dim("Top", p.top, CentredPosition(screen.height, p.height));

    // A text that is not a truth value takes the first outcome: checked.
    s.ClearLogAtExit = toFlag(get(general, QStringLiteral("clearlogexit"))).value_or(true);
    // Unlike the flag above, a text that is not a truth value leaves dragging at its initial
    // false.
    if (const auto v = toFlag(get(general, QStringLiteral("drag"))))
        s.IsDragEnabled = *v;
    const auto choice = buildLogChoice(get(general, QStringLiteral("builtlog")));
    s.BuildLogListIndex = choice.first;
    s.BuildLogLimit = choice.second;

    // Needs all four values in place, since it may centre the window again with the size just
    // read.
    applyPlacementLimits(p, screen);
    s.placement = p;
    return s;
}

} // namespace shell
