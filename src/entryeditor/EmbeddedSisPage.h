#pragma once
// The embedded SIS page ("Embedded SIS File", kind 2) as a value: its
// builder, the UID box's filter and what the SIS picker reads out of a
// chosen file.
//
//   EmbeddedSisPageValue v;
//   v.source = "/pkgs/game.sis"; v.uid = "0x2000ABCD";
//   buildEmbeddedSisStatement(v).statement == "@\"/pkgs/game.sis\",(0x2000ABCD)  "

#include "entryeditor/PageBuild.h"

#include <QString>
#include <QVector>

namespace entryeditor {

inline const QString DefaultSisUid = QStringLiteral("0x01000000");
// Typing into the UID box stops at this many characters.
constexpr int SisUidTypingLimit = 10;

struct EmbeddedSisPageValue {
    int LanguageCount = 0;
    QString source;                  // Text6
    QString uid = DefaultSisUid;     // Text7
    bool languageDependent = false;  // Check4
    QVector<LanguageRow> rows;       // ListView2
};

// `@"PATH",(UID)` or `{@"P1" @"P2"},(UID)` and two blanks; the UID goes in
// as the box holds it.
PageBuild buildEmbeddedSisStatement(const EmbeddedSisPageValue &page);

// The UID box after a change: the PKG syntax characters removed, and
// "0x01000000" unless it is "0x" (either case) and hexadecimal digits.
// Applying it twice changes nothing more.
QString sisUidFilter(const QString &text);
// The UID box losing the focus: empty becomes "0x01000000".
QString sisUidLostFocus(const QString &text);

// The picker's filter in dialog form; upper-case names are listed too.
QString sisPickerFilter(int targetPlatform);
inline const QString SisPickerTitle = QStringLiteral("Choose SIS file for default language");

// What the picker makes of a chosen file on a session of targetPlatform.
struct SisPick {
    enum class Outcome { Accepted, Refused, Invalid };
    Outcome outcome = Outcome::Invalid;
    QString uid;       // "0x" and the hexadecimal text read (Accepted)
    bool stub = false; // the stub message is shown first (information)
    QString message;   // the refusal (exclamation); "" when accepted
};
inline const QString StubSisMessage = QStringLiteral("This is a stub sis file which contains no file inside");
inline const QString InvalidSisMessage = QStringLiteral("This is not the valid SIS file!");
SisPick readPickedSis(const QString &path, int targetPlatform);

} // namespace entryeditor
