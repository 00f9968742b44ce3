// The row input dialog, modal, driven from inside its own event loop.
#include "dialogs/ui/Form12.h"

#include "Shots.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QFrame>

namespace {

// Drives the modal row input dialog from scripts. ShowInputDialog returns only when the dialog has
// closed, so a test passes its steps to run(), which installs them in the static onShown hook to
// be called with the open dialog; stored rows are checked after run() returns.
// Module1::InputDialogMode has to be set before run(), as it decides which boxes are shown and how
// Next and Back step.
class RowInputDialog : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The hook is static and its script refers to local variables of the test that has just
        // ended, so it must not stay set for a later dialog.
        Form12::onShown = nullptr;
        Module1::InputDialogMode = 0;
        QApplication::processEvents();
    }
    // Opens the dialog and runs script inside its modal loop.
    void run(QString &text, const dialogs::RowInput &in, std::function<void(Form12 &)> script)
    {
        Form12::onShown = [script](Form12 &f) {
            script(f);
            // A script may leave the dialog open. Without this click on Cancel the modal loop
            // would not end and the test would hang.
            if (f.isVisible())
                f.Command2->click();
        };
        Module1::ShowInputDialog(text, in);
        // No event loop is running here, so a deletion put off with deleteLater has to be carried
        // out by hand before a test can expect Form12::loaded() to be null.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(RowInputDialog, Mode1StoresStepsWrapsAndFiltersTheLastKey)
{
    dialogs::RowList names{"Application's Name", {{"One", "English"}, {"Two", "French"}, {"Three", "German"}}, 2};
    dialogs::RowInput in;
    in.list = &names;
    Module1::InputDialogMode = 1;
    QString text = "Two";
    QStringList captions;
    run(text, in, [&](Form12 &f) {
        EXPECT_FALSE(f.Frame1->isVisible());
        EXPECT_EQ(f.Text1->text(), "Two");
        shot(&f, "form12-mode1");
        // A quote typed last before "Next >" is not stored.
        f.Text1->setText("Deux\"");
        f.Command4->click();
        captions << f.windowTitle();
        EXPECT_EQ(f.Text1->text(), "Three");
        f.Command4->click(); // wraps to row 1
        captions << f.windowTitle();
        EXPECT_EQ(f.Text1->text(), "One");
        f.Command3->click(); // back wraps to row 3
        EXPECT_EQ(f.Text1->text(), "Three");
        // Typed keys are filtered before each key; Enter acts as Next.
        f.Text1->clear();
        QTest::keyClicks(f.Text1, "Dr(e)i");
        // Row 3 is on screen, so Enter stores "Drei" there and wraps round to row 1.
        QTest::keyClick(f.Text1, Qt::Key_Return);
        EXPECT_EQ(f.Text1->text(), "One");
        // Cancel leaves the row on screen unstored.
        f.Text1->setText("unsaved");
    });
    EXPECT_EQ(names.rows, (QList<QStringList>{{"One", "English"}, {"Deux", "French"}, {"Drei", "German"}}));
    EXPECT_EQ(captions, (QStringList{"Input Application's Name for German language",
                                     "Input Application's Name for English language"}));
    EXPECT_EQ(Form12::loaded(), nullptr); // Cancel destroyed it
}

TEST_F(RowInputDialog, Mode4StepsThroughOptionsAndCallsTheEditor)
{
    // The editor's option list: option n's labels per language.
    QList<QStringList> labels = {{"a1", "a2"}, {"b1", "b2"}};
    dialogs::RowList options{"Option", {{"Option1", ""}, {"Option2", ""}}, 1};
    dialogs::RowList shown{"Label for Option1", {{"a1", "English"}, {"a2", "French"}}, 1};
    int updates4 = 0;
    dialogs::RowInput in;
    in.list = &shown;
    in.options = &options;
    // Rebuilds the shown rows from the labels of the selected option, counted from 1. An edit such
    // as "A1" must have gone into labels through updateListview5 before this runs, while
    // options.selected still names the old option, or the rebuild would lose it.
    in.updateListview4 = [&] {
        ++updates4;
        const int o = options.selected;
        shown.rows = {{labels[o - 1][0], "English"}, {labels[o - 1][1], "French"}};
    };
    in.updateListview5 = [&] {
        const int o = options.selected;
        labels[o - 1] = {shown.rows[0][0], shown.rows[1][0]};
    };
    Module1::InputDialogMode = 4;
    QString text = "a1";
    QStringList captions;
    run(text, in, [&](Form12 &f) {
        f.Text1->setText("A1");
        for (int i = 0; i < 4; ++i) {
            f.Command4->click();
            captions << f.windowTitle();
        }
        EXPECT_EQ(f.Text1->text(), "A1");
        f.Command3->click();
        captions << f.windowTitle();
        EXPECT_EQ(f.Text1->text(), "b2");
    });
    EXPECT_EQ(captions, (QStringList{"Input Label for Option1 for French language",
                                     "Input Label for Option2 for English language",
                                     "Input Label for Option2 for French language",
                                     "Input Label for Option1 for English language",
                                     "Input Label for Option2 for French language"}));
    EXPECT_EQ(labels, (QList<QStringList>{{"A1", "a2"}, {"b1", "b2"}}));
    // One update for each of the five presses, four Next and one Back, although only three of them
    // change the option.
    EXPECT_EQ(updates4, 5);
    // Back from row 1 of option 1 goes to the last row of option 2, whose label is "b2".
    EXPECT_EQ(options.selected, 2);
}

TEST_F(RowInputDialog, Mode5KeyAndValueBoxesHoldNumbers)
{
    dialogs::RowList caps{"KEY", {{"1", "5"}, {"2", "7"}}, 1};
    dialogs::RowInput in;
    in.list = &caps;
    bool pageShown = true;
    // Captured by reference, so the second run below sees the page as hidden once pageShown is
    // false.
    in.keyValuePageShown = [&] { return pageShown; };
    Module1::InputDialogMode = 5;
    QString text;
    run(text, in, [&](Form12 &f) {
        EXPECT_TRUE(f.Frame1->isVisible());
        EXPECT_EQ(f.Text2->text(), "1");
        EXPECT_EQ(f.Text3->text(), "5");
        // A title the dialog did not set itself, so that the check after Next can tell whether
        // stepping rewrites it.
        f.setWindowTitle(dialogs::keyValueCaption(1));
        shot(&f, "form12-mode5");
        f.Text2->clear();
        // The filter acts as soon as the text changes, not when the row is stored: an emptied box
        // reads "0" at once.
        EXPECT_EQ(f.Text2->text(), "0");
        f.Text2->setText("-12");
        f.Text3->setText("3000000000");
        // 3000000000 is above 2147483647, so the whole entry falls back to "0".
        EXPECT_EQ(f.Text3->text(), "0");
        f.Text3->setText("2.5");
        f.Command4->click();
        EXPECT_EQ(f.Text2->text(), "2");
        EXPECT_EQ(f.windowTitle(), "Input Properties Key and Value"); // the caption stays
    });
    // Next stored both boxes in row 1. Row 2 was only shown when the dialog was cancelled, so it
    // keeps its values.
    EXPECT_EQ(caps.rows, (QList<QStringList>{{"-12", "2.5"}, {"2", "7"}}));

    // Without the entry editor on its Capabilities page the frame is hidden.
    pageShown = false;
    run(text, in, [&](Form12 &f) { EXPECT_FALSE(f.Frame1->isVisible()); });
}

} // namespace
