#pragma once
// The capabilities page ("Capabilities", "Properties" on Symbian 9
// sessions; kind 8): key and value rows, the boxes' number filter and the
// builder. The statement has one form on both platforms.
//
//   buildCapabilitiesStatement({{"1", "5"}, {"2", "0"}}, 0).statement == "+(1=5,2=0)"
//   capabilityNumberFilter("(3)") == "3"

#include "entryeditor/PageBuild.h"

#include <QString>
#include <QVector>

namespace entryeditor {

struct KeyValueRow {
    QString key;   // the row's text ("KEY")
    QString value; // its first sub-item ("Value")
    friend bool operator==(const KeyValueRow &, const KeyValueRow &) = default;
};

// "+(" key "=" value, ... ")" with no blanks; refused with no row.
PageBuild buildCapabilitiesStatement(const QVector<KeyValueRow> &rows, int targetPlatform);

// The key and value boxes after a change: the PKG syntax characters
// removed; then "0" unless the text is a whole number (an optional "-" and
// digits) of at most 2147483647, since PKG keys and values are integers.
QString capabilityNumberFilter(const QString &text);

inline const QString NoKeyValueMessage = QStringLiteral("Please add new key and value");

} // namespace entryeditor
