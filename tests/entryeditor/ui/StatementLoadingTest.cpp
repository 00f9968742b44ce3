// The entry editor's preparations and statement loaders on the real window
// (offscreen), and the round trip: every statement of the fixture scripts
// and of the pages' own builders, loaded as Edit Session loads it and placed
// back with Place Current, comes back as it was.
// Screenshots (build/screens) of loaded pages.

#include "ScreenShot.h"
#include "SessionHost.h"
#include "entryeditor/CapabilitiesPage.h"
#include "entryeditor/CopyPage.h"
#include "entryeditor/EmbeddedSisPage.h"
#include "entryeditor/OptionList.h"
#include "entryeditor/Placement.h"
#include "entryeditor/ShowTextPage.h"
#include "entryeditor/StatementLoad.h"
#include "entryeditor/TargetTemplates.h"
#include "entryeditor/TextPages.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/StatementLoading.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "session/PkgTextFile.h"
#include "shell/Module1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace entryeditor;
using cv::compiler::EntryKind;

namespace {

// Editor takes its codes from the front of this list, so 2 languages means EN and FR. With mid() a
// count above 3 would still give three codes, and the checks that compare against the requested
// count would then fail.
const QStringList kCodes = {"EN", "FR", "GE"};

// No event loop runs between tests, so objects handed to deleteLater would linger. Sending the
// DeferredDelete events by hand destroys them now, and the null receiver covers pending ones of
// every object.
void dropEditor()
{
    Form3::Unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One editor life over a session host.
struct Editor {
    // The form, its host pointer and its pages are static, so at most one Editor can be in use at
    // a time. The form is asked for last, once the host, the empty pages and the installed loaders
    // are in place.
    explicit Editor(int platform, int languages = 1, const QString &body = "; A\r\n")
        : host(platform)
    {
        // Two languages give the line "&EN,FR" ahead of the body, which makes the language line
        // node 1 and the body's first statement node 2. Zero languages leaves the line out
        // altogether.
        const QString langs = languages > 0 ? "&" + kCodes.mid(0, languages).join(",") + "\r\n" : QString();
        host.load(langs + body, 1);
        host.s.OutputSisPath = "Unnamed.sis";
        host.s.state.AppUid = "0x2000ABCD";
        // An editor left from an earlier life still belongs to the earlier host, so it goes before
        // the static pointer is moved to this one.
        dropEditor();
        Form3::host = &host;
        Form3::pages = {};
        InstallStatementLoading();
        Module1::EditedTargetPath.clear();
        Module1::EditedStatementKind.clear();
        f = &Form3::instance();
    }
    ~Editor()
    {
        // The form is dropped while its host still exists. The pointer is cleared afterwards
        // because the host is a member and is destroyed as soon as this body ends.
        dropEditor();
        Form3::host = nullptr;
    }
    // What Edit Session does with a statement of a kind.
    void edit(const QString &kind, const QString &statement)
    {
        // Kind and statement are set first, as the loading step takes them from there and not from
        // arguments. Preparation has to come before loading: it resets the fields to their
        // defaults and would wipe a statement already loaded. The null stands for the main window,
        // so the editor is not moved beside one.
        Module1::EditedStatementKind = kind;
        host.edited = statement;
        PrepareEntryPages(*f, nullptr);
        LoadEditedStatement(*f);
        f->Form_Activate();
    }
    QStringList rows(QTreeWidget *list, int column = 0) const
    {
        // Top-level rows only, in display order, so a comparison checks order and number of rows
        // along with their text.
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
    QStringList comboRows(QComboBox *c) const
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }

    SessionHost host;
    Form3 *f = nullptr;
};

} // namespace

TEST(EntryPreparation, RowsOnceDefaultsAndEnabledStates)
{
    // Zero languages is included because the language lists must then be empty, not hold a stray
    // row.
    for (int platform : {0, 1})
        for (int languages : {0, 1, 3}) {
            SCOPED_TRACE(QString("platform %1, %2 languages").arg(platform).arg(languages).toStdString());
            Editor e(platform, languages);
            Form3 &f = *e.f;
            const QStringList names = e.host.s.state.LanguageNames;
            ASSERT_EQ(names.size(), languages);
            // The second run shows that preparing again refills the lists and does not append to
            // them: with 3 languages a list must still have 3 rows, not 6. The fields dirtied at
            // the start of each run must come back to their defaults.
            for (int run = 0; run < 2; ++run) {
                Module1::EditedTargetPath = "x";
                // An earlier entry's page: a new one does not inherit it.
                f.Text1->setText("/earlier/run.exe");
                f.setCheck1(true);
                f.setCheck3(true);
                f.Text3->setText("text/html");
                f.Option16->setChecked(true);
                PrepareEntryPages(f, nullptr);
                EXPECT_EQ(e.comboRows(f.Combo1), targetTypeCaptions(platform));
                EXPECT_EQ(f.Combo1->currentIndex(), defaultTargetTypeRow(platform));
                EXPECT_EQ(e.comboRows(f.Combo3), driveRows());
                // No drive is preselected; -1 is Qt's index for a combo box without a current row.
                EXPECT_EQ(f.Combo3->currentIndex(), -1);
                EXPECT_EQ(f.Frame4->title(), platform ? "Protected Location" : "Location");
                EXPECT_EQ(Module1::EditedTargetPath, "");
                EXPECT_EQ(f.Text1->text(), "");
                EXPECT_FALSE(f.Check1->isChecked());
                EXPECT_FALSE(f.Check3->isChecked());
                EXPECT_EQ(f.Text3->text(), "text/plain");
                EXPECT_TRUE(f.Option15->isChecked());
                EXPECT_FALSE(f.Option16->isChecked());
                // isHidden() reports only an explicit hide, so this holds although the form itself
                // has not been shown yet. isVisible() would be false here in either case.
                EXPECT_FALSE(f.Picture2->isHidden()); // the language rows covered
                for (QTreeWidget *list : {f.ListView1, f.ListView2, f.ListView3, f.ListView5}) {
                    EXPECT_EQ(e.rows(list, 1), names);
                    // Column 0 is where the user's entry for each language goes, so it starts as
                    // one empty string for each name in column 1.
                    EXPECT_EQ(e.rows(list), QStringList(QList<QString>(languages, QString())));
                }
                // Both are checked at once, so these two buttons do not exclude each other;
                // Option2 and Option3 answer separate questions.
                EXPECT_TRUE(f.Option2->isChecked());
                EXPECT_TRUE(f.Option3->isChecked());
                // The list type is spelled out because the widgets are of different classes and
                // the compiler could not deduce a common pointer type from them.
                for (QWidget *w : std::initializer_list<QWidget *>{f.Option1, f.Text3, f.Option15, f.Option16,
                                                                   f.Option2, f.Option3, f.Option4, f.Option5,
                                                                   f.Option6, f.Option11, f.ListView1, f.Option7,
                                                                   f.Option8, f.Option9, f.Option10, f.Label29,
                                                                   f.Label30, f.Label31, f.Label32})
                    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
                EXPECT_TRUE(f.Option10->isChecked());
                EXPECT_FALSE(f.Check4->isChecked());
                EXPECT_FALSE(f.Check5->isChecked());
                EXPECT_FALSE(f.Check6->isChecked());
            }
        }
}

TEST(EntryPreparation, MovesTheEditorOnlyBesideANormalMainWindow)
{
    Editor e(0);
    QWidget main;
    main.move(40, 50);
    // The position (5, 7) differs from the main window's (40, 50), so a move that should not
    // happen would show. The main window is never shown; setting its state is enough for the
    // check.
    for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        main.setWindowState(state);
        e.f->move(5, 7);
        InitCopyFilePage(*e.f, &main);
        EXPECT_EQ(e.f->pos(), QPoint(5, 7));
    }
    main.setWindowState(Qt::WindowNoState);
    InitCopyFilePage(*e.f, &main);
    EXPECT_EQ(e.f->pos(), main.pos());
}

