/*
 * Composes the show-text statement from the page's values: the file, or the braced list of files
 * per language, then an empty quoted target and the option part, or else a refusal for a missing
 * file or language.
 */
#include "entryeditor/ShowTextPage.h"

#include <QStringList>

namespace entryeditor {

QString showTextOptionPart(bool textOption, TextChoice choice)
{
    const QString part = QStringLiteral("FILETEXT");
    // Without the text option the choice is ignored, whatever its value.
    if (!textOption)
        return part;
    switch (choice) {
    case TextChoice::Skip: return part + QStringLiteral(",TEXTSKIP");
    case TextChoice::Abort: return part + QStringLiteral(",TEXTABORT");
    case TextChoice::Continue: return part + QStringLiteral(",TEXTCONTINUE");
    case TextChoice::Exit: return part + QStringLiteral(",TEXTEXIT");
    case TextChoice::None: break;
    }
    return part;
}

PageBuild buildShowTextStatement(const ShowTextPageValue &page)
{
    const QString option = showTextOptionPart(page.textOption, page.choice);
    QString text;
    if (!page.languageDependent) {
        if (page.file.isEmpty())
            return refuse(QStringLiteral("Please specify text file"));
        text = quoted(page.file);
    } else {
        const PageBuild files =
            languageFormFiles(page.LanguageCount, page.rows, QStringLiteral("Please specify text file for "));
        if (!files.ok())
            return files;
        text = files.statement;
    }
    // For the file a.txt without a text option this gives "a.txt"-"",FILETEXT and two blanks.
    return {text + QStringLiteral("-\"\",") + option + QStringLiteral("  "), QString()};
}

} // namespace entryeditor
