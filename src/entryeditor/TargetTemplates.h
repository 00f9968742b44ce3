#pragma once
// The copy page's Target Type rows: the folder each row puts into the target
// box, and the row the activation finds again from a target path.
//
//   targetTemplate(1, 0, OutputBaseName("Unnamed.sis"), "") == "!:\\sys\\bin\\Unnamed\\"
//   detectTargetType("!:\\sys\\bin\\game.exe", 1, "0x2000ABCD").row == 0

#include <QString>
#include <QStringList>

#include <optional>

namespace entryeditor {

// The output SIS name's base: for a full path (absolute, or a drive path
// with ":\") the name after its last separator, otherwise the whole text;
// then cut before the first "." (a name without "." is taken whole).
QString OutputBaseName(const QString &outputSisPath);
// The eight digits of AppUid after "0x", lower case.
QString UidFolder(const QString &appUid);

// The row captions, in row order (9 rows on platform 1, 17 on platform 0).
QStringList targetTypeCaptions(int targetPlatform);
// The row a new entry's page starts on: 1 on Symbian 9, 16 "Undefined".
int defaultTargetTypeRow(int targetPlatform);
// The target of a row, or none for a row outside the platform's table.
std::optional<QString> targetTemplate(int targetPlatform, int row, const QString &base, const QString &uid);

// What the activation does to the Target Type box for EditedTargetPath. A
// new entry (no path) keeps the row its page was prepared on.
struct TargetTypeDetection {
    enum class Outcome { Row, Others, Unchanged };
    Outcome outcome = Outcome::Unchanged;
    int row = -1;
};
inline const QString OthersText = QStringLiteral("Others");
TargetTypeDetection detectTargetType(const QString &editedTargetPath, int targetPlatform, const QString &appUid);

} // namespace entryeditor