TEST(EntryLoading, CopyPageThroughTheReactions)
{
    // A plain entry after a language one: "Language Dependent" goes off.
    Editor e(0, 2);
    // The statement has one source for each session language, in the order of the rows: "a.en"
    // goes to the first and "a.fr" to the second.
    e.edit("Copy Language Dependent File:", R"({"a.en" "a.fr"}-"!:\x\a.txt")");
    EXPECT_TRUE(e.f->Check1->isChecked());
    EXPECT_TRUE(e.f->ListView1->isEnabled());
    EXPECT_EQ(e.rows(e.f->ListView1), QStringList({"a.en", "a.fr"}));
    EXPECT_EQ(e.f->Text2->text(), R"(!:\x\a.txt)");
    EXPECT_EQ(e.f->windowTitle(), "Entry - Copy File");
    EXPECT_TRUE(e.f->isVisible());

    // The short option words FR, RI and RW are understood on loading. Text3 stays disabled since
    // it holds the MIME type, which matters to the FILEMIME statement that follows and not to a
    // run.
    e.edit("Execute File:", R"("c:\b.exe"-"c:\sys\b.exe",FR,RI,RW)");
    EXPECT_FALSE(e.f->Check1->isChecked());
    EXPECT_FALSE(e.f->ListView1->isEnabled());
    EXPECT_TRUE(e.f->Check3->isChecked());
    EXPECT_TRUE(e.f->Option2->isChecked());
    EXPECT_TRUE(e.f->Option11->isChecked());
    EXPECT_TRUE(e.f->Option11->isEnabled());
    EXPECT_FALSE(e.f->Text3->isEnabled());
    EXPECT_EQ(e.f->Combo3->currentText(), "C");
    EXPECT_EQ(e.f->Text1->text(), R"(c:\b.exe)");
    EXPECT_EQ(e.f->Text2->text(), R"(c:\sys\b.exe)");

    // Option16 and "text/html" both differ from the prepared defaults, Option15 and "text/plain",
    // so these checks cannot pass on preparation alone.
    e.edit("Open File:", R"("d.txt"-"!:\d.txt",FILEMIME,"text/html",RUNSENDEND)");
    EXPECT_TRUE(e.f->Option1->isChecked());
    EXPECT_FALSE(e.f->Option2->isChecked());
    EXPECT_TRUE(e.f->Option16->isChecked());
    EXPECT_TRUE(e.f->Text3->isEnabled());
    EXPECT_EQ(e.f->Text3->text(), "text/html");

    // Symbian 9: "File Option" clears "Language Dependent", the sources stay.
    Editor v9(1, 2);
    // Building v9 has unloaded the form behind e and taken over the static host, so e must not be
    // used from here on.
    v9.edit("Execute Language Dependent File:", R"({"a.en" "a.fr"}-"!:\sys\bin\a.exe",FILERUN,RUNINSTALL)");
    EXPECT_TRUE(v9.f->Check3->isChecked());
    EXPECT_FALSE(v9.f->Check1->isChecked());
    EXPECT_EQ(v9.rows(v9.f->ListView1), QStringList({"a.en", "a.fr"}));
}

