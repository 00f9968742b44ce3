#pragma once
// Reading a session statement back into its page of the entry editor. Each
// loader is a pure function: the statement, its display tag and the
// session's languages in; out the page to show and the steps that set its
// controls, in the order the window applies them (boxes ticked and rows
// chosen first, so their reactions run, texts written after).
//
//   PageLoad l = loadCopyStatement({"\"a.exe\"-\"!:\\sys\\bin\\a.exe\",FR,RI", "Execute File:", {"English"}});
//   // l.page == 1; l.steps: rows ListView1, untick Check1, choose Option3,
//   //   tick Check3, choose Option2, row Combo3 0, text Text1 "a.exe",
//   //   text EditedTargetPath "!:\sys\bin\a.exe"
//
//   RemoveTag("Copy File: \"a\"-\"b\"") == "\"a\"-\"b\""

#include "entryeditor/OptionList.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace entryeditor {

// One change to one control of the editor, named as the window names it
// ("Check1", "Option15", "Combo3", "Text1", "ListView1"), or to one of the
// editor's values ("EditedTargetPath", "OptionListText"); "UpdateListview4"
// for a Run step.
struct LoadStep {
    enum class Action {
        Tick,    // a check box ticked (on) or unticked, its reaction runs
        Choose,  // an option button selected (on) or deselected
        Row,     // the row of a list or combo box chosen (0-based)
        Text,    // a box's text or an editor value written (a box's filter runs)
        Rows,    // a list emptied and filled with rows of cells
        Run,     // one of the editor's routines runs
    };
    Action action = Action::Text;
    QString control;
    bool on = true;
    int row = -1;
    QString text;
    QList<QStringList> rows;

    // "tick Check1", "untick Check1", "choose Option2", "deselect Option2",
    // "row Combo3 1", "text Text1 a.txt", "rows ListView1 a|English; |French",
    // "run UpdateListview4".
    QString describe() const;
    bool operator==(const LoadStep &) const = default;
};

struct PageLoad {
    int page = 0; // the page the loader shows (1 to 9)
    QVector<LoadStep> steps;
    QStringList describe() const;
};

struct LoadInput {
    QString statement;     // EditedStatement
    QString kind;          // EditedStatementKind, the tag with its colon
    QStringList languages; // LanguageNames, one per session language
};

// Display tag removal: the statement of a tree node's text. The tag (any of
// the compiler's 23 with its colon, letter case ignored) and blanks at both
// ends go; a TAB or a line break at either end stays.
QString RemoveTag(const QString &nodeText);

// The Copy File page's drive rows: "!" and "A" to "Z".
const QStringList &driveRows();

// Copy, run and open statements (page 1). The language form is chosen by
// the three language tags; "Language Dependent" is ticked for them and
// unticked for the others.
PageLoad loadCopyStatement(const LoadInput &in);
// Embedded SIS (page 2): the form by the quotes; the UID from the "(" after
// the last name.
PageLoad loadEmbeddedSisStatement(const LoadInput &in);
// Show text (page 3): the form by the quotes; the text option from the
// tail after the last quote.
PageLoad loadShowTextStatement(const LoadInput &in);
// Remove file (page 4): the path between the third and fourth quote.
PageLoad loadRemoveFileStatement(const LoadInput &in);
// Option list (page 5): one row per brace group; the statement becomes the
// page's OptionListText, the first rows are chosen and the first option's
// labels shown.
PageLoad loadOptionListStatement(const LoadInput &in);
// Comment (page 7): everything after the first ";".
PageLoad loadCommentStatement(const LoadInput &in);
// Capabilities or properties (page 8): the key and value pairs.
PageLoad loadCapabilitiesStatement(const LoadInput &in);

// The loader of a display tag (letter case ignored); none for a tag with no
// loader (header-type statements, condition lines, manual script).
using StatementLoader = PageLoad (*)(const LoadInput &);
StatementLoader loaderOfKind(const QString &kind);

// ---- option labels ----

// One entry per option: the brace groups in order, the first `optionCount`
// of them; options without a group get "".
QStringList optionGroupTable(const OptionListText &text, int optionCount);

struct OptionLabelsShown {
    QStringList rows; // ListView5's texts
    QString header;   // its first column's header
};
// The labels of option `selected` (0-based) over the label rows; rows past
// the option's last label keep their text, labels past the last row are
// ignored. None (nothing changes) with no option or no option selected.
std::optional<OptionLabelsShown> showOptionLabels(const OptionListText &text, int optionCount, int selected,
                                                  const QStringList &rows);

struct OptionLabelsStored {
    QStringList rows;    // the rows without double quotes
    OptionListText text; // rebuilt with the rows as the selected option's group
};
// The label rows written back as option `selected`'s group; the other
// groups as the scan finds them. None with no option or none selected.
std::optional<OptionLabelsStored> storeOptionLabels(const OptionListText &text, int optionCount, int selected,
                                                    const QStringList &rows);

} // namespace entryeditor
