// The entry editor's condition page on the real window, offscreen: a line
// built by choosing and clicking and placed, Edit, Cancel and Apply with
// their captions and covers, covered groups out of reach, the attribute
// help, the typing limit. Screenshots (build/screens) of the page in each
// field layout on both platforms and during an edit.

#include "ScreenShot.h"
#include "EditorFixture.h"
#include "SessionHost.h"
#include "ConditionJudge.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/StatementLoading.h"
#include "platform/UserInteraction.h"
#include "session/PkgTextFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// What the user's choice of a row does: the row, then the box's Click.
void choose(QComboBox *box, int row)
{
    box->setCurrentIndex(row);
    emit box->activated(row);
}

void typeInto(QLineEdit *box, const QString &text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

void selectRow(QTreeWidget *list, int row)
{
    list->setCurrentItem(list->topLevelItem(row));
    emit list->itemClicked(list->topLevelItem(row), 0);
}

QStringList listTexts(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + u'/' + list->topLevelItem(i)->text(1);
    return out;
}

// Every control inside a covered group is out of reach of mouse and keyboard.
void expectUnreachable(QWidget *group)
{
    for (QWidget *w : group->findChildren<QWidget *>())
        if (w->focusPolicy() != Qt::NoFocus && !w->objectName().startsWith(QLatin1String("Picture")))
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

// The page shown as a condition entry is inserted.
void openConditionPage(Editor &e)
{
    e.f->ChangeTab(6);
    e.f->show();
    e.f->Form_Activate();
    e.f->Timer1->stop();
}

} // namespace

TEST(ConditionPageWindow, BuildsAndPlacesALineByChoosingAndClicking)
{
    ScriptedInteraction ui;
    Editor e(0);
    openConditionPage(e);
    // Only the Condition box can be used while the page cover shows.
    EXPECT_FALSE(e.f->Picture5->isHidden());
    EXPECT_FALSE(e.f->Combo2->isEnabled());
    EXPECT_TRUE(e.f->Combo6->isEnabled());

    choose(e.f->Combo6, 0);
    EXPECT_TRUE(e.f->Picture5->isHidden());
    e.f->Timer1_Timer();
    EXPECT_TRUE(e.f->Picture7->isHidden());
    choose(e.f->Combo2, 21);
    EXPECT_EQ(e.f->Text4->text(), "0");
    e.f->Timer1_Timer();
    choose(e.f->Combo4, 4);
    typeInto(e.f->Text4, "176");
    e.f->Command15->click();
    choose(e.f->Combo5, 0);
    e.f->Command14->click();
    choose(e.f->Combo5, 2);
    e.f->Command14->click();
    choose(e.f->Combo2, 45);
    EXPECT_EQ(e.f->Text4->text(), "1");
    EXPECT_FALSE(e.f->Combo4->isEnabled());
    e.f->Command15->click();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(listTexts(e.f->ListView7),
              (QStringList{"DisplayXPixels >= 176/1", "And/2", "Not/2", "Option1/1"}));

    const int before = e.host.snapshots;
    e.f->Command12->click(); // Place New
    ASSERT_EQ(e.host.rendered.size(), 1);
    EXPECT_EQ(e.host.edited, "If  DisplayXPixels >= 176  And  Not  Option1  ");
    EXPECT_TRUE(e.host.rendered.first().contains("\r\nIf  DisplayXPixels >= 176  And  Not  Option1  "))
        << e.host.rendered.first().toStdString();
    // One placement, one undo step.
    EXPECT_EQ(e.host.snapshots - before, 1);
    EXPECT_EQ(Module1::EditedStatementKind, "IF:");

    // A refusal of the builder places nothing.
    choose(e.f->Combo5, 1);
    e.f->Command14->click();
    e.f->Command12->click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().text, "Last expression should be some attribute");
    EXPECT_EQ(e.host.rendered.size(), 1);
}