TEST(EntryLoading, OtherPagesThroughTheWindow)
{
    Editor e(1, 2);
    // The quotes, the @ and the outer brackets are syntax and are stripped, while the "(1)" inside
    // the quoted name has to survive. The UID must therefore be found after the closing quote, not
    // at the first bracket.
    e.edit("Embedded SIS File:", R"(@"app (1).sis",(0x2000ABCD))");
    EXPECT_EQ(e.f->Text6->text(), "app (1).sis");
    EXPECT_EQ(e.f->Text7->text(), "0x2000ABCD");
    EXPECT_EQ(e.f->windowTitle(), "Entry - Embedded SIS File");

    e.edit("Language Dependent Embedded SIS File:", R"({@"a.sis" @"b.sis"},(0x1000AAAA))");
    EXPECT_TRUE(e.f->Check4->isChecked());
    EXPECT_TRUE(e.f->ListView2->isEnabled());
    EXPECT_EQ(e.rows(e.f->ListView2), QStringList({"a.sis", "b.sis"}));

    e.edit("Show Language Dependent Text File:", R"({"a.txt" "b.txt"}-"",FILETEXT,TEXTABORT)");
    EXPECT_TRUE(e.f->Check5->isChecked());
    EXPECT_TRUE(e.f->Check6->isChecked());
    EXPECT_TRUE(e.f->Option8->isChecked());
    EXPECT_TRUE(e.f->Option8->isEnabled());
    EXPECT_EQ(e.rows(e.f->ListView3), QStringList({"a.txt", "b.txt"}));

    e.edit("Removed File:", R"(""-"c:\data\x.ini",FILENULL)");
    EXPECT_EQ(e.f->Text8->text(), R"(c:\data\x.ini)");

    // Only the leading semicolon marks the comment; the second one is part of the text and stays.
    e.edit("Comment:", ";one;two");
    EXPECT_EQ(e.f->Text10->toPlainText(), "one;two");

    // Each pair is split at the equals sign: 1=2 puts "1" in column 0 and "2" in column 1 of the
    // same row.
    e.edit("Properties:", "+(1=2,3=4)");
    EXPECT_EQ(e.rows(e.f->ListView6), QStringList({"1", "3"}));
    EXPECT_EQ(e.rows(e.f->ListView6, 1), QStringList({"2", "4"}));
    EXPECT_EQ(e.f->windowTitle(), "Entry - Properties");
}

