// The entry editor window offscreen: kinds, help, close and re-creation,
// activation, the copy page's cascades and picker, the upkeep, placement
// through the window, and the preferences' two hooks on the real window.
// Screenshots (build/screens) of the copy page and page 6.

#include "ScreenShot.h"
#include "EditorFixture.h"
#include "SessionHost.h"
#include "entryeditor/EntryKinds.h"
#include "entryeditor/TargetTemplates.h"
#include "entryeditor/conditions/ConditionRows.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/MainWindowHost.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace entryeditor;

namespace {

QString existingFile(const QTemporaryDir &dir, const QString &name)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    return file.fileName();
}

} // namespace

TEST(Form3, ChangeTabForEveryKindOnBothPlatforms)
{
    for (int platform : {0, 1}) {
        Editor e(platform);
        QTreeWidgetItem *root = e.f->TreeView1->topLevelItem(0);
        ASSERT_EQ(root->childCount(), KindCount);
        EXPECT_EQ(root->data(0, Qt::UserRole).toString(), "entry");
        EXPECT_EQ(root->child(0)->data(0, Qt::UserRole).toString(), "copy file");
        EXPECT_EQ(root->child(7)->text(0), platform ? "Properties" : "Capabilities");
        for (int n = 1; n <= KindCount; ++n) {
            int variable = n;
            e.f->ChangeTab(variable);
            EXPECT_EQ(variable, n); // taken by value
            EXPECT_EQ(e.f->windowTitle(), kindCaption(n, platform));
            EXPECT_EQ(e.f->visiblePage(), n - 1);
            int shown = 0;
            for (QFrame *p : e.f->Picture4)
                shown += p->isHidden() ? 0 : 1;
            EXPECT_EQ(shown, 1);
            for (int k = 0; k < KindCount; ++k) {
                QTreeWidgetItem *node = root->child(k);
                if (k == n - 1) {
                    EXPECT_EQ(backOf(node), 16777215);
                    EXPECT_EQ(foreOf(node), 255);
                } else {
                    EXPECT_EQ(foreOf(node), 33023);
                    EXPECT_EQ(backOf(node), e.f->windowColour());
                }
            }
            EXPECT_EQ(foreOf(root), 33023);
        }
        // Out of range: the caption stays, no page shows.
        e.f->ChangeTab(0);
        EXPECT_EQ(e.f->windowTitle(), kindCaption(KindCount, platform));
        EXPECT_EQ(e.f->visiblePage(), -1);
        // A click on the root changes nothing; on a node selects its kind.
        e.f->ChangeTab(5);
        e.f->TreeView1_NodeClick(root);
        EXPECT_EQ(e.f->visiblePage(), 4);
        e.f->TreeView1_NodeClick(root->child(1));
        EXPECT_EQ(e.f->windowTitle(), "Entry - Embedded SIS File");
    }
}

TEST(Form3, ColoursTranslateAndPaintTheTree)
{
    EXPECT_EQ(Form3::TranslateColor(6903118), 6903118);
    EXPECT_EQ(Form3::TranslateColor(-5), -1);
    EXPECT_EQ(Form3::TranslateColor(0x80000063), -1);
    EXPECT_EQ(Form3::TranslateColor(0x12000000), -1);
    const QColor base = QApplication::palette().color(QPalette::Base);
    EXPECT_EQ(Form3::TranslateColor(0x80000005), base.red() | (base.green() << 8) | (base.blue() << 16));
    Editor e(0);
    Form3::ChangeBackgroundColor(e.f->TreeView1, 255);
    EXPECT_EQ(e.f->TreeView1->palette().color(QPalette::Base), QColor(255, 0, 0));
    Form3::ChangeBackgroundColor(e.f->TreeView1, 0x7F000000);
    EXPECT_EQ(e.f->TreeView1->palette().color(QPalette::Base), base);
}

TEST(Form3, HelpOpensTheTopicOfTheCaption)
{
    Editor e(1);
    for (int n = 1; n <= KindCount; ++n) {
        e.f->ChangeTab(n);
        e.f->Command9_Click();
    }
    e.f->setWindowTitle("entry - capabilities");
    e.f->Command9_Click();
    e.f->setWindowTitle("Something else");
    e.f->Command9_Click();
    EXPECT_EQ(e.host.helpTopics, (QList<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 18}));
}

