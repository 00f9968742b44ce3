#pragma once
// The copy page ("Copy File", kind 1) as a value: what its controls hold,
// the statement its builder composes from them, and the rules of its
// target and drive boxes.
//
//   CopyPageValue v;
//   v.TargetPlatform = 1; v.source = "/work/app.exe"; v.target = "!:\\sys\\bin\\app.exe";
//   CopyBuild b = buildCopyStatement(v);   // b.statement == "\"/work/app.exe\"-\"!:\\sys\\bin\\app.exe\"  "

#include "entryeditor/PageBuild.h"
#include "sis/common/PhonePath.h"

#include <QString>
#include <QVector>

namespace entryeditor {

enum class RunOption { None, Install, Remove, Both, InstallClose, InstallWait }; // Option3, 4, 5, 6, 11

using CopyLanguageRow = LanguageRow; // "Source file", "Language"

struct CopyPageValue {
    int TargetPlatform = 0;
    int LanguageCount = 0;
    QString source;              // Text1
    QString target;              // Text2
    bool languageDependent = false; // Check1
    bool fileOption = false;     // Check3
    bool open = false;           // Option1
    QString mime;                // Text3
    bool openWait = true;        // Option15
    bool openClose = false;      // Option16
    bool run = false;            // Option2
    RunOption runOption = RunOption::None; // the first run option that is on
    QVector<CopyLanguageRow> rows; // ListView1
};

// The statement followed by two blanks, or a refusal.
using CopyBuild = PageBuild;

// A target that names no drive ("data.txt", "\\data\\x") is refused with:
inline const QString NoTargetDriveMessage =
    QStringLiteral("Please begin the target file with its drive on the phone, such as !:\\ or c:\\");
// A target that names a folder ("!:\\data\\"), has a folder without a
// name ("!:\\\\x.txt") or a ".." folder is refused with:
inline const QString TargetNamesNoFileMessage =
    QStringLiteral("Please end the target file with the file's name on the phone, such as !:\\data\\readme.txt");
inline const QString TargetFolderMessage =
    QStringLiteral("Please give each folder of the target file a name, and no \".\" or \"..\" folder");
// A name the phone's file system refuses ("!:\\*.txt", "!:\\x.", a tab):
inline const QString TargetNameMessage =
    QStringLiteral("Please use in the target file only names the phone takes: no * ? : < > | / or tab in a name, "
                   "and no name ending in a dot or a blank");
// A target longer than the phone takes:
inline const QString TargetTooLongMessage =
    QStringLiteral("Please shorten the target file to 256 characters at most, the longest the phone takes");
// The refusal for a target the shared phone rule faults; "" for None.
// NoDrive and NoFileName give the copy page's own messages.
QString targetRefusal(sis::PhoneTargetFault fault);

CopyBuild buildCopyStatement(const CopyPageValue &page);

// Combo3: a target with ":\" at positions 2 and 3 gets the drive's text as
// its first character; any other target stays.
QString targetWithDrive(const QString &target, const QString &drive);
// A folder target the row gave, completed as the plain form completes it
// when a source is chosen: the source's file name (as found on disk) after
// it. Any other target, or no such file, stays as it is.
QString targetCompletedFromSource(const QString &target, const QString &sourcePath);
// The language form's sources' file name when every row's source is an
// existing file of the same name (letter case ignored, as on the phone):
// the first row's source, whose name a folder target then takes. "" when
// the names differ (each language's own name, such as myapp_en.rsc and
// myapp_fr.rsc): no one of them is every language's.
QString commonSource(const QVector<CopyLanguageRow> &rows);
// The file-name part of a source path when it names an existing regular
// file; otherwise "" (nothing is appended to the target).
QString fileNameOnDisk(const QString &sourcePath);
// A source picked while the target is no row's: the drive and folder stay;
// a target ending in a folder gets the picked file's name after it. A file
// name that was the previous source's follows the pick (a row's target
// whose drive was chosen); pass no previous source for the user's own
// target (typed or the edited entry's), whose file name is never
// rewritten. Nothing picked by that name on disk: the target stays.
QString targetAfterPick(const QString &target, const QString &previousSource, const QString &pickedName);
// The picker's title for the selected row's language; "default" when the
// page has no language row.
inline QString pickerTitle(const QString &language) { return pickerTitle(QStringLiteral("source file"), language); }
// The plain form's title: one file for every language, so none is named.
inline const QString PlainPickerTitle = QStringLiteral("Choose source file");

} // namespace entryeditor