TEST(EntryLoading, ASecondOptionListReplacesTheFirst)
{
    // With two languages each brace group is one option holding two labels, so the second
    // statement below has two options with the labels b1, b2 and c1, c2.
    Editor e(0, 2);
    e.edit("Option List:", R"(!({"a1","a2"}))");
    EXPECT_EQ(e.f->OptionListText.text(), R"(!({"a1","a2"}))");
    e.edit("Option List:", R"(!({"b1","b2"},{"c1","c2"}))");
    EXPECT_EQ(e.f->OptionListText.text(), R"(!({"b1","b2"},{"c1","c2"}))");
    // After loading, the first option is the current one and ListView5 shows its labels, one row
    // for each language.
    EXPECT_EQ(e.rows(e.f->ListView4), QStringList({"Option1", "Option2"}));
    EXPECT_EQ(e.rows(e.f->ListView5), QStringList({"b1", "b2"}));
    EXPECT_EQ(e.f->ListView5->headerItem()->text(0), "Label for Option1");

    // Choosing the second option shows its labels; a changed label is
    // written back into that option's group.
    e.f->ListView4->setCurrentItem(e.f->ListView4->topLevelItem(1));
    // Changing the current item from code does not raise Qt's click signal, so the click reaction
    // is called directly.
    e.f->ListView4_ItemClick();
    EXPECT_EQ(e.rows(e.f->ListView5), QStringList({"c1", "c2"}));
    // Labels stand in double quotes within the option list text, so a quote typed into one would
    // end it early. The update drops it, n"ew becoming new, and puts the cleaned label back in the
    // list as well.
    e.f->ListView5->topLevelItem(0)->setText(0, "n\"ew");
    e.f->UpdateListview5();
    EXPECT_EQ(e.f->OptionListText.text(), R"(!({"b1","b2"},{"new","c2"}))");
    EXPECT_EQ(e.rows(e.f->ListView5), QStringList({"new", "c2"}));
}

TEST(EntryLoading, MainWindowForwardersReachTheEditor)
{
    Editor e(0, 1);
    // The kind and statement are set by hand here because the test goes through the main window's
    // forwarders and not through Editor::edit. The order is the same, though: the Init calls
    // prepare the pages and SetupCommentPage loads last.
    Module1::EditedStatementKind = "Comment:";
    e.host.edited = ";from the main window";
    for (const auto *call : {&Form1::entryPages.InitCopyFilePage, &Form1::entryPages.InitEmbeddedSISPage,
                             &Form1::entryPages.InitShowTextPage, &Form1::entryPages.InitOptionListPage,
                             &Form1::entryPages.SetupCommentPage})
        (*call)();
    EXPECT_EQ(e.f->Text10->toPlainText(), "from the main window");
    EXPECT_EQ(e.f->windowTitle(), "Entry - Comment");
    EXPECT_EQ(e.comboRows(e.f->Combo3), driveRows());
    // These are only checked for being connected. The session holds a comment statement, so
    // running another page's loader on it would be meaningless.
    for (const auto &call :
         {Form1::entryPages.SetupCopyFilePage, Form1::entryPages.SetupEmbeddedSISPage,
          Form1::entryPages.SetupShowTextPage, Form1::entryPages.SetupRemoveFilePage,
          Form1::entryPages.SetupOptionListPage, Form1::entryPages.SetupCapabilitiesPage,
          Form1::entryPages.SetupConditionBlockPage})
        EXPECT_TRUE(bool(call));
}

