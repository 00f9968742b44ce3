// The entry editor's embedded SIS, show-text, remove-file, option-list,
// comment, capabilities and manual script pages offscreen: covers and
// enabled states, tooltips, the boxes' filters as typed, the pickers, the
// "Input" dialog's hand-over, and placement of each page into a real
// session. A screenshot (build/screens) of every page.

#include "ScreenShot.h"
#include "EditorFixture.h"
#include "TestSupport.h"
#include "dialogs/ui/Form12.h"
#include "entryeditor/EntryKinds.h"
#include "platform/UserInteraction.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using cv::compiler::EntryKind;

namespace {

// What the "Input" dialog was opened with.
struct FakeDialog {
    // The hook is static on Form3 and the lambda keeps a pointer to this object, so a FakeDialog
    // has to stay where it was built and live as long as the test may open the dialog.
    FakeDialog()
    {
        // The global InputDialogMode is read at the moment of opening, so a test sees the mode the
        // editor had set before the call, not a later one. The three records are made before the
        // answer runs, so they hold the state at opening even if the answer changes the rows.
        Form3::showInputDialog = [this](const QString &caption, QString &text, const dialogs::RowInput &input) {
            captions << caption;
            modes << Module1::InputDialogMode;
            texts << text;
            if (answer)
                answer(input);
        };
    }
    // Putting the default back lets a later test reach the real dialog, and keeps the hook from
    // calling into a destroyed object.
    ~FakeDialog() { Form3::showInputDialog = &Form3::showInputDialogDefault; }
    QStringList captions;
    QList<int> modes;
    QStringList texts;
    // Plays the user's part while the dialog is open. Left empty, the dialog counts as opened and
    // closed without a change.
    std::function<void(const dialogs::RowInput &)> answer;
};

// Builds one accepted answer for ScriptedInteraction's queue. Each picker opened uses up one
// answer; with the queue empty the picker behaves as cancelled, which several tests rely on.
FileDialogAnswer chosen(const QString &path)
{
    FileDialogAnswer a;
    a.accepted = true;
    a.paths = {path};
    return a;
}

// Column 0 (the file or the label) starts empty and column 1 holds the language. Clearing deletes
// the old items, so item pointers taken before this call are no longer valid.
void fillRows(QTreeWidget *list, const QStringList &languages)
{
    list->clear();
    for (const QString &l : languages)
        new QTreeWidgetItem(list, QStringList{QString(), l});
}

// Tree entries count from 1, so the kind of entry n stands at index n - 1 of the result.
QList<EntryKind> kindsOf(const SessionHost &host)
{
    QList<EntryKind> kinds;
    for (int i = 1; i <= host.s.tree.count(); ++i)
        kinds << host.s.tree.entry(i).kind;
    return kinds;
}

// Sends a bare release without a press, straight to the widget and handled before the call
// returns. Qt itself discards mouse events for a disabled widget, so this also shows whether a
// label is really disabled.
void click(QWidget *w)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The view takes mouse events through its viewport, so the event goes there and not to the list.
// The point lies three pixels above the bottom edge; it misses the rows only while they do not
// reach that far down.
void doubleClickEmptyPart(QTreeWidget *list)
{
    QWidget *vp = list->viewport();
    const QPoint below(5, vp->height() - 3);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, below, vp->mapToGlobal(below), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(vp, &dbl);
}

} // namespace

