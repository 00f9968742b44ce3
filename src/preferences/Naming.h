#pragma once
// How files of a Symbian 9 language block are named when a package is read:
// a suffix style (general\RepName) and the extensions whose last two letters
// become the language number (general\RepExt, joined with "\"). The SISX
// reader applies them (sisx::replaceText); this module reads, writes and
// shows them.
//
//   const Page0 p = preparePage0(state.BuildLogLimit, style, extensions);
//   // p.rows: "rsc" / "rxx" and "txt" / "txx" when no extension is stored

#include <QList>
#include <QString>
#include <QStringList>

namespace preferences {

// general\RepExt as the start-up reads it (shell::splitSourceExtensions).
QStringList parseRepExt(const QString &text);
// The entries joined with "\"; "" for none.
QString joinRepExt(const QStringList &extensions);
// general\RepName as a style; a text that is no number gives 0.
int sourceNameStyleFrom(const QString &text);

// The "Source File extension" shown beside a target extension: at most two
// characters keep them all, longer ones lose their last two; then "xx".
QString derivedSourceExtension(const QString &extension);

struct ExtensionRow {
    QString target; // as typed
    QString source; // derived
    bool operator==(const ExtensionRow &) const = default;
};
ExtensionRow extensionRow(const QString &extension);

// "Add": appends the typed text unless a row has the same extension
// (trimmed, letter case ignored). True when a row was appended.
bool addExtension(QList<ExtensionRow> &rows, const QString &typed);

// The example under the suffix list for a chosen row (-1: none).
QString namingExample(int comboRow);

// The extension box's filter: no "/", "|", "\", "*", "?", "<", ">", double
// quote or ".".
QString filterExtensionText(const QString &text);

inline const QStringList kLanguageNameRows{QStringLiteral("Langauge Code"), QStringLiteral("Acronym Langauge"),
                                           QStringLiteral("Full Langauge Name")};
inline const QString kLanguageNamePrompt = QStringLiteral("Select Language Name");

// The naming controls and the build-log list as the Configurations face
// opens with them (page 0 of the window's set-up).
struct Page0 {
    QStringList buildLogEntries;   // "25KB" ... "500KB"
    int buildLogIndex = -1;        // the entry matching the limit, -1 none
    bool userName = false;         // Option4 (else Option3)
    int nameRow = -1;              // Combo4's chosen row, -1 none
    QList<ExtensionRow> rows;      // ListView8
    bool userExtensions = false;   // Option2 (else Option1)
};
Page0 preparePage0(int buildLogLimit, int sourceNameStyle, const QStringList &sourceExtensions);

// The build-log limits of the list's entries, in characters.
inline const QList<int> kBuildLogLimits{25600, 51200, 76800, 102400, 204800, 512000};
inline const QStringList kBuildLogEntries{QStringLiteral("25KB"), QStringLiteral("50KB"), QStringLiteral("75KB"),
                                          QStringLiteral("100KB"), QStringLiteral("200KB"), QStringLiteral("500KB")};

} // namespace preferences
