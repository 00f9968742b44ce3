/*
 * Builds the statement that embeds another SIS file, filters the UID typed for it, and reads a UID
 * out of a picked file. The reader fetches four bytes at a time as hexadecimal text and lets the
 * values found decide where to read next. It then accepts the file only if its kind matches the
 * session's platform. The builder inserts the UID unchecked, so sisUidFilter and sisUidLostFocus
 * have to settle it beforehand.
 */
#include "entryeditor/EmbeddedSisPage.h"

#include "pkg/compiler/ScriptCompiler.h"
#include "sis/common/FileData.h"

#include <QStringList>

namespace entryeditor {

PageBuild buildEmbeddedSisStatement(const EmbeddedSisPageValue &page)
{
    QString text;
    if (!page.languageDependent) {
        if (page.source.isEmpty())
            return refuse(QStringLiteral("Please specify SIS file for default language"));
        text = QLatin1Char('@') + quoted(page.source);
    } else {
        // The last argument passes on the "@" that the plain form puts before its single path.
        const PageBuild files = languageFormFiles(page.LanguageCount, page.rows,
                                                  QStringLiteral("Please specify SIS file for "), QStringLiteral("@"));
        if (!files.ok())
            return files;
        text = files.statement;
    }
    return {text + QStringLiteral(",(") + page.uid + QStringLiteral(")  "), QString()};
}

namespace {

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString sisUidFilter(const QString &text)
{
    QString s = text;
    cv::compiler::RepText(s);
    if (!s.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        return DefaultSisUid;
    // Starts at 2 to skip the "0x" already checked.
    for (int i = 2; i < s.size(); ++i)
        if (!isHexDigit(s.at(i)))
            return DefaultSisUid;
    return s;
}

// Only empty text is replaced; other text is left to sisUidFilter.
QString sisUidLostFocus(const QString &text) { return text.isEmpty() ? DefaultSisUid : text; }

QString sisPickerFilter(int targetPlatform)
{
    return targetPlatform == 1 ? QStringLiteral("SIS Files(.sis,.sisx) (*.sis *.SIS *.sisx *.SISX)")
                               : QStringLiteral("SIS Files(.sis) (*.sis *.SIS)");
}

// Returns Invalid as soon as a read comes back empty. A stub keeps its flag even when the platform
// then refuses it, so the caller can have both a stub notice and a refusal to show.
SisPick readPickedSis(const QString &path, int targetPlatform)
{
    SisPick pick;
    auto invalid = [&pick] {
        pick.outcome = SisPick::Outcome::Invalid;
        pick.message = InvalidSisMessage;
        pick.stub = false;
        return pick;
    };
    // A file too short for any of the reads below is no package at all.
    QString text = sis::extractFileData(path, 1, 4);
    if (text.isEmpty())
        return invalid();
    bool symbian9 = false;
    if (text.trimmed() == QStringLiteral("10201A7A")) {
        // From here text holds the value at position 9 instead of the first one, and that is what
        // becomes the UID unless the stub test replaces it.
        text = sis::extractFileData(path, 9, 4);
        if (text.isEmpty())
            return invalid();
        symbian9 = true;
    }
    // The stub test runs on the text now held, the package UID included.
    if (text.trimmed() == QStringLiteral("0000000D")) {
        text = sis::extractFileData(path, 25, 4);
        if (text.isEmpty())
            return invalid();
        pick.stub = true;
        symbian9 = true;
    }
    // Both sides are true or both false for a match. A Symbian 9 file reading "2000ABCD" gives
    // "0x2000ABCD" on platform 1 and is refused on platform 0.
    if (symbian9 == (targetPlatform == 1)) {
        pick.outcome = SisPick::Outcome::Accepted;
        pick.uid = QStringLiteral("0x") + text;
        return pick;
    }
    pick.outcome = SisPick::Outcome::Refused;
    pick.message = symbian9
                       ? QStringLiteral("You can not embedded Symbian 9.x SIS file in to Pre-Symbian 9.x SIS file")
                       : QStringLiteral("You can not embedded Pre-Symbian 9.x SIS file in to Symbian 9.x SIS file");
    return pick;
}

} // namespace entryeditor