TEST(Form3Pages, CoversEnabledStatesAndTooltips)
{
    Editor e(0, 3);
    Form3 *f = e.f;
    // Language forms: the list is covered and disabled until the box is ticked.
    const std::tuple<QCheckBox *, QTreeWidget *, QFrame *, void (Form3::*)(bool)> forms[] = {
        {f->Check4, f->ListView2, f->Picture1, &Form3::setCheck4},
        {f->Check5, f->ListView3, f->Picture3, &Form3::setCheck5},
    };
    // Both language forms must behave alike, so one loop body checks them; the setter is called
    // through a member pointer because each box has its own.
    for (const auto &[box, list, cover, set] : forms) {
        EXPECT_EQ(box->text(), "Language Dependent");
        EXPECT_FALSE(list->isEnabled());
        EXPECT_FALSE(cover->isHidden());
        // The cover has to match the list exactly, otherwise part of the disabled list would show
        // beside it.
        EXPECT_EQ(cover->geometry(), list->geometry());
        (f->*set)(true);
        EXPECT_TRUE(list->isEnabled());
        EXPECT_TRUE(cover->isHidden());
        // A click runs the same handler as the setter.
        box->click();
        // The setter left the box ticked, so this click unticks it and the starting state must
        // return.
        EXPECT_FALSE(list->isEnabled());
        EXPECT_FALSE(cover->isHidden());
    }
    // "Text Option" enables the four buttons and their "?" labels; clearing it
    // keeps the chosen button.
    const QList<QWidget *> choices = {f->Option7, f->Option8, f->Option10, f->Option9,
                                      f->Label29, f->Label30, f->Label31, f->Label32};
    for (QWidget *w : choices)
        EXPECT_FALSE(w->isEnabled());
    // Option10 is the choice a fresh page starts with, even though the group is still disabled.
    EXPECT_TRUE(f->Option10->isChecked());
    f->Check6->click();
    for (QWidget *w : choices)
        EXPECT_TRUE(w->isEnabled());
    f->Option9->click();
    f->Check6->click();
    for (QWidget *w : choices)
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(f->Option9->isChecked());
    // The value is read from the chosen button whether or not "Text Option" is ticked, so code
    // using the choice has to look at the box as well.
    EXPECT_EQ(f->showTextPageValue().choice, TextChoice::Exit);

    EXPECT_EQ(f->Command1->toolTip(), "Click here to specify SIS file");
    EXPECT_EQ(f->ListView2->toolTip(), "Double click here to specify SIS file");
    EXPECT_EQ(f->Text6->toolTip(), "Specify SIS file");
    EXPECT_EQ(f->Text7->toolTip(), "UID of SIS file");
    EXPECT_EQ(f->ListView4->toolTip(), "Doule click here to edit");
    EXPECT_EQ(f->ListView5->toolTip(), "Doule click here to edit");
    EXPECT_EQ(f->Label12->text(), "Click Add Option to add new option or double click  at label to edit text");
    EXPECT_EQ(f->Text7->text(), "0x01000000");
    EXPECT_EQ(f->Text11->text(), "0");
    EXPECT_EQ(f->Text12->text(), "0");
    EXPECT_EQ(f->Frame12->title(), "File/Content To Remove");
    EXPECT_EQ(f->Frame18->title(), "Manual Input PKG Script");
    EXPECT_EQ(f->ListView6->headerItem()->text(0), "KEY");
}

TEST(Form3Pages, QuestionLabelsOpenTheirTopics)
{
    Editor e(1);
    // Disabled labels open nothing.
    click(e.f->Label29);
    EXPECT_TRUE(e.host.helpTopics.isEmpty());
    e.f->setCheck6(true);
    for (QLabel *l : {e.f->Label29, e.f->Label30, e.f->Label31, e.f->Label32})
        click(l);
    // Topics are recorded in click order, one per label. A label wired to its neighbour's topic,
    // or a handler that runs twice, would break this list.
    EXPECT_EQ(e.host.helpTopics, (QList<int>{92, 93, 94, 95}));
}

TEST(Form3Pages, UidBoxAsTyped)
{
    Editor e(1);
    QLineEdit *t = e.f->Text7;
    // The UID box sits on page 2, the embedded SIS page, so that page is brought up and the window
    // shown before the box gets the focus.
    e.f->ChangeTab(2);
    e.f->show();
    t->setFocus();
    // A letter beyond F resets the box; typing stops at ten characters.
    t->setText("0x1234");
    // Moves the cursor to the end without selecting anything, so the next key is appended and does
    // not replace text.
    t->end(false);
    QTest::keyClicks(t, "g");
    EXPECT_EQ(t->text(), "0x01000000");
    t->end(false);
    QTest::keyClicks(t, "5");
    // The default value already has ten characters, so the "5" finds no room and is dropped.
    EXPECT_EQ(t->text(), "0x01000000");
    t->setText("0x");
    t->end(false);
    QTest::keyClicks(t, "1a2bcdef9");
    // "0x" leaves room for eight digits; nine are typed and the last, "9", is lost.
    EXPECT_EQ(t->text(), "0x1a2bcdef");
    // A paste by keyboard inserts only what fits.
    t->setText("0x12");
    t->end(false);
    QGuiApplication::clipboard()->setText("3456789abc");
    QTest::keySequence(t, QKeySequence::Paste);
    // "0x12" uses four of the ten characters, so six of the ten pasted ones fit: "345678".
    EXPECT_EQ(t->text(), "0x12345678");
    // Typing over a selection is no longer text; a lone "0" is no UID.
    t->selectAll();
    QTest::keyClicks(t, "0");
    EXPECT_EQ(t->text(), "0x01000000");
    t->setText("0X1a2b");
    // A capital X in the prefix is accepted and kept as written.
    EXPECT_EQ(t->text(), "0X1a2b");
    // Code may write more than the typing limit.
    t->setText("0x123456789");
    EXPECT_EQ(t->text(), "0x123456789");
    t->setText("0x(12)");
    // Parentheses are taken out and the rest is kept, so "0x(12)" is not treated as a bad number.
    EXPECT_EQ(t->text(), "0x12");
    // Deleting the digits leaves "0x"; clearing the box resets it at once.
    t->setText("0x");
    EXPECT_EQ(t->text(), "0x");
    t->clear();
    EXPECT_EQ(t->text(), "0x01000000");
    // Losing the focus fills an empty box (reached only when the filter is
    // held back, as while a loader writes several boxes).
    {
        // With signals blocked the filter does not see the change, so the box really stays empty.
        // The block ends with the scope, before the focus event, because the refill is to be
        // tested with signals working again.
        const QSignalBlocker block(t);
        t->clear();
    }
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(t, &out);
    EXPECT_EQ(t->text(), "0x01000000");
}