TEST(Form3, CloseEmptiesTheStatementAndReCreationTakesTheNewPlatform)
{
    Editor e(0);
    EXPECT_EQ(e.f->Combo2->itemText(47), "appcap");
    EXPECT_EQ(e.f->Combo2->count(), 50);
    EXPECT_EQ(e.f->Combo2->currentText(), "Select");
    EXPECT_TRUE(e.f->Timer1->isActive());
    EXPECT_TRUE(e.f->Option15->isChecked());
    EXPECT_TRUE(e.f->Frame6->isHidden());
    e.host.edited = "something";
    e.f->OptionListText = "!({\"a\"})";
    e.f->Command13_Click();
    EXPECT_EQ(Form3::loaded(), nullptr);
    EXPECT_EQ(e.host.edited, "");
    EXPECT_EQ(e.host.textViewerCloses, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    e.host.s.TargetPlatform = 1;
    Form3 &again = Form3::instance();
    EXPECT_EQ(again.Combo2->itemText(47), "AppProp");
    EXPECT_EQ(again.Combo2->itemText(48), "Package");
    EXPECT_EQ(again.OptionListText, "");
    EXPECT_EQ(again.TreeView1->topLevelItem(0)->child(7)->text(0), "Properties");
    e.f = &again;
}

TEST(Form3, ActivationSteps)
{
    for (int platform : {0, 1}) {
        // A new copy entry keeps the platform's default row and its folder.
        Editor e(platform);
        e.initCopyPage();
        e.f->ChangeTab(1);
        e.f->Form_Activate();
        EXPECT_EQ(e.f->Combo1->currentIndex(), platform ? 1 : 16);
        EXPECT_EQ(e.f->Text2->text(), platform ? "!:\\private\\2000abcd\\Unnamed\\" : "!:\\");
        QTreeWidgetItem *node = e.f->TreeView1->topLevelItem(0)->child(0);
        EXPECT_EQ(backOf(node), 6903118);
        EXPECT_EQ(foreOf(node), 16777215);
    }
    {
        Editor e(1);
        e.initCopyPage();
        e.f->ChangeTab(1);
        Module1::EditedTargetPath = "!:\\private\\2000abcd\\temp\\log.txt";
        e.f->Form_Activate();
        EXPECT_EQ(e.f->Combo1->currentIndex(), 6);
        EXPECT_EQ(e.f->Text2->text(), Module1::EditedTargetPath);
        // The user's typing stays on the next activation; a new target
        // from the session commands is shown.
        e.f->Text2->setText("!:\\sys\\bin\\other.exe");
        e.f->Form_Activate();
        EXPECT_EQ(e.f->Text2->text(), "!:\\sys\\bin\\other.exe");
        Module1::EditedTargetPath = "!:\\resource\\help\\a.hlp";
        e.f->Form_Activate();
        EXPECT_EQ(e.f->Text2->text(), Module1::EditedTargetPath);
        EXPECT_EQ(e.f->Combo1->currentIndex(), 5);
        // Both boxes ticked on Symbian 9: "File Option" goes.
        e.f->Check1->setChecked(true);
        e.f->Check3->setChecked(true);
        e.f->Form_Activate();
        EXPECT_TRUE(e.f->Check1->isChecked());
        EXPECT_FALSE(e.f->Check3->isChecked());
        // Rows fitted: "FPHardware" appended once.
        EXPECT_EQ(e.f->Combo2->count(), 51);
        EXPECT_EQ(e.f->Combo2->itemText(50), "FPHardware");
        e.f->Form_Activate();
        EXPECT_EQ(e.f->Combo2->count(), 51);
        // No condition word: the inputs disabled.
        EXPECT_FALSE(e.f->Combo2->isEnabled());
        // A typed word becomes its row; the timer then lifts the covers.
        e.f->Combo6->setEditText("  elseif ");
        e.f->Form_Activate();
        EXPECT_EQ(e.f->Combo6->currentIndex(), 1);
        e.f->Timer1_Timer();
        EXPECT_TRUE(e.f->Combo2->isEnabled());
        // A capabilities caption becomes "Properties".
        e.f->setWindowTitle("Entry - Capabilities");
        e.f->Form_Activate();
        EXPECT_EQ(e.f->windowTitle(), "Entry - Properties");
        // The expression list's "type" column holds data only.
        e.f->ListView7->setColumnWidth(1, 80);
        e.f->Form_Activate();
        EXPECT_EQ(e.f->ListView7->columnWidth(1), 0);
        // The option list's statement is taken once.
        Module1::EditedStatementKind = "option list:";
        e.host.edited = "!({\"a\"})";
        e.f->Form_Activate();
        EXPECT_EQ(e.f->OptionListText, "!({\"a\"})");
        e.host.edited = "!({\"b\"})";
        e.f->Form_Activate();
        EXPECT_EQ(e.f->OptionListText, "!({\"a\"})");
        // Switched to the older platform: rebuilt without "FPHardware".
        e.host.s.TargetPlatform = 0;
        e.f->Combo2->setCurrentIndex(3);
        e.f->Form_Activate();
        EXPECT_EQ(e.f->Combo2->count(), 50);
        EXPECT_EQ(e.f->Combo2->itemText(47), "appcap");
        EXPECT_EQ(e.f->Combo2->currentIndex(), -1);
        EXPECT_EQ(e.f->Combo2->currentText(), "Select");
        // A "Properties" caption stays on the older platform.
        EXPECT_EQ(e.f->windowTitle(), "Entry - Properties");
    }
    {
        // Older platform: a target outside the table leaves the loader's row.
        Editor e(0);
        e.initCopyPage();
        Module1::EditedTargetPath = "!:\\data\\file.dat";
        e.f->Form_Activate();
        EXPECT_EQ(e.f->Combo1->currentIndex(), 16);
        EXPECT_EQ(e.f->Text2->text(), "!:\\data\\file.dat");
        Module1::EditedTargetPath = "C:\\System\\Apps\\Game\\game.app";
        e.f->Form_Activate();
        EXPECT_EQ(e.f->Combo1->currentIndex(), 0);
    }
}

TEST(Form3, CopyPageCascadesAndPicker)
{
    QTemporaryDir dir;
    const QString app = existingFile(dir, "app.exe");
    {
        Editor e(1);
        e.initCopyPage();
        EXPECT_EQ(e.f->Text2->text(), "!:\\private\\2000abcd\\Unnamed\\");
        e.f->selectCombo1(0);
        EXPECT_EQ(e.f->Text2->text(), "!:\\sys\\bin\\");
        e.f->Text1->setText(app);
        e.f->Combo1_Click();
        EXPECT_EQ(e.f->Text2->text(), "!:\\sys\\bin\\app.exe");
        // A missing source appends nothing.
        e.f->Text1->setText(dir.filePath("gone.exe"));
        e.f->Combo1_Click();
        EXPECT_EQ(e.f->Text2->text(), "!:\\sys\\bin\\");
        e.f->Text1->setText(app);

        // File Option on Symbian 9 unchecks Language Dependent, which
        // refills the target the row gave and appends the source name; a
        // typed target stays as typed.
        e.f->setCheck1(true);
        EXPECT_TRUE(e.f->ListView1->isEnabled());
        EXPECT_TRUE(e.f->Picture2->isHidden());
        EXPECT_EQ(e.f->Text2->text(), "!:\\sys\\bin\\");
        e.f->setCheck3(true);
        EXPECT_FALSE(e.f->Check1->isChecked());
        EXPECT_EQ(e.f->Text2->text(), "!:\\sys\\bin\\app.exe");
        e.f->setCheck1(true);
        e.f->Text2->setText("e:\\mine\\typed.exe");
        e.f->setCheck3(true);
        EXPECT_FALSE(e.f->Check1->isChecked());
        EXPECT_EQ(e.f->Text2->text(), "e:\\mine\\typed.exe");
        e.f->Combo1_Click(); // the row chosen again
        EXPECT_EQ(e.f->Text2->text(), "!:\\sys\\bin\\app.exe");
        EXPECT_FALSE(e.f->ListView1->isEnabled());
        EXPECT_TRUE(e.f->Option2->isEnabled());
        EXPECT_TRUE(e.f->Option3->isEnabled());
        EXPECT_FALSE(e.f->Text3->isEnabled());
        // Open and Run keep one another off.
        e.f->setOption1(true);
        EXPECT_FALSE(e.f->Option2->isChecked());
        EXPECT_TRUE(e.f->Text3->isEnabled());
        EXPECT_FALSE(e.f->Option3->isEnabled());
        e.f->setOption2(true);
        EXPECT_FALSE(e.f->Option1->isChecked());
        // Unchecking disables everything, values kept.
        e.f->setCheck3(false);
        EXPECT_FALSE(e.f->Picture9->isEnabled());
        EXPECT_TRUE(e.f->Option2->isChecked());

        // The drive box; a target without a drive stays as typed.
        e.f->Text2->setText("!:\\resource\\apps\\demo\\");
        e.f->selectCombo3(5); // "E"
        EXPECT_EQ(e.f->Text2->text(), "E:\\resource\\apps\\demo\\");
        e.f->Text2->setText("private\\x\\");
        e.f->selectCombo3(3);
        EXPECT_EQ(e.f->Text2->text(), "private\\x\\");
    }
    {
        // On the older platform both boxes stay checked.
        Editor e(0);
        e.initCopyPage();
        e.f->setCheck1(true);
        e.f->setCheck3(true);
        EXPECT_TRUE(e.f->Check1->isChecked());
        EXPECT_TRUE(e.f->Check3->isChecked());
    }
    {
        // The picker: plain form fills the template and appends the name.
        Editor e(1, 3);
        e.initCopyPage();
        ScriptedInteraction ui;
        e.f->ListView1->setCurrentItem(e.f->ListView1->topLevelItem(1));
        FileDialogAnswer a;
        a.accepted = true;
        a.paths = {app};
        ui.fileAnswers.push_back(a);
        e.f->Command4_Click();
        ASSERT_EQ(ui.fileDialogs.size(), 1);
        // The plain form's one file serves every language: the title names none.
        EXPECT_EQ(ui.fileDialogs.first().title, "Choose source file");
        EXPECT_EQ(e.f->Text1->text(), app);
        EXPECT_EQ(e.f->Text2->text(), "!:\\private\\2000abcd\\Unnamed\\app.exe");
        // Language form: the chosen path becomes the row's source.
        e.f->setCheck1(true);
        ui.fileAnswers.push_back(a);
        e.f->Command4_Click();
        EXPECT_EQ(e.f->ListView1->topLevelItem(1)->text(0), app);
        EXPECT_EQ(ui.fileDialogs.last().title, "Choose source file for French language");
        // A cancel changes nothing.
        e.f->Text1->setText("kept");
        e.f->Command4_Click();
        EXPECT_EQ(e.f->Text1->text(), "kept");
        // With no row selected, the language form's picker takes the first.
        e.f->ListView1->setCurrentItem(nullptr);
        ui.fileAnswers.push_back(a);
        e.f->Command4_Click();
        ASSERT_EQ(ui.fileDialogs.size(), 4);
        EXPECT_EQ(ui.fileDialogs.last().title,
                  "Choose source file for " + e.f->ListView1->topLevelItem(0)->text(1) + " language");
        EXPECT_EQ(e.f->ListView1->topLevelItem(0)->text(0), app);
        EXPECT_EQ(e.f->ListView1->currentItem(), e.f->ListView1->topLevelItem(0));
    }
    {
        // No language rows: the title says "default", the choice goes to Text1 only.
        Editor e(0);
        e.initCopyPage();
        e.f->ListView1->clear();
        e.f->setCheck1(true);
        ScriptedInteraction ui;
        FileDialogAnswer a;
        a.accepted = true;
        a.paths = {app};
        ui.fileAnswers.push_back(a);
        const QString target = e.f->Text2->text();
        e.f->Command4_Click();
        ASSERT_EQ(ui.fileDialogs.size(), 1);
        EXPECT_EQ(ui.fileDialogs.first().title, "Choose source file for default language");
        EXPECT_EQ(e.f->Text1->text(), app);
        EXPECT_EQ(e.f->Text2->text(), target);
    }
}

TEST(Form3, UpkeepThroughTimer1)
{
    Editor e(0);
    e.f->Timer1->stop();
    // A word chosen: the page cover no longer locks the page.
    e.f->selectCombo6(0);
    e.f->Command15->setText("Apply");
    e.f->Timer1_Timer();
    EXPECT_EQ(e.f->Command15->text(), "Add");
    EXPECT_TRUE(e.f->Picture7->isHidden());
    EXPECT_TRUE(e.f->Picture8->isHidden());
    EXPECT_FALSE(e.f->Text4->isEnabled());
    e.f->Combo2->setCurrentIndex(2);
    new QTreeWidgetItem(e.f->ListView7, QStringList{"Manufacturer = 1", "1"});
    e.f->Command18->setText("Cancel");
    e.f->Timer1_Timer();
    EXPECT_TRUE(e.f->Text4->isEnabled());
    EXPECT_FALSE(e.f->Command17->isEnabled());
    EXPECT_FALSE(e.f->Command16->isEnabled());
    e.f->Command18->setText("Edit");
    e.f->Timer1_Timer();
    EXPECT_TRUE(e.f->Command17->isEnabled());
    EXPECT_TRUE(e.f->Command16->isEnabled());
    // The placement buttons follow the compile.
    e.host.compiling = true;
    e.f->Timer1_Timer();
    EXPECT_FALSE(e.f->Command8->isEnabled());
    e.host.compiling = false;
    e.f->Timer1_Timer();
    EXPECT_TRUE(e.f->Command12->isEnabled());
}

TEST(Form3, PlacementThroughTheWindow)
{
    QTemporaryDir dir;
    const QString app = existingFile(dir, "app.exe");
    ScriptedInteraction ui;
    Editor e(0);
    e.initCopyPage();
    e.f->ChangeTab(1);
    e.f->show();
    e.f->Text1->setText(app);
    e.f->Text2->setText("!:\\System\\Apps\\x\\app.exe");
    e.f->Command11->click(); // Place After node 2
    ASSERT_EQ(e.host.rendered.size(), 1);
    const QString expected = "\"" + app + "\"-\"!:\\System\\Apps\\x\\app.exe\",FILE";
    EXPECT_EQ(e.host.rendered.first(), " &EN\r\n; A\r\n" + expected + "  \r\n; B\r\n  ");
    EXPECT_EQ(e.host.s.tree.entry(3).statement, expected);
    EXPECT_EQ(e.host.edited, expected + "  ");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // An empty target box refuses; nothing placed.
    e.f->Text2->clear();
    e.f->Command12->click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().text, "Please specify the target file");
    EXPECT_EQ(e.host.rendered.size(), 1);

    // Kind 6 through a fake builder: List2 emptied, CR LF flattened.
    Form3::pages.SaveConditionBlockData = [] { return QString("If \r\nexists(\"x\") \r\n"); };
    e.f->ChangeTab(6);
    e.f->Command12->click();
    ASSERT_EQ(e.host.rendered.size(), 2);
    EXPECT_TRUE(e.host.rendered.last().contains("If  exists(\"x\")  \r\n"));
    EXPECT_EQ(e.host.list2Clears, 1);

    // During a compile nothing is placed.
    e.host.compiling = true;
    e.f->Placement(PlacementMode::Append);
    EXPECT_EQ(e.host.rendered.size(), 2);
    e.host.compiling = false;

    // A hidden editor places nothing.
    e.f->hide();
    e.f->ChangeTab(1);
    e.f->Text2->setText("!:\\x");
    e.f->Placement(PlacementMode::Append);
    EXPECT_EQ(e.host.rendered.size(), 2);
}

