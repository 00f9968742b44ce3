// Form3's page preparations and statement loaders (the entry editor).
#include "entryeditor/ui/StatementLoading.h"

#include "entryeditor/EntryKinds.h"
#include "entryeditor/TargetTemplates.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/Form3Parts.h"
#include "mainwindow/ui/Form1.h"
#include "shell/Module1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>

#include <functional>

using namespace entryeditor;
namespace cond = entryeditor::conditions;

namespace {

// Yields exactly LanguageCount names, whatever the length of the host's list: missing names become
// empty texts and extra ones are cut off. One name with a count of 3 gives that name and two empty
// texts; two names with a count of 1 give the first. A negative count is taken as 0, and without a
// host the list is empty.
QStringList languageNames()
{
    if (!Form3::host)
        return {};
    QStringList names = Form3::host->LanguageNames();
    const int count = std::max(0, Form3::host->LanguageCount());
    while (names.size() < count)
        names << QString();
    return names.mid(0, count);
}

void fillRows(QTreeWidget *list, const QList<QStringList> &rows)
{
    // The list's signals stay blocked until the function returns, so no handler runs on a
    // half-filled list. Clearing deletes the old items, so pointers to them must not be kept
    // across this call.
    const QSignalBlocker block(list);
    list->clear();
    for (const QStringList &r : rows)
        new QTreeWidgetItem(list, r);
}

// One row per session language: an empty text, the language's name.
void fillLanguageRows(QTreeWidget *list)
{
    QList<QStringList> rows;
    for (const QString &name : languageNames())
        rows << QStringList{QString(), name};
    fillRows(list, rows);
}

void enable(std::initializer_list<QWidget *> widgets, bool on)
{
    for (QWidget *w : widgets)
        w->setEnabled(on);
}

// A radio button set from code; the group's other buttons follow.
void chooseButton(QRadioButton *button, bool on)
{
    if (on) {
        button->setChecked(true);
        return;
    }
    // Qt won't uncheck the checked button of an auto-exclusive group, so exclusivity is lifted for
    // the moment of unchecking and then put back as it was.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

// Fills a combo box anew with no row chosen; its text stays.
void refill(QComboBox *combo, const QStringList &rows)
{
    // The order matters: clearing loses the text, so it is saved first; adding rows to an empty
    // combo box chooses the first one, so the index goes back to -1; and that empties the edit
    // field, so the text is written last.
    const QSignalBlocker block(combo);
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(rows);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

// A row outside the list, such as -1, leaves the current item as it is. Signals are not blocked
// here, so the list's handlers run for the new current item.
void selectListRow(QTreeWidget *list, int row)
{
    if (row >= 0 && row < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(row));
}

QString editedStatement() { return Form3::host ? Form3::host->EditedStatement() : QString(); }

// Gathers what a loader works from, read afresh on each call: the statement from the host, its
// kind from Module1 and the padded language names.
LoadInput editedInput()
{
    return {editedStatement(), Module1::EditedStatementKind, languageNames()};
}

void centreAndShow(Form3 &f)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Half the screen less half the window: an 800 by 600 window on a 1920 by 1080 screen goes
        // to 560, 240.
        f.move(s.width() / 2 - f.width() / 2, s.height() / 2 - f.height() / 2);
    }
    f.show();
    f.raise();
    f.activateWindow();
}

// Carries out one step of a page load on the control it names. Names with a setter or member of
// their own in Form3 are tested first; the others are looked up among the form's children by
// object name. A name that matches nothing is passed over silently, so a control's object name
// must agree with the one its loader uses.
void applyStep(Form3 &f, const LoadStep &step)
{
    using A = LoadStep::Action;
    const QString &c = step.control;
    switch (step.action) {
    case A::Tick: {
        static const QHash<QString, void (Form3::*)(bool)> setters = {
            {"Check1", &Form3::setCheck1}, {"Check3", &Form3::setCheck3}, {"Check4", &Form3::setCheck4},
            {"Check5", &Form3::setCheck5}, {"Check6", &Form3::setCheck6}};
        // A name missing from the table gives a null member pointer, and the step does nothing.
        if (const auto set = setters.value(c))
            (f.*set)(step.on);
        return;
    }
    case A::Choose:
        if (c == QLatin1String("Option1"))
            f.setOption1(step.on);
        else if (c == QLatin1String("Option2"))
            f.setOption2(step.on);
        else if (auto *b = f.findChild<QRadioButton *>(c))
            chooseButton(b, step.on);
        return;
    case A::Row:
        if (c == QLatin1String("Combo3"))
            f.selectCombo3(step.row);
        else if (auto *list = f.findChild<QTreeWidget *>(c))
            selectListRow(list, step.row);
        return;
    case A::Text:
        // This name and OptionListText stand for stored texts, not controls. The target goes both
        // to Module1 and to the form's loadedTarget; nothing is displayed by this step itself.
        if (c == QLatin1String("EditedTargetPath"))
            f.loadedTarget = Module1::EditedTargetPath = step.text;
        else if (c == QLatin1String("OptionListText"))
            f.OptionListText = step.text;
        else if (auto *box = f.findChild<QLineEdit *>(c))
            box->setText(step.text); // the box's change filter runs
        else if (auto *text = f.findChild<QPlainTextEdit *>(c))
            text->setPlainText(step.text);
        return;
    case A::Rows:
        if (auto *list = f.findChild<QTreeWidget *>(c))
            fillRows(list, step.rows);
        return;
    case A::Run:
        if (c == QLatin1String("UpdateListview4"))
            f.UpdateListview4();
        return;
    }
}

QStringList listTexts(const QTreeWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    return texts;
}

// Goes by the current item; -1 means there is none.
int selectedIndex(const QTreeWidget *list)
{
    QTreeWidgetItem *item = list->currentItem();
    return item ? list->indexOfTopLevelItem(item) : -1;
}

} // namespace