TEST(Form3Pages, SisPickerFillsThePage)
{
    const QString dir = cvtest::testDir();
    const QString nine = dir + "/GAME.SIS";
    QByteArray bytes = QByteArray::fromHex("7A1A2010000000000000000000000000");
    // The four bytes at offset 8 are the package UID in little-endian order: CD AB 00 20 reads as
    // 0x2000ABCD, the value expected in Text7 below.
    bytes.replace(8, 4, QByteArray::fromHex("CDAB0020"));
    ASSERT_TRUE(cvtest::writeFile(nine, bytes));
    const QString stub = dir + "/stub.sis";
    // The file consists of the encoded controller alone, with no file data behind it, which is
    // what makes the picker call it a stub. Its UID, 0xA0001234, must still reach the page.
    ASSERT_TRUE(cvtest::writeFile(
        stub, sisx::writer::encodeController(sisx::writer::basicPackage(0xA0001234, "App").controller)));
    const QString shortFile = dir + "/short.sis";
    // Three bytes end before offset 8, where the other package has its UID, so no package can be
    // read from this file.
    ASSERT_TRUE(cvtest::writeFile(shortFile, "abc"));

    Editor e(1, 3);
    fillRows(e.f->ListView2, {"English", "French", "German"});
    // The French row is selected while the language box is unticked. The title must still say
    // "default language", although the chosen path also lands in this row.
    e.f->ListView2->setCurrentItem(e.f->ListView2->topLevelItem(1));
    ScriptedInteraction ui;
    ui.fileAnswers.push_back(chosen(nine));
    e.f->Command1_Click();
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_EQ(ui.fileDialogs.first().title, "Choose SIS file for default language");
    EXPECT_EQ(ui.fileDialogs.first().filter, "SIS Files(.sis,.sisx) (*.sis *.SIS *.sisx *.SISX)");
    EXPECT_EQ(e.f->Text6->text(), nine);
    EXPECT_EQ(e.f->Text7->text(), "0x2000ABCD");
    // The plain form's file lands in the selected row too.
    EXPECT_EQ(e.f->ListView2->topLevelItem(1)->text(0), nine);
    EXPECT_TRUE(ui.messages.isEmpty());

    // A stub: the message first, then the page is filled.
    ui.fileAnswers.push_back(chosen(stub));
    e.f->Command1_Click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().text, "This is a stub sis file which contains no file inside");
    EXPECT_EQ(ui.messages.first().icon, MsgIcon::Information);
    EXPECT_EQ(e.f->Text7->text(), "0xA0001234");

    // No package, a refused platform and a cancel change nothing.
    const EmbeddedSisPageValue before = e.f->embeddedSisPageValue();
    ui.fileAnswers.push_back(chosen(shortFile));
    e.f->Command1_Click();
    EXPECT_EQ(ui.messages.last().text, "This is not the valid SIS file!");
    EXPECT_EQ(ui.messages.last().icon, MsgIcon::Exclamation);
    EXPECT_EQ(ui.messages.last().title, "Corvane");
    // The session's platform is switched while the window is open. The picker must read it afresh
    // on the next click, both for the filter and for refusing the file it accepted earlier.
    e.host.s.TargetPlatform = 0;
    ui.fileAnswers.push_back(chosen(nine));
    e.f->Command1_Click();
    EXPECT_EQ(ui.fileDialogs.last().filter, "SIS Files(.sis) (*.sis *.SIS)");
    EXPECT_EQ(ui.messages.last().text, "You can not embedded Symbian 9.x SIS file in to Pre-Symbian 9.x SIS file");
    e.f->Command1_Click(); // cancelled
    const EmbeddedSisPageValue after = e.f->embeddedSisPageValue();
    EXPECT_EQ(after.source, before.source);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.rows, before.rows);
    // The stub, the unreadable file and the refused platform gave one message each; the cancel
    // gave none.
    EXPECT_EQ(ui.messages.size(), 3);

    // A row clicked shows its file; a double click opens the picker.
    e.f->ListView2->setCurrentItem(e.f->ListView2->topLevelItem(0));
    e.f->ListView2_Click();
    // The English row has no file, so showing it empties the box instead of leaving the previous
    // path there.
    EXPECT_EQ(e.f->Text6->text(), "");
    e.f->ListView2_DblClick();
    // Five clicks on Command1 and this double click; the last picker finds no queued answer and is
    // cancelled.
    EXPECT_EQ(ui.fileDialogs.size(), 6);
}