TEST(ConditionPageWindow, EditCancelAndApplyWithTheirCovers)
{
    ScriptedInteraction ui;
    Editor e(1);
    openConditionPage(e);
    choose(e.f->Combo6, 1);
    e.f->Timer1_Timer();
    choose(e.f->Combo2, 47);
    EXPECT_FALSE(e.f->Frame6->isHidden());
    EXPECT_EQ(e.f->Frame26->title(), "Property");
    typeInto(e.f->Text16, "0x10");
    typeInto(e.f->Text17, "5");
    e.f->Command15->click();
    choose(e.f->Combo5, 1);
    e.f->Command14->click();
    choose(e.f->Combo2, 3);
    EXPECT_TRUE(e.f->Frame6->isHidden());
    e.f->Timer1_Timer(); // the value box follows the attribute choice
    choose(e.f->Combo4, 2);
    typeInto(e.f->Text4, "7");
    e.f->Command15->click();
    ASSERT_EQ(listTexts(e.f->ListView7),
              (QStringList{"AppProp(0x10,5)/1", "Or/2", "ManufacturerSoftwareBuild = 7/1"}));

    // Edit of a statement: the operator group is covered and out of reach.
    selectRow(e.f->ListView7, 0);
    e.f->Command18->click();
    EXPECT_EQ(e.f->Command18->text(), "Cancel");
    EXPECT_EQ(e.f->Command15->text(), "Apply");
    EXPECT_FALSE(e.f->Picture8->isHidden());
    EXPECT_TRUE(e.f->Picture7->isHidden());
    expectUnreachable(e.f->Frame36);
    EXPECT_EQ(e.f->Combo2->currentIndex(), 47);
    EXPECT_FALSE(e.f->Frame6->isHidden());
    EXPECT_EQ(e.f->Text16->text(), "0x10");
    EXPECT_EQ(e.f->Text17->text(), "5");
    e.f->Timer1_Timer(); // the upkeep keeps the covers and locks Remove and Clear
    EXPECT_FALSE(e.f->Picture8->isHidden());
    EXPECT_FALSE(e.f->Command17->isEnabled());
    EXPECT_FALSE(e.f->Command16->isEnabled());
    // A click on another item goes back to the edited one.
    selectRow(e.f->ListView7, 2);
    EXPECT_EQ(e.f->ListView7->currentItem(), e.f->ListView7->topLevelItem(0));

    // Cancel: the captions only; the covers go.
    e.f->Command18->click();
    EXPECT_EQ(e.f->Command18->text(), "Edit");
    EXPECT_EQ(e.f->Command15->text(), "Add");
    EXPECT_TRUE(e.f->Picture8->isHidden());
    EXPECT_EQ(e.f->Text16->text(), "0x10");

    // A double click on the operator: the statement group is covered.
    selectRow(e.f->ListView7, 1);
    emit e.f->ListView7->itemDoubleClicked(e.f->ListView7->topLevelItem(1), 0);
    EXPECT_EQ(e.f->Command14->text(), "Apply");
    EXPECT_FALSE(e.f->Picture7->isHidden());
    expectUnreachable(e.f->Frame37);
    EXPECT_EQ(e.f->Combo5->currentIndex(), 1);
    choose(e.f->Combo5, 0);
    e.f->Command14->click();
    EXPECT_EQ(e.f->Command14->text(), "Add");
    EXPECT_EQ(e.f->Command18->text(), "Edit");
    e.f->Timer1_Timer();
    EXPECT_TRUE(e.f->Picture7->isHidden());

    // Edit and Apply a statement with a new value.
    selectRow(e.f->ListView7, 2);
    e.f->Command18->click();
    EXPECT_EQ(e.f->Text4->text(), "7");
    typeInto(e.f->Text4, "8");
    e.f->Command15->click();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(listTexts(e.f->ListView7),
              (QStringList{"AppProp(0x10,5)/1", "And/2", "ManufacturerSoftwareBuild = 8/1"}));
    EXPECT_EQ(e.f->Command18->text(), "Edit");

    // Remove takes the statement and the operator after it.
    selectRow(e.f->ListView7, 0);
    e.f->Command17->click();
    EXPECT_EQ(listTexts(e.f->ListView7), QStringList{"ManufacturerSoftwareBuild = 8/1"});
    e.f->Command16->click();
    EXPECT_EQ(e.f->ListView7->topLevelItemCount(), 0);
}

TEST(ConditionPageWindow, AttributeHelpTopics)
{
    Editor e(1);
    openConditionPage(e);
    choose(e.f->Combo6, 0);
    e.f->Timer1_Timer();
    e.f->Command7->click();
    choose(e.f->Combo2, 0);
    e.f->Command7->click();
    choose(e.f->Combo2, 50);
    EXPECT_EQ(e.f->Combo2->currentText(), "FPHardware");
    e.f->Command7->click();
    EXPECT_EQ(e.host.helpTopics, (QList<int>{39, 40, 90}));
}

TEST(ConditionPageWindow, TypingLimitAndTheFieldRow)
{
    Editor e(0);
    openConditionPage(e);
    choose(e.f->Combo6, 0);
    e.f->Timer1_Timer();
    choose(e.f->Combo2, 47);
    typeInto(e.f->Text16, "0x123456789");
    EXPECT_EQ(e.f->Text16->text(), "0x12345678"); // ten typed characters at most
    typeInto(e.f->Text16, "0x1G");
    EXPECT_EQ(e.f->Text16->text(), "0x00000000");
    // Typing into the attribute box hides the group.
    QTest::keyClicks(e.f->Combo2->lineEdit(), "x");
    EXPECT_TRUE(e.f->Frame6->isHidden());

    // The field row in twips: Op# and Assignment for row 44, Value alone for 45.
    choose(e.f->Combo2, 44);
    const int assignment44 = e.f->Frame34->x();
    EXPECT_GT(assignment44, e.f->Frame33->x());
    EXPECT_GT(e.f->Frame35->x(), assignment44);
    choose(e.f->Combo2, 45);
    EXPECT_EQ(e.f->Frame35->x(), e.f->Frame33->x());
    EXPECT_GT(e.f->Text4->width(), 100);
    choose(e.f->Combo2, 3);
    EXPECT_EQ(e.f->Frame34->x(), e.f->Frame33->x());
    EXPECT_EQ(e.f->Text4->text(), "0");
}