// ---------------------------------------------------------------- preparations

void InitCopyFilePage(Form3 &f, const QWidget *mainWindow)
{
    const int platform = form3parts::platformOf();
    f.Frame4->setTitle(platform != 0 ? QStringLiteral("Protected Location") : QStringLiteral("Location"));
    // The editor takes the main window's position only when that window is in its normal state.
    // Otherwise, or without a main window, it stays where it is.
    if (mainWindow && !(mainWindow->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        f.move(mainWindow->pos());
    // A new entry starts as the page of a newly opened editor, not with the
    // last entry's source and options (a run entry's "File Option" would
    // make the next plain copy run at install, its choices greyed). The
    // loader of an edited entry then sets its own; ticking "File Option"
    // there runs its handler, so the entry's choices can be used at once.
    f.Text1->clear();
    f.setCheck1(false);
    f.setCheck3(false);
    f.Text3->setText(QStringLiteral("text/plain"));
    chooseButton(f.Option15, true);
    chooseButton(f.Option16, false);
    f.setOption2(true);
    f.ListView1->setEnabled(false);
    // Comes after the setters above, so it overrides whatever enabled states they left on these
    // controls.
    enable({f.Option1, f.Text3, f.Option15, f.Option16, f.Option2, f.Option3}, false);
    chooseButton(f.Option3, true);
    enable({f.Option4, f.Option5, f.Option6, f.Option11}, false);
    // Emptied first, so a second preparation leaves every row once.
    refill(f.Combo3, driveRows());
    // The refill leaves no row chosen, so the platform's default row has to be selected after it.
    refill(f.Combo1, targetTypeCaptions(platform));
    f.selectCombo1(defaultTargetTypeRow(platform));
    fillLanguageRows(f.ListView1);
    // Forgets the previous entry's target in all four places, so that none of it carries over into
    // the next entry.
    Module1::EditedTargetPath.clear();
    f.shownTargetPath.reset();
    f.typedTarget.reset();
    f.loadedTarget.reset();
}

// A new entry of these pages starts empty, as a newly opened editor shows
// them, not with the last entry's file.
void InitEmbeddedSISPage(Form3 &f)
{
    fillLanguageRows(f.ListView2);
    f.setCheck4(false);
    f.Text6->clear();
    f.Text7->setText(DefaultSisUid);
}

void InitShowTextPage(Form3 &f)
{
    fillLanguageRows(f.ListView3);
    f.Text5->clear();
    f.setCheck5(false);
    f.setCheck6(false);
    enable({f.Option7, f.Option8, f.Option9, f.Option10}, false);
    // Option10 is chosen although the group is disabled, so a choice is already in place when the
    // buttons are enabled.
    chooseButton(f.Option10, true);
    enable({f.Label29, f.Label30, f.Label31, f.Label32}, false);
}

// Gives ListView5 one row per language; the label updates below write into these rows and don't
// add any.
void InitOptionListPage(Form3 &f) { fillLanguageRows(f.ListView5); }

// Belongs before a loader, not after it: the preparations reset controls and the stored target
// that a loader's steps fill in.
void PrepareEntryPages(Form3 &f, const QWidget *mainWindow)
{
    InitCopyFilePage(f, mainWindow);
    InitEmbeddedSISPage(f);
    InitShowTextPage(f);
    InitOptionListPage(f);
}

// ---------------------------------------------------------------- loaders

void applyPageLoad(Form3 &f, const PageLoad &load)
{
    // The steps run in list order because later ones can rest on earlier ones: a Row step finds
    // its row only if the list was filled before it.
    for (const LoadStep &step : load.steps)
        applyStep(f, step);
    // Waits until the steps are done, since a target step only stores its text.
    f.showEditedTarget();
    f.ChangeTab(load.page);
    centreAndShow(f);
}

// Like the loaders after it, turns the edited statement into a page number and a list of steps,
// which applyPageLoad then plays back on the form.
void SetupCopyFilePage(Form3 &f) { applyPageLoad(f, loadCopyStatement(editedInput())); }
void SetupEmbeddedSISPage(Form3 &f) { applyPageLoad(f, loadEmbeddedSisStatement(editedInput())); }
void SetupShowTextPage(Form3 &f) { applyPageLoad(f, loadShowTextStatement(editedInput())); }
void SetupRemoveFilePage(Form3 &f) { applyPageLoad(f, loadRemoveFileStatement(editedInput())); }
void SetupOptionListPage(Form3 &f) { applyPageLoad(f, loadOptionListStatement(editedInput())); }
void SetupCommentPage(Form3 &f) { applyPageLoad(f, loadCommentStatement(editedInput())); }
void SetupCapabilitiesPage(Form3 &f) { applyPageLoad(f, loadCapabilitiesStatement(editedInput())); }

void SetupConditionBlockPage(Form3 &f)
{
    // The page's own model takes the line, so its word handler and the
    // Value box's filter run as for the user.
    const QString statement = editedStatement();
    f.onConditionPage([&](cond::ConditionPage &page) { cond::loadConditionLine(page, statement); });
    f.ChangeTab(ConditionKind);
    centreAndShow(f);
}

// Returns true once the statement's page is loaded and shown. A kind without a loader returns
// false before the form is touched. "IF:", in any letter case, is handled first because the
// condition page is filled through its own model and not by steps.
bool LoadEditedStatement(Form3 &f)
{
    if (Module1::EditedStatementKind.compare(QStringLiteral("IF:"), Qt::CaseInsensitive) == 0) {
        SetupConditionBlockPage(f);
        return true;
    }
    const StatementLoader loader = loaderOfKind(Module1::EditedStatementKind);
    if (!loader)
        return false;
    applyPageLoad(f, loader(editedInput()));
    return true;
}

// ---------------------------------------------------------------- option labels

void UpdateListview4(Form3 &f)
{
    // Works out the labels for the current row of ListView4 from the stored option text. An empty
    // result leaves the list and its header unchanged.
    const auto shown = showOptionLabels(f.OptionListText, f.ListView4->topLevelItemCount(),
                                        selectedIndex(f.ListView4), listTexts(f.ListView5));
    if (!shown)
        return;
    // Only column 0 is overwritten, so the language names beside it stay. The result must not have
    // more rows than ListView5, as topLevelItem gives null past the end.
    for (int k = 0; k < shown->rows.size(); ++k)
        f.ListView5->topLevelItem(k)->setText(0, shown->rows.at(k));
    f.ListView5->headerItem()->setText(0, shown->header);
}

void UpdateListview5(Form3 &f)
{
    // The opposite direction: the labels now in ListView5 are worked into the option text, and the
    // rows that come back are written to the list again.
    const auto stored = storeOptionLabels(f.OptionListText, f.ListView4->topLevelItemCount(),
                                          selectedIndex(f.ListView4), listTexts(f.ListView5));
    if (!stored)
        return;
    for (int k = 0; k < stored->rows.size(); ++k)
        f.ListView5->topLevelItem(k)->setText(0, stored->rows.at(k));
    f.OptionListText = stored->text;
}

// ---------------------------------------------------------------- installation

void InstallStatementLoading()
{
    // The two label hooks use loaded(), so a call while no editor exists does nothing and doesn't
    // create one.
    Form3::pages.UpdateListview4 = [] {
        if (Form3 *f = Form3::loaded())
            UpdateListview4(*f);
    };
    Form3::pages.UpdateListview5 = [] {
        if (Form3 *f = Form3::loaded())
            UpdateListview5(*f);
    };
    // Wraps a page function as a call without arguments. The editor is fetched when the call is
    // made, not here, so installing the hooks doesn't bring it into being.
    auto on = [](void (*load)(Form3 &)) { return [load] { load(Form3::instance()); }; };
    Form1::EntryPageCalls &calls = Form1::entryPages;
    calls.InitCopyFilePage = [] {
        // Written out because this preparation also takes the main window, passed as null when
        // that isn't loaded.
        InitCopyFilePage(Form3::instance(), Form1::isLoaded() ? &Form1::instance() : nullptr);
    };
    calls.InitEmbeddedSISPage = on(&InitEmbeddedSISPage);
    calls.InitShowTextPage = on(&InitShowTextPage);
    calls.InitOptionListPage = on(&InitOptionListPage);
    calls.SetupCopyFilePage = on(&SetupCopyFilePage);
    calls.SetupEmbeddedSISPage = on(&SetupEmbeddedSISPage);
    calls.SetupShowTextPage = on(&SetupShowTextPage);
    calls.SetupRemoveFilePage = on(&SetupRemoveFilePage);
    calls.SetupOptionListPage = on(&SetupOptionListPage);
    calls.SetupCommentPage = on(&SetupCommentPage);
    calls.SetupCapabilitiesPage = on(&SetupCapabilitiesPage);
    calls.SetupConditionBlockPage = on(&SetupConditionBlockPage);
}