TEST(Form3Pages, TextPickerAndTheTextBox)
{
    Editor e(0, 2);
    fillRows(e.f->ListView3, {"English", "French"});
    // With the language form on, the picker works for the selected row: its title names French,
    // and the path goes into both the box and that row.
    e.f->setCheck5(true);
    e.f->ListView3->setCurrentItem(e.f->ListView3->topLevelItem(1));
    ScriptedInteraction ui;
    ui.fileAnswers.push_back(chosen("/docs/b.txt"));
    e.f->Command2_Click();
    EXPECT_EQ(ui.fileDialogs.first().title, "Choose Text file for French language");
    EXPECT_EQ(ui.fileDialogs.first().filter, "All Files (*)");
    EXPECT_EQ(e.f->Text5->text(), "/docs/b.txt");
    EXPECT_EQ(e.f->ListView3->topLevelItem(1)->text(0), "/docs/b.txt");
    // Typing into the box changes no row.
    e.f->Text5->setText("typed.txt");
    EXPECT_EQ(e.f->ListView3->topLevelItem(1)->text(0), "/docs/b.txt");
    e.f->ListView3->setCurrentItem(e.f->ListView3->topLevelItem(0));
    e.f->ListView3_Click();
    EXPECT_EQ(e.f->Text5->text(), "");
    // A cancel changes nothing.
    e.f->ListView3_DblClick();
    EXPECT_EQ(ui.fileDialogs.size(), 2);
    EXPECT_EQ(e.f->Text5->text(), "");
}

TEST(Form3Pages, NumberBoxesAndTheKeyValueRows)
{
    Editor e(0);
    struct Case { const char *typed; const char *kept; };
    // The boxes take whole numbers of 32 bits with a sign. "12a" and "1.5" are no such numbers and
    // become "0"; "(3)" loses its parentheses; "-5" stays. 2147483648 is one more than the largest
    // value, 2147483647, and becomes "0", as does an empty box.
    for (const Case &c : {Case{"12a", "0"}, Case{"(3)", "3"}, Case{"1.5", "0"}, Case{"-5", "-5"},
                          Case{"2147483648", "0"}, Case{"", "0"}}) {
        e.f->Text11->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(e.f->Text11->text(), QString::fromUtf8(c.kept)) << c.typed;
        e.f->Text12->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(e.f->Text12->text(), QString::fromUtf8(c.kept)) << c.typed;
    }
    e.f->Text11->setText("1");
    e.f->Text12->setText("5");
    e.f->Command5->click();
    e.f->Command5->click(); // the same pair twice is allowed
    e.f->Text11->setText("2");
    e.f->Text12->setText("0");
    e.f->Command5->click();
    // The rows keep the order in which they were added, and equal pairs are not merged.
    EXPECT_EQ(e.f->keyValueRows(), (QVector<KeyValueRow>{{"1", "5"}, {"1", "5"}, {"2", "0"}}));
    // Delete with rows but none selected removes nothing; with one selected, that one.
    e.f->ListView6->setCurrentItem(nullptr);
    e.f->Command6->click();
    EXPECT_EQ(e.f->ListView6->topLevelItemCount(), 3);
    e.f->ListView6->setCurrentItem(e.f->ListView6->topLevelItem(0));
    e.f->Command6->click();
    EXPECT_EQ(e.f->keyValueRows(), (QVector<KeyValueRow>{{"1", "5"}, {"2", "0"}}));
    e.f->setKeyValueRows({});
    e.f->Command6->click(); // an empty list: nothing
    EXPECT_EQ(e.f->ListView6->topLevelItemCount(), 0);
}

