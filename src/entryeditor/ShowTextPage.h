#pragma once
// The show-text page ("Show Text File", kind 3) as a value and its
// builder.
//
//   ShowTextPageValue v;
//   v.file = "readme.txt"; v.textOption = true; v.choice = TextChoice::Exit;
//   buildShowTextStatement(v).statement == "\"readme.txt\"-\"\",FILETEXT,TEXTEXIT  "

#include "entryeditor/PageBuild.h"

#include <QString>
#include <QVector>

namespace entryeditor {

// Option7 "Text Skip", Option8 "Text Abort", Option10 "Text Continue",
// Option9 "Text Exit"; None when no button is chosen.
enum class TextChoice { None, Skip, Abort, Continue, Exit };

struct ShowTextPageValue {
    int LanguageCount = 0;
    QString file;                         // Text5
    bool textOption = false;              // Check6
    TextChoice choice = TextChoice::Continue; // the chosen button (kept while Check6 is clear)
    bool languageDependent = false;       // Check5
    QVector<LanguageRow> rows;            // ListView3
};

// "FILETEXT", with ",TEXTSKIP" ... when "Text Option" is ticked and a
// button is chosen.
QString showTextOptionPart(bool textOption, TextChoice choice);

// `"FILE"-"",OPTION` or `{"F1" "F2"}-"",OPTION` and two blanks.
PageBuild buildShowTextStatement(const ShowTextPageValue &page);

// The picker's title for the selected row's language.
inline QString textPickerTitle(const QString &language) { return pickerTitle(QStringLiteral("Text file"), language); }

} // namespace entryeditor