TEST(Form3, SystemFontThroughTheMainWindow)
{
    // The window asks its host once it exists; the main window's host hands
    // that to the font routine, which finds the window by name.
    Editor e(0);
    EXPECT_EQ(e.host.fontChanges, 1);
    int fontChanges = 0;
    Form1::hooks.ChangeFont = [&] {
        ++fontChanges;
        EXPECT_EQ(Form3::loaded(), e.f);
    };
    MainWindowHost main;
    main.ChangeFont();
    EXPECT_EQ(fontChanges, 1);
    Form1::hooks.ChangeFont = nullptr;
}

TEST(Form3, PreferencesHooksOnTheRealWindow)
{
    Editor e(0);
    InstallEntryEditor();
    Form3::host = &e.host; // the test's session stands in for the main window's
    EXPECT_FALSE(Form2::hooks.form3Visible());
    e.f->show();
    EXPECT_TRUE(Form2::hooks.form3Visible());
    e.host.edited = "x";
    Form2::hooks.closeForm3();
    EXPECT_EQ(Form3::loaded(), nullptr);
    EXPECT_EQ(e.host.edited, "");
    EXPECT_FALSE(Form2::hooks.form3Visible());
}

TEST(Form3, Screenshots)
{
    QTemporaryDir dir;
    const QString app = existingFile(dir, "app.exe");
    for (int platform : {0, 1}) {
        Editor e(platform, 3);
        e.initCopyPage();
        e.f->ChangeTab(1);
        e.f->show();
        e.f->Text1->setText(app);
        e.f->Combo1_Click();
        e.f->Timer1_Timer();
        QApplication::processEvents();
        cvtest::shot(e.f, QStringLiteral("copy-page-%1").arg(platform));
        e.f->setCheck3(true);
        e.f->setCheck1(true);
        QApplication::processEvents();
        cvtest::shot(e.f, QStringLiteral("copy-page-%1-options").arg(platform));
        e.f->ChangeTab(6);
        e.f->Form_Activate();
        e.f->selectCombo6(0);
        e.f->Timer1_Timer();
        QApplication::processEvents();
        cvtest::shot(e.f, QStringLiteral("condition-page-%1").arg(platform));
    }
}