TEST(Form3Pages, KeyValueDialogHandOver)
{
    for (int platform : {0, 1}) {
        Editor e(platform);
        // The dialog is handed a function that tells whether the key and value page is showing, so
        // the page has to be up before the double click.
        e.f->ChangeTab(CapabilitiesKind);
        FakeDialog dialog;
        ScriptedInteraction ui;
        // An empty list: a plain message, no dialog.
        doubleClickEmptyPart(e.f->ListView6);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages.first().text, "Please add new key and value");
        EXPECT_EQ(ui.messages.first().icon, MsgIcon::None);
        EXPECT_EQ(ui.messages.first().title, "Corvane");
        EXPECT_TRUE(dialog.captions.isEmpty());

        e.f->setKeyValueRows({{"1", "5"}, {"2", "0"}});
        e.f->ListView6->setCurrentItem(e.f->ListView6->topLevelItem(1));
        bool keyValueShown = false;
        // Runs inside the double click below, so its effects are there when that call returns. An
        // ASSERT that fails in here leaves just this lambda, not the whole test.
        dialog.answer = [&](const dialogs::RowInput &in) {
            ASSERT_NE(in.list, nullptr);
            // Rows count from 1 in the hand-over but from 0 in the tree widget, so topLevelItem(1)
            // is row 2. Columns count from 0 in both: cell(2, 0) is the key and cell(2, 1) the
            // value.
            EXPECT_EQ(in.list->selected, 2);
            EXPECT_EQ(in.list->cell(2, 0), "2");
            keyValueShown = in.keyValuePageShown && in.keyValuePageShown();
            in.list->setCell(2, 1, "9");
        };
        e.f->ListView6_DblClick();
        // Mode 5 is the key and value input, mode 4 the option label input.
        EXPECT_EQ(dialog.modes, QList<int>{5});
        EXPECT_EQ(dialog.captions.first(),
                  platform ? "Input Properties Key and Value" : "Input Capabilities Key and Value");
        EXPECT_TRUE(keyValueShown);
        EXPECT_EQ(e.f->keyValueRows(), (QVector<KeyValueRow>{{"1", "5"}, {"2", "9"}}));
    }
}

TEST(Form3Pages, OptionListButtonsAndTheLabelDialog)
{
    Editor e(0, 2);
    int refresh4 = 0, refresh5 = 0;
    // The refreshers are replaced by counters, so the label rows and OptionListText change here
    // just through the window's own code. Both lambdas refer to this test's locals and may run
    // only while it does.
    Form3::pages.UpdateListview4 = [&] { ++refresh4; };
    Form3::pages.UpdateListview5 = [&] { ++refresh5; };
    fillRows(e.f->ListView5, {"English", "French"});
    FakeDialog dialog;
    // A double click on the empty list adds "Option1", then opens the dialog.
    e.f->ListView5->setCurrentItem(e.f->ListView5->topLevelItem(0));
    dialog.answer = [&](const dialogs::RowInput &in) {
        ASSERT_NE(in.list, nullptr);
        ASSERT_NE(in.options, nullptr);
        EXPECT_EQ(in.options->count(), 1);
        EXPECT_EQ(in.list->header, "Label for Option1");
        in.list->setCell(in.list->selected, 0, "Yes");
        in.updateListview5();
        in.updateListview4();
    };
    doubleClickEmptyPart(e.f->ListView4);
    ASSERT_EQ(dialog.captions.size(), 1);
    EXPECT_EQ(dialog.modes, QList<int>{4});
    // Add Option selected the last label row.
    EXPECT_EQ(dialog.captions.first(), "Input Label for Option1 for French language");
    EXPECT_EQ(dialog.texts.first(), "");
    EXPECT_EQ(e.f->ListView4->topLevelItem(0)->text(0), "Option1");
    // One brace group per option and one quoted string per language: one option in two languages
    // gives two empty strings. "Yes" is missing because the counting refreshers do not write
    // labels back into the statement.
    EXPECT_EQ(e.f->OptionListText, "!({\"\",\"\"})");
    EXPECT_EQ(e.f->ListView5->topLevelItem(1)->text(0), "Yes");
    EXPECT_EQ(refresh5, 1);
    EXPECT_EQ(refresh4, 1);

    // Add twice more, delete the last (the second stays selected or not).
    e.f->Command3->click();
    EXPECT_EQ(e.f->ListView5->topLevelItem(1)->text(0), ""); // a new option starts empty
    e.f->Command3->click();
    EXPECT_EQ(e.f->ListView5->headerItem()->text(0), "Label for Option3");
    EXPECT_EQ(e.f->OptionListText, "!({\"\",\"\"},{\"\",\"\"},{\"\",\"\"})");
    // The second of three options is selected to show that Delete goes by position: it takes off
    // the last one, "Option3", and the selection stays where it was.
    e.f->ListView4->setCurrentItem(e.f->ListView4->topLevelItem(1));
    e.f->Command20->click();
    EXPECT_EQ(e.f->ListView4->topLevelItemCount(), 2);
    EXPECT_EQ(e.f->ListView4->topLevelItem(1)->text(0), "Option2");
    EXPECT_EQ(e.f->ListView4->currentItem(), e.f->ListView4->topLevelItem(1));
    EXPECT_EQ(e.f->OptionListText, "!({\"\",\"\"},{\"\",\"\"})");
    EXPECT_EQ(refresh4, 2); // Delete refreshes the labels
    e.f->ListView4_ItemClick();
    EXPECT_EQ(refresh4, 3);
    // Clear keeps the language rows, emptied.
    e.f->ListView5->topLevelItem(0)->setText(0, "x");
    e.f->Command19->click();
    EXPECT_EQ(e.f->OptionListText, "");
    EXPECT_EQ(e.f->ListView4->topLevelItemCount(), 0);
    ASSERT_EQ(e.f->ListView5->topLevelItemCount(), 2);
    EXPECT_EQ(e.f->ListView5->topLevelItem(0)->text(0), "");
    EXPECT_EQ(e.f->ListView5->topLevelItem(0)->text(1), "English");
}

