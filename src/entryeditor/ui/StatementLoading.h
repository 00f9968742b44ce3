#pragma once
// The entry editor's page preparations for a new entry and the loaders that
// put an edited statement back into its page. Session commands call them
// (through the main window's forwarders of the same names): an insert
// command runs the four preparations; Edit Session runs them and then the
// loader of the entry's kind.
//
//   PrepareEntryPages(Form3::instance(), &Form1::instance());
//   LoadEditedStatement(Form3::instance());   // by Module1::EditedStatementKind

#include "entryeditor/StatementLoad.h"
#include "entryeditor/conditions/ConditionLine.h"
#include "entryeditor/conditions/ConditionPage.h"

class Form3;
class QWidget;

// The four preparations, each alone. The main window is the one whose
// position the editor takes when that window is in its normal state (none:
// the editor is not moved).
void InitCopyFilePage(Form3 &editor, const QWidget *mainWindow);
void InitEmbeddedSISPage(Form3 &editor);
void InitShowTextPage(Form3 &editor);
void InitOptionListPage(Form3 &editor);
// All four, in their order (Copy File, Embedded SIS, Show Text, Option List).
void PrepareEntryPages(Form3 &editor, const QWidget *mainWindow);

// The loaders: each reads the host's EditedStatement (and for the copy page
// Module1::EditedStatementKind), sets its page in order, selects it,
// centres the editor on the screen and shows it.
void SetupCopyFilePage(Form3 &editor);
void SetupEmbeddedSISPage(Form3 &editor);
void SetupShowTextPage(Form3 &editor);
void SetupRemoveFilePage(Form3 &editor);
void SetupOptionListPage(Form3 &editor);
void SetupCommentPage(Form3 &editor);
void SetupCapabilitiesPage(Form3 &editor);
void SetupConditionBlockPage(Form3 &editor);
// The loader of Module1::EditedStatementKind ("IF:" the condition page);
// false when the kind has none (nothing is done).
bool LoadEditedStatement(Form3 &editor);

// Applies a loader's steps to the editor, then selects its page, centres
// and shows the editor.
void applyPageLoad(Form3 &editor, const entryeditor::PageLoad &load);

// The option-list page's refreshers over the window's lists.
void UpdateListview4(Form3 &editor);
void UpdateListview5(Form3 &editor);

// Fills the editor's option-list refreshers and the main window's
// forwarders (InitCopyFilePage ... SetupConditionBlockPage).
void InstallStatementLoading();