// Every condition line of the fixture scripts through Edit Session and
// Place Current on the real page: the session keeps its shape, the line its
// word, and the makesis stand-in reads the same condition from it.
TEST(ConditionPageWindow, FixtureLinesThroughEditSessionAndPlaceCurrent)
{
    const QDir dir(QStringLiteral(CV_FIXTURES_DIR "/pkg"));
    const QStringList files = dir.entryList({"*.pkg"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "fixtures absent";
    int checked = 0;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const int platform = name.startsWith("v9-") ? 1 : 0;
        Editor e(platform);
        e.host.load(session::decodePkgText(file.readAll()), 1);
        ScriptedInteraction answers;
        for (int i = 1; i <= e.host.s.tree.count(); ++i) {
            const cv::compiler::EntryTree before = e.host.s.tree;
            const cv::compiler::EntryRecord r = before.entry(i);
            if (!cv::compiler::isConditionKind(r.kind))
                continue;
            SCOPED_TRACE((name + " node " + QString::number(i) + ": " + r.statement).toStdString());
            e.host.s.SelectedNodeIndex = i;
            Module1::EditedStatementKind = "IF:";
            e.host.edited = r.statement;
            ASSERT_TRUE(LoadEditedStatement(*e.f));
            e.f->Timer1_Timer();
            e.f->Placement(PlacementMode::Replace);
            EXPECT_TRUE(answers.messages.isEmpty());
            const cv::compiler::EntryTree &after = e.host.s.tree;
            ASSERT_EQ(after.count(), before.count());
            for (int j = 1; j <= after.count(); ++j)
                if (j != i)
                    EXPECT_EQ(after.entry(j).statement, before.entry(j).statement) << "node " << j;
            const cv::compiler::EntryRecord placed = after.entry(i);
            EXPECT_EQ(placed.kind, r.kind) << placed.statement.toStdString();
            if (r.kind == cv::compiler::EntryKind::If || r.kind == cv::compiler::EntryKind::ElseIf) {
                const QString original = cvtest::judge(r.statement, platform);
                ASSERT_FALSE(original.isEmpty());
                EXPECT_EQ(cvtest::judge(placed.statement, platform), original) << placed.statement.toStdString();
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, 10);
}

TEST(ConditionPageWindow, Screenshots)
{
    for (int platform : {0, 1}) {
        Editor e(platform);
        openConditionPage(e);
        auto shot = [&](const QString &name) {
            QApplication::processEvents();
            cvtest::shot(e.f, QStringLiteral("condition-%1-%2").arg(name).arg(platform));
        };
        shot(QStringLiteral("covered"));
        choose(e.f->Combo6, 0);
        e.f->Timer1_Timer();
        const std::pair<int, const char *> layouts[] = {
            {3, "comparison"}, {44, "option-comparison"}, {45, "value-only"}, {47, "Frame6"}, {48, "Frame9"}};
        for (auto [row, name] : layouts) {
            choose(e.f->Combo2, row);
            shot(QString::fromLatin1(name));
        }
        choose(e.f->Combo7, 2);
        e.f->Command15->click();
        choose(e.f->Combo5, 0);
        e.f->Command14->click();
        choose(e.f->Combo2, 44);
        choose(e.f->Combo4, 3);
        typeInto(e.f->Text4, "5");
        e.f->Command15->click();
        selectRow(e.f->ListView7, 2);
        e.f->Command18->click();
        shot(QStringLiteral("editing"));
        choose(e.f->Combo6, 2);
        shot(QStringLiteral("else"));
    }
}

// A field group that a later one covers whole (Op# beneath Assignment in
// the comparison layout, Op# and Assignment beneath Value in the value-only
// one) cannot be seen: the statement row looks the same with it hidden.
TEST(ConditionPageWindow, AGroupBeneathAnotherDoesNotShowThrough)
{
    Editor e(1);
    openConditionPage(e);
    choose(e.f->Combo6, 0);
    e.f->Timer1_Timer();
    QWidget *row = e.f->Frame37->findChild<QWidget *>(QStringLiteral("Frame37Body"));
    ASSERT_NE(row, nullptr);
    const QList<QGroupBox *> stack = {e.f->Frame33, e.f->Frame34, e.f->Frame35}; // lowest first
    for (int attribute : {3, 45, 46}) {
        SCOPED_TRACE(attribute);
        choose(e.f->Combo2, attribute);
        QApplication::processEvents();
        QList<QGroupBox *> beneath;
        for (int i = 0; i < stack.size(); ++i)
            for (int j = i + 1; j < stack.size(); ++j)
                if (stack[j]->geometry().contains(stack[i]->geometry()))
                    beneath << stack[i];
        ASSERT_FALSE(beneath.isEmpty());
        const QImage seen = row->grab().toImage();
        for (QGroupBox *g : beneath)
            g->hide();
        const QImage without = row->grab().toImage();
        for (QGroupBox *g : beneath)
            g->show();
        EXPECT_TRUE(seen == without) << "a covered group shows through";
    }
}