TEST(Form3Pages, TheRealInputDialogWritesTheRowsBack)
{
    Editor e(1, 2);
    e.f->ChangeTab(CapabilitiesKind);
    e.f->setKeyValueRows({{"1", "5"}, {"2", "0"}});
    e.f->ListView6->setCurrentItem(e.f->ListView6->topLevelItem(0));
    QString caption;
    // Called while the real dialog is open inside ListView6_DblClick. It plays the user, and the
    // checks after that call see the finished result.
    Form12::onShown = [&](Form12 &d) {
        caption = d.windowTitle();
        EXPECT_EQ(d.Text2->text(), "1");
        d.Text3->setText("7");
        d.Command4_Click();
        d.Command2_Click();
    };
    e.f->ListView6_DblClick();
    EXPECT_EQ(caption, "Input Properties Key and Value");
    EXPECT_EQ(e.f->keyValueRows(), (QVector<KeyValueRow>{{"1", "7"}, {"2", "0"}}));

    // Mode 4: the label typed goes into the selected label row, and the
    // statement's refresher runs.
    e.f->ChangeTab(OptionListKind);
    fillRows(e.f->ListView5, {"English", "French"});
    int refresh5 = 0;
    Form3::pages.UpdateListview5 = [&] { ++refresh5; };
    Form12::onShown = [&](Form12 &d) {
        caption = d.windowTitle();
        d.Text1->setText("Oui");
        d.Command4_Click();
        d.Command2_Click();
    };
    e.f->ListView5_DblClick();
    // The hook is static and its lambda refers to locals of this test, so it must not outlast
    // them.
    Form12::onShown = nullptr;
    // No row was selected beforehand; the label goes to the last row, French.
    EXPECT_EQ(caption, "Input Label for Option1 for French language");
    EXPECT_EQ(e.f->ListView5->topLevelItem(1)->text(0), "Oui");
    EXPECT_EQ(refresh5, 1);
}

TEST(Form3Pages, ActivationTakesTheEditedOptionList)
{
    Editor e(0, 1);
    int refresh4 = 0;
    Form3::pages.UpdateListview4 = [&] { ++refresh4; };
    fillRows(e.f->ListView5, {"English"});
    new QTreeWidgetItem(e.f->ListView4, QStringList{"Option1"});
    new QTreeWidgetItem(e.f->ListView4, QStringList{"Option2"});
    // This global tells activation which kind of statement is being edited. It must be set before
    // Form_Activate, since the text is taken over during that call.
    Module1::EditedStatementKind = "option list:";
    e.host.edited = "!({\"a\"},{\"b\"})";
    e.f->Form_Activate();
    EXPECT_EQ(e.f->OptionListText, "!({\"a\"},{\"b\"})");
    EXPECT_EQ(e.f->ListView4->currentItem(), e.f->ListView4->topLevelItem(0));
    EXPECT_EQ(e.f->ListView5->currentItem(), e.f->ListView5->topLevelItem(0));
    EXPECT_EQ(refresh4, 1);
    // The user's list survives a re-activation.
    e.host.edited = "!({\"other\"})";
    e.f->Form_Activate();
    EXPECT_EQ(e.f->OptionListText, "!({\"a\"},{\"b\"})");
    EXPECT_EQ(refresh4, 1);
    // Module1's state outlives the window, so it is cleared to keep later tests from activating as
    // if an option list were being edited.
    Module1::EditedStatementKind.clear();
}