TEST(EntryLoading, ConditionLineFillsTheTypedList)
{
    Editor e(1);
    // The "and" inside the quoted path is not an operator, and the runs of blanks must not produce
    // empty items. Column 1 holds the type of each item: 1 for the conditions, 2 for Or and Not.
    e.edit("IF:", R"(If  Exists("c:\a and b.txt")  Or  Not  Option1  )");
    EXPECT_EQ(e.f->Combo6->currentIndex(), 0);
    EXPECT_EQ(e.rows(e.f->ListView7), QStringList({R"(Exists("c:\a and b.txt"))", "Or", "Not", "Option1"}));
    EXPECT_EQ(e.rows(e.f->ListView7, 1), QStringList({"1", "2", "2", "1"}));
    // The page keeps its own list beside the widget, and both must have the same four items.
    EXPECT_EQ(e.f->conditionPage->ListView7.count(), 4);
    EXPECT_EQ(e.f->windowTitle(), "Entry - Condition Block");

    // EndIf carries no condition, so the items of the If loaded before it must be gone.
    e.edit("IF:", "EndIf  ");
    EXPECT_EQ(e.f->Combo6->currentIndex(), 3);
    EXPECT_EQ(e.f->ListView7->topLevelItemCount(), 0);
    EXPECT_TRUE(e.f->Label26->isHidden());
}

// ---------------------------------------------------------------- round trip

