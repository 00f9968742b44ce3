#pragma once
// The settings the main window keeps in program-wide values, read once at
// its set-up and written back at shutdown. Conversions follow the store's
// text forms: a text that does not convert leaves the value it had (the
// design value), except where a choice between two outcomes is made, which
// takes its first outcome.

#include "pkg/compiler/ScriptCompiler.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace shell {

// Sizes and positions of the main window in twips.
struct WindowPlacement {
    double left = 165;
    double top = 885;
    double width = 10860;
    double height = 6735;
    bool operator==(const WindowPlacement &) const = default;
};

struct FontSetting {
    QString name;
    int size = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
};

struct MainSettings {
    QString AvsSetting;
    int TargetPlatform = 0;
    // The 27 tree colours as (key, decimal text), in the store's order.
    QList<QPair<QString, QString>> colours;
    QString TextFontColor;
    FontSetting textFont;
    FontSetting treeFont;
    QString SystemFontName;
    WindowPlacement placement;
    QString DefaultPackageName;
    cv::compiler::SessionFilters filters;
    int UndoLimit = 0;
    bool ClearLogAtExit = false;        // the preferences' "clear log at exit" box
    bool IsDragEnabled = false;
    int BuildLogListIndex = -1;         // -1: the list's selection is left alone
    int BuildLogLimit = 0;              // characters

    // The colour text of a key ("" when the key is not one of the 27).
    QString colour(const QString &key) const;
    // The colours the compiler gives the entry tree's nodes.
    cv::compiler::EntryColours entryColours() const;
};

// Reads one setting: section, key, default; the store writes a missing
// default back.
using SettingReader = std::function<QString(const QString &section, const QString &key, const QString &def)>;
// The main program's store (Module1::ReadSetting under "Corvane"). Values
// already stored are taken from one read of the store; a missing or empty
// one goes through Module1::ReadSetting, which stores its default.
SettingReader storeReader();

struct ScreenTwips {
    double width = 0;
    double height = 0;
};

// Every read of the set-up after the recent files (session::RecentFiles),
// in its order, with its conversions.
MainSettings loadMainSettings(const SettingReader &read, const ScreenTwips &screen, const QString &windowFontName);

// Conversions of the store's text forms; nullopt when the text does not convert.
std::optional<bool> toFlag(const QString &text);
std::optional<int> toWholeNumber(const QString &text);
std::optional<double> toSingle(const QString &text);
// general\id: 1 when the number equals 1, 0 for another number, 1 when not a number.
int targetPlatformFrom(const QString &text);
// The build-log limit for general\builtlog; a value outside 0 to 6 (never
// written by the program) counts as 1.
QPair<int, int> buildLogChoice(const QString &text); // (list index, limit)

// The placement limits of the set-up, checked against the screen in this
// order: top, left (both centring with the size as it is), width, height.
void applyPlacementLimits(WindowPlacement &p, const ScreenTwips &screen);

// A twips value as the store holds it ("8955").
QString twipsText(double twips);

// general\RepExt split at "\": pieces trimmed, an empty piece between two
// "\" kept, a "\" at the very end adding none; no pieces for "" or blanks.
QStringList splitSourceExtensions(const QString &repExt);

} // namespace shell