TEST(Form3Pages, PlacementOfEachPage)
{
    ScriptedInteraction ui;
    Editor e(1, 2);
    // A hidden editor places nothing, so the window has to be shown first.
    e.f->show();
    // A successful placement renders the script once more, so a growing count means success and an
    // unchanged one a refusal.
    auto placeNew = [&](int kind) {
        e.f->ChangeTab(kind);
        const int before = e.host.rendered.size();
        e.f->Command12->click();
        return e.host.rendered.size() > before;
    };
    // Command12 appends, so the new nodes are the last n of the tree.
    auto lastKinds = [&](int n) { return kindsOf(e.host).mid(e.host.s.tree.count() - n); };

    e.f->setEmbeddedSisPage({2, "/pkgs/game (1).sis", "0x2000ABCD", false, {{"", "English"}, {"", "French"}}});
    ASSERT_TRUE(placeNew(EmbeddedSisKind));
    EXPECT_EQ(lastKinds(1), QList<EntryKind>{EntryKind::EmbeddedSis});
    EXPECT_EQ(e.host.edited, "@\"/pkgs/game (1).sis\",(0x2000ABCD)  ");

    // The third value is "Text Option" and the fifth the language form. With the latter on, the
    // files come from the rows, so the empty single source does no harm.
    e.f->setShowTextPage({2, "", true, TextChoice::Abort, true, {{"a.txt", "English"}, {"b.txt", "French"}}});
    EXPECT_TRUE(e.f->Option8->isEnabled()); // the setter ran the box's handler
    ASSERT_TRUE(placeNew(ShowTextKind));
    EXPECT_EQ(e.host.edited, "{\"a.txt\" \"b.txt\"}-\"\",FILETEXT,TEXTABORT  ");
    EXPECT_EQ(lastKinds(1), QList<EntryKind>{EntryKind::ShowLangText});

    e.f->Text8->setText("!:\\private\\2000abcd\\x.ini");
    ASSERT_TRUE(placeNew(RemoveFileKind));
    EXPECT_EQ(lastKinds(1), QList<EntryKind>{EntryKind::RemovedFile});

    // A two-line comment: two comment nodes, and the box shows the semicolon.
    e.f->Text10->setPlainText("first\nsecond");
    ASSERT_TRUE(placeNew(CommentKind));
    EXPECT_EQ(e.f->Text10->toPlainText(), "first\n;second");
    EXPECT_EQ(lastKinds(2), (QList<EntryKind>{EntryKind::Comment, EntryKind::Comment}));

    // Two statements typed by hand: two nodes.
    e.f->Text13->setPlainText("\"/a.txt\"-\"!:\\a.txt\"\n\"/b.txt\"-\"!:\\b.txt\"");
    ASSERT_TRUE(placeNew(ManualScriptKind));
    EXPECT_EQ(lastKinds(2), (QList<EntryKind>{EntryKind::CopyFile, EntryKind::CopyFile}));

    e.f->setKeyValueRows({{"1", "5"}, {"2", "0"}});
    ASSERT_TRUE(placeNew(CapabilitiesKind));
    EXPECT_EQ(lastKinds(1), QList<EntryKind>{EntryKind::Properties});
    EXPECT_EQ(e.host.s.tree.entry(e.host.s.tree.count()).statement, "+(1=5,2=0)");

    OptionListPage options;
    options.options = {"Option1", "Option2"};
    options.labels = {{"", "English"}, {"", "French"}};
    options.text = OptionListText("!({\"Yes\",\"Oui\"},{\"No\",\"Non\"})");
    e.f->setOptionListPage(options);
    ASSERT_TRUE(placeNew(OptionListKind));
    EXPECT_EQ(lastKinds(1), QList<EntryKind>{EntryKind::OptionList});
    // The statement comes from the option text; the label rows given above are empty and do not
    // blank it.
    EXPECT_EQ(e.host.edited, "!({\"Yes\",\"Oui\"},{\"No\",\"Non\"})");
    EXPECT_TRUE(ui.messages.isEmpty());

    // Refusals change nothing: no script, no undo step, the flag as it was.
    e.host.s.IsSessionSaved = true;
    const int undo = e.host.undoFiles();
    const int rendered = e.host.rendered.size();
    struct Refusal { int kind; std::function<void()> set; const char *message; };
    // The pages still hold the values placed above, so each step spoils one thing and meets one
    // refusal. For show-text, a.txt remains and the French file alone is emptied, hence French in
    // the message.
    const Refusal refusals[] = {
        {CommentKind, [&] { e.f->Text10->clear(); }, "Please write any comment"},
        {ManualScriptKind, [&] { e.f->Text13->setPlainText("  \n  "); }, "Please enter the pkg script"},
        {OptionListKind, [&] { e.f->Command19->click(); }, "Please add some option"},
        {CapabilitiesKind, [&] { e.f->setKeyValueRows({}); }, "Please specify the properties value"},
        {RemoveFileKind, [&] { e.f->Text8->setText("x.ini"); }, "Please specify file or folder to remove"},
        {EmbeddedSisKind, [&] { e.f->Text6->clear(); }, "Please specify SIS file for default language"},
        {ShowTextKind, [&] { e.f->ListView3->topLevelItem(1)->setText(0, ""); },
         "Please specify text file for French language"},
        // A name the PKG text cannot hold.
        {RemoveFileKind, [&] { e.f->Text8->setText("!:\\a\"b.ini"); },
         "This entry cannot be placed, PKG text cannot hold it as written:\r\n\"\"-\"!:\\a\"b.ini\",FILENULL    "},
        // Typed text the session cannot hold whole: the line is named, and
        // the rest of the text is not placed without it.
        {ManualScriptKind, [&] { e.f->Text13->setPlainText("; kept\n!({\"one text\"})"); },
         "This entry cannot be placed, PKG text cannot hold it as written:\r\n!({\"one text\"})"},
        {ManualScriptKind, [&] { e.f->Text13->setPlainText("\"d.txt\"-\"!:\\data\\*.txt\""); },
         "Please use in the target file only names the phone takes: no * ? : < > | / or tab in a name, and no name "
         "ending in a dot or a blank\r\n\"d.txt\"-\"!:\\data\\*.txt\""},
    };
    for (const Refusal &r : refusals) {
        r.set();
        EXPECT_FALSE(placeNew(r.kind)) << r.message;
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages.last().text, QString::fromUtf8(r.message));
        EXPECT_EQ(ui.messages.last().icon, MsgIcon::Exclamation);
    }
    // Checked once after the whole table, so these cover all the refusals together.
    EXPECT_EQ(e.host.rendered.size(), rendered);
    EXPECT_EQ(e.host.undoFiles(), undo);
    EXPECT_TRUE(e.host.s.IsSessionSaved);
}

