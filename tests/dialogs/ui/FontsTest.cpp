// ChangeFont: the prefix rules on the dialogs that exist; the main
// window's controls unchanged.
#include "dialogs/ui/Fonts.h"
#include "dialogs/ui/Form12.h"

#include "Shots.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Checks which controls follow a change of the system font, first by control name alone and then
// on the live main window and Form12. ChangeFont takes the font name from the main window's
// settings, so the test sets it there before each call and compares font families afterwards. The
// fixture's unloadDialogs deletes a Form12 that is still loaded.
class Fonts : public MainWindowTest
{
protected:
    void unloadDialogs() override
    {
        if (Form12 *f = Form12::loaded())
            delete f;
    }
};

TEST_F(Fonts, PrefixRules)
{
    for (const char *n : {"Text1", "Text", "ListView5", "Picture11", "TextBox"})
        EXPECT_TRUE(takesSystemFont(n)) << n;
    // The prefix must stand at the start of the name and in its exact case: "text1" and "listview"
    // fail on case, "MyText1" on position.
    for (const char *n : {"text1", "MyText1", "Label1", "Command1", "Combo6", "TreeView1", "Frame1", "listview"})
        EXPECT_FALSE(takesSystemFont(n)) << n;
}

TEST_F(Fonts, DialogsTextBoxesChangeTheMainWindowsControlsDoNot)
{
    Form1 &main = Form1::instance();
    const QString treeFamily = main.TreeView1->font().family();
    const QString textFamily = main.Text1->font().family();
    // The dialog has to exist before ChangeFont runs, and the families that must not change are
    // read before it too.
    Form12 &f = Form12::instance();
    const QString buttonFamily = f.Command4->font().family();
    main.state.settings.SystemFontName = "Courier New";
    ChangeFont();
    EXPECT_EQ(f.Text1->font().family(), "Courier New");
    EXPECT_EQ(f.Text2->font().family(), "Courier New");
    EXPECT_EQ(f.Command4->font().family(), buttonFamily);
    EXPECT_EQ(f.font().family(), "Courier New");
    EXPECT_EQ(main.font().family(), "Courier New");
    EXPECT_EQ(main.TreeView1->font().family(), treeFamily);
    EXPECT_EQ(main.Text1->font().family(), textFamily);
    // Only the family: size stays.
    EXPECT_DOUBLE_EQ(f.Text1->font().pointSizeF(), f.Command4->font().pointSizeF());

    // Empty: the main window's own font name, kept.
    main.state.settings.SystemFontName.clear();
    ChangeFont();
    EXPECT_EQ(main.state.settings.SystemFontName, main.font().family());
}

} // namespace