namespace {

// Listed kinds are skipped by the round trip. The default is false, so a kind added later is
// tested until it is listed here.
bool headerType(EntryKind k)
{
    switch (k) {
    case EntryKind::Languages:
    case EntryKind::Header:
    case EntryKind::Dependency:
    case EntryKind::ProductId:
    case EntryKind::LocalizedVendor:
    case EntryKind::UniqueVendor:
    case EntryKind::Logo:
    case EntryKind::Signature:
    case EntryKind::Other: return true;
    default: return false;
    }
}

// Used to decide whether a trailing ",FILE" may be dropped: on these kinds it is the default, on
// others its loss would be a real difference.
bool copyKind(EntryKind k)
{
    switch (k) {
    case EntryKind::CopyFile:
    case EntryKind::OpenFile:
    case EntryKind::ExecuteFile:
    case EntryKind::CopyLangFile:
    case EntryKind::OpenLangFile:
    case EntryKind::ExecuteLangFile: return true;
    default: return false;
    }
}

// The one normalisation a round trip may apply: white space outside double
// quotes goes, option words take their long capital form, and a plain
// copy's ",FILE" (the default) goes.
QString normalised(const QString &statement, EntryKind kind)
{
    // Keys are in capitals because each word is raised to capitals before the lookup, so "fr",
    // "Fr" and "FR" all become FILERUN.
    static const QHash<QString, QString> longWords = {
        {"FF", "FILE"},          {"FM", "FILEMIME"},     {"FR", "FILERUN"},     {"RI", "RUNINSTALL"},
        {"RR", "RUNREMOVE"},     {"RB", "RUNBOTH"},      {"RW", "RUNWAITEND"},  {"RS", "RUNSENDEND"},
        {"FT", "FILETEXT"},      {"TS", "TEXTSKIP"},     {"TA", "TEXTABORT"},   {"TC", "TEXTCONTINUE"},
        {"TE", "TEXTEXIT"},      {"FN", "FILENULL"},
    };
    static const QStringList words = {"FILE",      "FILEMIME",  "FILERUN",   "RUNINSTALL", "RUNREMOVE",
                                      "RUNBOTH",   "RUNWAITEND", "RUNSENDEND", "FILETEXT",  "TEXTSKIP",
                                      "TEXTABORT", "TEXTCONTINUE", "TEXTEXIT", "FILENULL"};
    QString out;
    bool quoted = false;
    QString outside;
    // Works on a stretch of text between quoted strings. In "a"-"b",FR,RI the last stretch is
    // ,FR,RI, which splits into an empty piece, FR and RI and is joined again as
    // ,FILERUN,RUNINSTALL. Whole pieces are compared, so a word that merely contains an option
    // word is left as it is.
    auto flush = [&] {
        QStringList parts = outside.split(',');
        for (QString &p : parts) {
            const QString up = p.toUpper();
            if (longWords.contains(up))
                p = longWords.value(up);
            else if (words.contains(up))
                p = up;
        }
        out += parts.join(',');
        outside.clear();
    };
    for (QChar c : statement) {
        if (c == '"') {
            // Only an opening quote needs the flush: nothing is added to outside while quoted, so
            // it is empty at a closing quote.
            if (!quoted)
                flush();
            quoted = !quoted;
            out += c;
        } else if (quoted) {
            out += c;
        } else if (!c.isSpace()) {
            outside += c;
        }
    }
    // Options usually follow the last quoted string, so without this final flush they would be
    // lost.
    flush();
    // Five is the length of ",FILE". This runs after the words are expanded, so a trailing ",FF"
    // is dropped too.
    if (copyKind(kind) && out.endsWith(",FILE"))
        out.chop(5);
    return out;
}

// An empty result means the kind has to come back unchanged. The copy language forms are
// deliberately absent and so must keep their kind even in a one-language session.
std::optional<EntryKind> singleFormOf(EntryKind k)
{
    if (k == EntryKind::LangEmbeddedSis)
        return EntryKind::EmbeddedSis;
    if (k == EntryKind::ShowLangText)
        return EntryKind::ShowText;
    return std::nullopt;
}

// The braces of a language form, outside double quotes.
QString withoutBraces(const QString &s)
{
    // Braces inside a file name are kept: {"a{1}.txt"}-"" becomes "a{1}.txt"-"". The quote state
    // is switched before the test, which is harmless since a quote is not a brace and is copied
    // either way.
    QString out;
    bool quoted = false;
    for (QChar c : s) {
        if (c == '"')
            quoted = !quoted;
        if (quoted || (c != '{' && c != '}'))
            out += c;
    }
    return out;
}

QString describeTree(const cv::compiler::EntryTree &t)
{
    // Tree entries are numbered from 1, here and in the loops below.
    QStringList lines;
    for (int i = 1; i <= t.count(); ++i)
        lines << cv::compiler::entryKindId(t.entry(i).kind) + " | " + t.entry(i).statement;
    return lines.join('\n');
}

// Loads node i as Edit Session does and presses Place Current.
void editAndPlace(Editor &e, int i)
{
    const cv::compiler::EntryRecord r = e.host.s.tree.entry(i);
    // Replace acts on the selected node, so the selection must be set before placing, or the
    // statement would land on another node.
    e.host.s.SelectedNodeIndex = i;
    e.edit(cv::compiler::EntryKindLabel(r.kind), r.statement);
    e.f->Placement(PlacementMode::Replace);
}

// Every statement node of the session through the editor, in order; counts
// the nodes checked.
void roundTrip(Editor &e, const std::string &where, int &checked)
{
    // Collects the messages the pages show, so the loop can tell a refused statement from one
    // placed quietly.
    ScriptedInteraction answers;
    for (int i = 1; i <= e.host.s.tree.count(); ++i) {
        // This is a full copy, taken before the edit, while "after" further down is a reference to
        // the live tree. Earlier nodes may already have been rewritten by their own round trip, so
        // the copy is taken anew for each node.
        const cv::compiler::EntryTree before = e.host.s.tree;
        const cv::compiler::EntryRecord r = before.entry(i);
        // Header-type lines are edited in the header editor, not here.
        if (headerType(r.kind))
            continue;
        // Condition lines are placed by the condition page's own builder,
        // whose round trip runs over them.
        if (cv::compiler::isConditionKind(r.kind))
            continue;
        SCOPED_TRACE(where + " node " + std::to_string(i) + ": " + r.statement.toStdString());
        const qsizetype messages = answers.messages.size();
        editAndPlace(e, i);
        const cv::compiler::EntryTree &after = e.host.s.tree;
        // A failed ASSERT leaves only this function, so the calling test goes on with its next
        // file or session. It stops here because the node numbers compared below would no longer
        // match.
        ASSERT_EQ(after.count(), before.count()) << describeTree(after).toStdString();
        // An empty comment is refused by its page ("Please write any
        // comment") and the session stays as it was.
        if (r.kind == EntryKind::Comment && r.statement.trimmed() == ";") {
            EXPECT_EQ(answers.messages.size(), messages + 1);
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(answers.messages.size(), messages);
        // Placing must touch node i alone, so every other node is compared exactly, without
        // normalising.
        for (int j = 1; j <= after.count(); ++j) {
            if (j == i)
                continue;
            EXPECT_EQ(after.entry(j).kind, before.entry(j).kind) << "node " << j;
            EXPECT_EQ(after.entry(j).statement, before.entry(j).statement) << "node " << j;
        }
        const cv::compiler::EntryRecord placed = after.entry(i);
        // The form is read from the quotes: in a one-language session a
        // language-form embedded SIS or show text has the single form's
        // quotes, loads as it and is placed back in it (the same file).
        const std::optional<EntryKind> single = singleFormOf(r.kind);
        // In a one-language session {@"a.sis"},(0x1) may come back as @"a.sis",(0x1), so the
        // braces are taken off the original before comparing. If the kind did not change, the
        // ordinary comparison applies and the braces must still be there.
        if (single && e.host.s.state.LanguageCount == 1 && placed.kind == *single) {
            EXPECT_EQ(normalised(placed.statement, placed.kind), withoutBraces(normalised(r.statement, r.kind)))
                << "placed: " << placed.statement.toStdString();
        } else {
            EXPECT_EQ(placed.kind, r.kind);
            EXPECT_EQ(normalised(placed.statement, placed.kind), normalised(r.statement, r.kind))
                << "placed: " << placed.statement.toStdString();
        }
        // Placing the result again gives it byte for byte. A statement that
        // came back unchanged left the session as it was: placing it again
        // would only repeat the step just checked.
        if (placed.statement != r.statement) {
            // The comparison is exact this time: whatever rewriting the first pass did, a second
            // pass must add nothing more.
            editAndPlace(e, i);
            EXPECT_EQ(e.host.s.tree.entry(i).statement, placed.statement);
        }
        ++checked;
    }
}

} // namespace

TEST(EntryRoundTrip, EveryFixtureStatement)
{
    const QDir dir(QStringLiteral(CV_FIXTURES_DIR "/pkg"));
    // Sorting by name keeps the order of the runs, and so of any failure output, the same on each
    // machine.
    const QStringList files = dir.entryList({"*.pkg"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "fixtures absent";
    int checked = 0;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The platform is taken from the file name: a "v9-" prefix selects 1, other names 0. The
        // editor starts on an empty session, and the decoded file is then loaded into it, bringing
        // its own language line.
        Editor e(name.startsWith("v9-") ? 1 : 0, 0, QString());
        e.host.load(session::decodePkgText(file.readAll()), 1);
        roundTrip(e, name.toStdString(), checked);
    }
    // Guards against a pass in which nearly all nodes were skipped and little was compared.
    EXPECT_GT(checked, 50);
}

namespace {

// Every statement form the pages compose, for a session of the platform and
// languages: both copy forms with every option, embedded SIS and show text
// in both forms with every text option, remove, comment, option list and
// capabilities; names holding "(", blanks and katakana.
QStringList composedStatements(int platform, int languages)
{
    QStringList out;
    auto add = [&](const QString &statement) {
        // An empty statement would give no node of its own and surface later as a puzzling count,
        // so it is reported where it is built.
        EXPECT_FALSE(statement.isEmpty());
        out << statement;
    };
    const QStringList names = {"/home/me/my app (v2)/app.exe", "/home/me/ﾅｿﾄ.txt", "/src/plain.dat"};
    auto rows = [&](const QString &name) {
        QVector<LanguageRow> r;
        // The number makes each language's file name distinct: "my game.sis" gives "my game.sis0",
        // "my game.sis1" and so on. Swapped or repeated rows would then show in the round trip.
        for (int i = 0; i < languages; ++i)
            r.append({name + QString::number(i), "L" + QString::number(i)});
        return r;
    };
    struct Options {
        bool open, run;
        RunOption runOption;
        bool closeWhenDone;
    };
    // One plain copy, two ways of opening and five of running. For open entries closeWhenDone
    // picks openClose over openWait; for the others it has no effect.
    const Options options[] = {
        {false, false, RunOption::None, false},        {true, false, RunOption::None, false},
        {true, false, RunOption::None, true},          {false, true, RunOption::Install, false},
        {false, true, RunOption::Remove, false},       {false, true, RunOption::Both, false},
        {false, true, RunOption::InstallClose, false}, {false, true, RunOption::InstallWait, false},
    };
    for (const QString &name : names)
        for (bool languageForm : {false, true})
            for (const Options &o : options) {
                // On platform 0 each name gives 2 x 8 = 16 copy statements, on platform 1 only 8 +
                // 1 = 9. With 6 embedded SIS, 16 show text and 5 single statements, the totals are
                // 75 and 54.
                const bool plain = !o.open && !o.run;
                // Symbian 9 keeps the language form and the options apart.
                if (platform == 1 && languageForm && !plain)
                    continue;
                CopyPageValue v;
                v.TargetPlatform = platform;
                v.LanguageCount = languages;
                v.source = name;
                v.target = "!:\\sys\\bin\\my app (v2).exe";
                v.languageDependent = languageForm;
                v.rows = rows(name);
                v.fileOption = !plain;
                v.open = o.open;
                v.mime = "text/plain";
                v.openWait = o.open && !o.closeWhenDone;
                v.openClose = o.open && o.closeWhenDone;
                v.run = o.run;
                v.runOption = o.runOption;
                add(buildCopyStatement(v).statement);
            }
    for (const QString &sis : {QString("app (1).sis"), QString("my game.sis"), QString("ﾅｿﾄ.sis")})
        for (bool languageForm : {false, true}) {
            EmbeddedSisPageValue v;
            v.LanguageCount = languages;
            v.source = sis;
            v.uid = "0x2000ABCD";
            v.languageDependent = languageForm;
            v.rows = rows(sis);
            add(buildEmbeddedSisStatement(v).statement);
        }
    for (TextChoice choice : {TextChoice::Skip, TextChoice::Abort, TextChoice::Continue, TextChoice::Exit})
        for (bool textOption : {false, true})
            for (bool languageForm : {false, true}) {
                ShowTextPageValue v;
                v.LanguageCount = languages;
                v.file = "read me (1).txt";
                v.textOption = textOption;
                v.choice = choice;
                v.languageDependent = languageForm;
                v.rows = rows("ﾘｰﾄﾞ.txt");
                add(buildShowTextStatement(v).statement);
            }
    add(buildRemoveStatement("!:\\data\\my file (1).ini").statement);
    add(buildCommentStatement("a comment; with a semicolon").build.statement);
    OptionListPage list;
    for (int i = 0; i < languages; ++i)
        list.labels.append({QString(), "L" + QString::number(i)});
    list.addOption();
    list.addOption();
    // The count passed along has to agree with the groups in the text: the page's own options
    // here, and 1 for the single group built below.
    add(composeOptionList(list.text.text(), int(list.options.size())).statement);
    // A second list in the same editor life must not come back as the first.
    add(composeOptionList(OptionListText::fromGroups({QStringList(languages, "\"Yes (1)\"").join(",")}).text(), 1)
            .statement);
    add(buildCapabilitiesStatement({{"1", "5"}, {"2", "0"}}, platform).statement);
    return out;
}

} // namespace

TEST(EntryRoundTrip, EveryComposedStatement)
{
    for (int platform : {0, 1})
        for (int languages : {1, 3}) {
            const std::string where = "platform " + std::to_string(platform) + ", " + std::to_string(languages)
                                      + " languages";
            const QStringList statements = composedStatements(platform, languages);
            // All statements share one session, so each round trip also shows that the
            // neighbouring entries of other kinds are left alone.
            Editor e(platform, languages, statements.join("\r\n") + "\r\n");
            // The extra node is the language line. A statement that was split or merged on loading
            // would be caught here, before any editing.
            ASSERT_EQ(e.host.s.tree.count(), statements.size() + 1) << describeTree(e.host.s.tree).toStdString();
            int checked = 0;
            roundTrip(e, where, checked);
            // Only the language line may be skipped, so the number checked must equal the number
            // composed.
            EXPECT_EQ(checked, statements.size()) << where;
        }
}

TEST(EntryLoading, Screenshots)
{
    // The timer's reaction is called by hand, since no time passes for it to fire, and pending
    // events are processed so that layout and painting are done before the picture is taken.
    auto shot = [&](Editor &e, const QString &name) {
        e.f->Timer1_Timer();
        QApplication::processEvents();
        cvtest::shot(e.f, name);
    };
    {
        // Each page gets its own block so that one editor is destroyed before the next is built on
        // the same static form.
        Editor e(0, 2);
        e.edit("Execute Language Dependent File:",
               R"({"c:\src\app.en" "c:\src\app.fr"}-"!:\system\apps\app\app.exe",FILERUN,RUNINSTALL,RUNWAITEND)");
        shot(e, "load-copy-language-run-older");
    }
    {
        Editor e(1, 2);
        e.edit("Show Language Dependent Text File:", R"({"read me.en" "read me.fr"}-"",FILETEXT,TEXTABORT)");
        shot(e, "load-show-text-two-languages");
    }
    {
        Editor e(1);
        e.edit("IF:", R"(If  Exists("c:\a and b.txt")  And  MemoryRAM > 4  )");
        shot(e, "load-condition-three-items");
    }
}