TEST(Form3Pages, LanguageFormsWithoutSessionLanguages)
{
    ScriptedInteraction ui;
    Editor e(0, 0);
    e.f->show();
    // Both pages get a usable file but the language form without rows, so the missing session
    // language is the reason left for refusing.
    e.f->setEmbeddedSisPage({0, "/a.sis", "0x01000000", true, {}});
    e.f->ChangeTab(EmbeddedSisKind);
    e.f->Command12->click();
    e.f->setShowTextPage({0, "a.txt", false, TextChoice::Continue, true, {}});
    e.f->ChangeTab(ShowTextKind);
    e.f->Command12->click();
    ASSERT_EQ(ui.messages.size(), 2);
    for (const MessageRequest &m : ui.messages)
        EXPECT_EQ(m.text, "Please add a language to the session first");
    EXPECT_TRUE(e.host.rendered.isEmpty());
}

TEST(Form3Pages, Screenshots)
{
    const QStringList languages = {"English", "French", "German"};
    for (int platform : {0, 1}) {
        Editor e(platform, 3);
        e.f->show();
        e.f->setEmbeddedSisPage({3, "/home/me/packages/game.sis", "0x2000ABCD", true,
                                 {{"/home/me/packages/game_en.sis", "English"},
                                  {"/home/me/packages/game_fr.sis", "French"},
                                  {"", "German"}}});
        e.f->setShowTextPage({3, "/home/me/docs/readme.txt", true, TextChoice::Skip, false,
                              {{"", "English"}, {"", "French"}, {"", "German"}}});
        e.f->Text8->setText("!:\\private\\2000abcd\\settings.ini");
        fillRows(e.f->ListView5, languages);
        // The language rows are filled first, because a new option gets one label for each row
        // present.
        e.f->Command3_Click();
        e.f->Command3_Click();
        e.f->Text10->setPlainText("Package of the demo game\n;built for both editions");
        e.f->setKeyValueRows({{"1", "5"}, {"2", "0"}});
        e.f->Text13->setPlainText("\"/home/me/a.txt\"-\"!:\\a.txt\"\n; a hand-written line");
        for (int kind : {EmbeddedSisKind, ShowTextKind, RemoveFileKind, OptionListKind, CommentKind,
                         CapabilitiesKind, ManualScriptKind}) {
            e.f->ChangeTab(kind);
            // Activation is called by hand, so the shot does not depend on the offscreen platform
            // activating the window. The pending layout and paint events are then handled before
            // the picture is taken.
            e.f->Form_Activate();
            QApplication::processEvents();
            // Kind and platform both go into the name, as in "page2-0"; without the platform the
            // second round would overwrite the first.
            cvtest::shot(e.f, QStringLiteral("page%1-%2").arg(kind).arg(platform));
        }
    }
}
