/*
 * Turns the copy page's values into one statement and keeps the target box in step with the chosen
 * drive and source. The builder works in order: source part, target check, then options, and the
 * first thing missing or wrong returns a refusal in place of a statement. The target helpers are
 * separate from it; they take strings and return the new target, or the old one unchanged where
 * their rule does not apply. Those that depend on a real file go through fileNameOnDisk, which
 * looks at the disk.
 */
#include "entryeditor/CopyPage.h"

#include "sis/common/PhonePath.h"

#include <QFileInfo>

namespace entryeditor {

namespace {

QString runWords(RunOption o)
{
    switch (o) {
    case RunOption::Install: return QStringLiteral("FILERUN,RUNINSTALL");
    case RunOption::Remove: return QStringLiteral("FILERUN,RUNREMOVE,RUNWAITEND");
    case RunOption::Both: return QStringLiteral("FILERUN,RUNBOTH,RUNWAITEND");
    case RunOption::InstallClose: return QStringLiteral("FILERUN,RUNINSTALL,RUNSENDEND");
    case RunOption::InstallWait: return QStringLiteral("FILERUN,RUNINSTALL,RUNWAITEND");
    case RunOption::None: break;
    }
    return {};
}

} // namespace

CopyBuild buildCopyStatement(const CopyPageValue &page)
{
    QString text;
    if (!page.languageDependent) {
        if (page.source.isEmpty())
            return refuse(QStringLiteral("Please specify the source file"));
        text = quoted(page.source);
    } else {
        // Each language's source comes from the rows here, and page.source is not read. A refusal
        // is passed on unchanged.
        const PageBuild files =
            languageFormFiles(page.LanguageCount, page.rows, QStringLiteral("Please specify source file for "));
        if (!files.ok())
            return files;
        text = files.statement;
    }
    // An empty target would place bare option words or an empty quoted
    // target: neither is an entry.
    if (page.target.isEmpty())
        return refuse(QStringLiteral("Please specify the target file"));
    // The installer puts a file only where a drive, its folders and the
    // file's name are named; what was typed is placed as typed or refused.
    if (const QString why = targetRefusal(sis::phoneTargetFault(sis::PhoneTargetKind::File, page.target)); !why.isEmpty())
        return refuse(why);
    text += QLatin1Char('-') + quoted(page.target);

    // Only platform 0 gets the explicit FILE word, and only without file options; on other
    // platforms the statement ends at the target.
    if (!page.fileOption && page.TargetPlatform == 0)
        text += QStringLiteral(",FILE");
    if (page.fileOption) {
        // A blank MIME type drops the open part without a refusal, and the run part below may
        // still be added.
        if (page.open && !page.mime.trimmed().isEmpty()) {
            if (!page.openWait && !page.openClose)
                return refuse(QStringLiteral("Please specify the openning method"));
            text += QStringLiteral(", FILEMIME, ") + quoted(page.mime);
            // Waiting wins if both flags are set.
            text += page.openWait ? QStringLiteral(", RUNWAITEND") : QStringLiteral(", RUNSENDEND");
        }
        if (page.run && page.runOption != RunOption::None)
            text += QStringLiteral(", ") + runWords(page.runOption);
    }
    CopyBuild b;
    b.statement = text + QStringLiteral("  ");
    return b;
}

// Faults that the user mends in the same way share a message.
QString targetRefusal(sis::PhoneTargetFault fault)
{
    using sis::PhoneTargetFault;
    switch (fault) {
    case PhoneTargetFault::None: return {};
    case PhoneTargetFault::NoDrive: return NoTargetDriveMessage;
    case PhoneTargetFault::NoFileName: return TargetNamesNoFileMessage;
    case PhoneTargetFault::TooLong: return TargetTooLongMessage;
    case PhoneTargetFault::EmptyFolder:
    case PhoneTargetFault::DotName: return TargetFolderMessage;
    case PhoneTargetFault::BadCharacter:
    case PhoneTargetFault::BadNameEnd: return TargetNameMessage;
    }
    return {};
}

QString targetWithDrive(const QString &target, const QString &drive)
{
    // mid counts from 0, so this looks at the second and third characters. With drive "e",
    // "c:\data\x.txt" becomes "e:\data\x.txt".
    if (target.mid(1, 2) != QStringLiteral(":\\"))
        return target;
    return drive + target.mid(1);
}

QString targetCompletedFromSource(const QString &target, const QString &sourcePath)
{
    if (!target.endsWith(u'\\') || !sis::hasPhoneDrive(target))
        return target;
    return target + fileNameOnDisk(sourcePath);
}

QString targetAfterPick(const QString &target, const QString &previousSource, const QString &pickedName)
{
    if (pickedName.isEmpty())
        return target;
    // Without a backslash lastIndexOf gives -1 and the cut is 0, so the whole target counts as the
    // name.
    const qsizetype cut = target.lastIndexOf(u'\\') + 1;
    const QString name = target.mid(cut);
    // Sources are PC paths of either kind of separator.
    const QString previousName =
        previousSource.mid(std::max(previousSource.lastIndexOf(u'/'), previousSource.lastIndexOf(u'\\')) + 1);
    // With previous source "/src/old.txt" and pick "new.txt", "!:\data\old.txt" becomes
    // "!:\data\new.txt", while "!:\data\other.txt" stays.
    if (name.isEmpty() || (!previousName.isEmpty() && name.compare(previousName, Qt::CaseInsensitive) == 0))
        return target.left(cut) + pickedName;
    return target;
}

QString commonSource(const QVector<CopyLanguageRow> &rows)
{
    if (rows.isEmpty())
        return {};
    const QString name = fileNameOnDisk(rows.first().source);
    // The first row must name an existing file; otherwise rows with missing files would all
    // compare equal as empty names.
    if (name.isEmpty())
        return {};
    for (const CopyLanguageRow &row : rows)
        if (fileNameOnDisk(row.source).compare(name, Qt::CaseInsensitive) != 0)
            return {};
    return rows.first().source;
}

QString fileNameOnDisk(const QString &sourcePath)
{
    if (sourcePath.isEmpty())
        return {};
    const QFileInfo fi(sourcePath);
    if (!fi.exists() || !fi.isFile())
        return {};
    // Gives the name without its folders.
    return fi.fileName();
}

} // namespace entryeditor
