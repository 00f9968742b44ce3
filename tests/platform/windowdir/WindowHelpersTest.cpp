// The window helpers and the command box sender every program carries: the
// child look-ups and the mailbox, once ignoring letter case as the main
// program does, once exactly as an agent that compares exactly.
#include "platform/windowdir/CommandMailbox.h"
#include "platform/windowdir/WindowHelpers.h"

#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QDir>

using namespace windowdir;

namespace {

// Resets the shared directory on both sides of a test, so that windows published by one test are
// not left for the look-ups of the next.
class WindowHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowDirectory::setInstance(nullptr);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test publishes into
        // a directory that did not open.
        ASSERT_TRUE(WindowDirectory::instance()->open());
    }
    void TearDown() override { WindowDirectory::setInstance(nullptr); }
};

} // namespace

TEST_F(WindowHelpers, ChildLookupsCompareTextAndClassIgnoringCaseOrExactly)
{
    WindowDirectory *dir = WindowDirectory::instance();
    const WindowHandle top = dir->publish({}, WindowRole::Main, "ThunderRT6FormDC", "Corvane", true, nullptr);
    // One hundred characters, one more than a look-up reads. The whole text therefore matches
    // nothing, while its first 99 characters find the window.
    const QString longText = QString(99, 'a') + "b";
    struct Child { const char *cls; QString text; };
    // The order matters, because a look-up returns the first match in publishing order. The third
    // child matches only when case is ignored and stands before the exact fourth one, so the two
    // modes must return different handles.
    const Child kids[] = {
        {"ThunderRT6TextBoxEx", "first"},
        {"RT6TextBox", "second"},
        {"thunderrt6textbox", "COMMAND"},
        {"ThunderRT6TextBox", "Command"},
        {"ThunderRT6Frame", longText},
    };
    QList<WindowHandle> h;
    for (const Child &k : kids)
        h << dir->publish(top, WindowRole::Other, k.cls, k.text, true, nullptr);

    EXPECT_EQ(FindChildControl(top, "command"), h[2]);
    EXPECT_TRUE(FindChildControl(top, longText).isNull()) << "only 99 characters are read";
    EXPECT_EQ(FindChildControl(top, longText.left(99)), h[4]);
    EXPECT_TRUE(FindChildControl(top, "missing").isNull());
    EXPECT_TRUE(FindChildControl({}, "Command").isNull());

    // The first child has the prefix but ends in "Ex", and the second ends in "TextBox" but starts
    // with "RT6". The third is the first to meet both conditions.
    EXPECT_EQ(FindChildByClassPrefixAndPostfix(top, "Thunder", "TextBox"), h[2]);
    EXPECT_EQ(FindChildByClassPrefixAndPostfix(top, "THUNDER", "frame"), h[4]);
    // An empty prefix fits any class, so the postfix alone decides and the second child wins.
    EXPECT_EQ(FindChildByClassPrefixAndPostfix(top, "", "TextBox"), h[1]);
    EXPECT_TRUE(FindChildByClassPrefixAndPostfix(top, "Thunder", "Label").isNull());
    EXPECT_TRUE(FindChildByClassPrefixAndPostfix({}, "Thunder", "TextBox").isNull());

    // Exactly: the upper-case "COMMAND" and the lower-case class are passed over.
    EXPECT_EQ(FindChildControl(top, "Command", Qt::CaseSensitive), h[3]);
    EXPECT_TRUE(FindChildControl(top, "command", Qt::CaseSensitive).isNull());
    EXPECT_EQ(FindChildByClassPrefixAndPostfix(top, "Thunder", "TextBox", Qt::CaseSensitive), h[3]);
    EXPECT_TRUE(FindChildByClassPrefixAndPostfix(top, "THUNDER", "frame", Qt::CaseSensitive).isNull());
}

TEST_F(WindowHelpers, ApplicationWindowIsPublishedRetitledAndFoundByTitle)
{
    SetAppTitle("Corvane Download Agent New Instance");
    const WindowHandle app = ApplicationWindow();
    ASSERT_FALSE(app.isNull());
    // The title is compared whole: the text asked for is the beginning of the current title, and
    // that is not enough.
    EXPECT_TRUE(FindApplicationWindow("Corvane Download Agent").isNull());
    SetAppTitle("Corvane Download Agent");
    EXPECT_EQ(ApplicationWindow(), app) << "retitled, not published twice";
    EXPECT_EQ(FindApplicationWindow("corvane download agent"), app);
    EXPECT_TRUE(FindApplicationWindow("corvane download agent", Qt::CaseSensitive).isNull());
    EXPECT_EQ(FindApplicationWindow("Corvane Download Agent", Qt::CaseSensitive), app);
    EXPECT_EQ(AppTitle(), "Corvane Download Agent");
}

TEST_F(WindowHelpers, MailboxSendsWordsAndPathsAlikeAndFailsSilently)
{
    // The receiver is another directory user, as another program would be.
    WindowDirectory other(WindowDirectory::defaultRoot(), QStringLiteral("Corvane"));
    cvtest::CommandBox box;
    box.publish(&other, "Corvane");

    for (const QString &text : {CommandMailbox::kDownload, CommandMailbox::kFinish, QString("/a/b c.sis")}) {
        EXPECT_TRUE(cvtest::fromOtherThread([&] { return CommandMailbox::Send("corvane", text); }));
        EXPECT_EQ(box.current(), text);
    }
    // The caption differs from the published one in its first letter, so an exact search finds no
    // window and the send reports false.
    EXPECT_FALSE(CommandMailbox::Send("corvane", CommandMailbox::kFinish, Qt::CaseSensitive));
    EXPECT_TRUE(cvtest::fromOtherThread([&] { return CommandMailbox::Send("Corvane", "Finish", Qt::CaseSensitive); }));
    EXPECT_EQ(box.current(), "Finish");
    // This test publishes no window with that caption; the sender gets false rather than an error.
    EXPECT_FALSE(CommandMailbox::Send("Quillon", CommandMailbox::kClose));
}

TEST_F(WindowHelpers, MailboxPassesOverAWindowOfTheSameCaptionWithoutABox)
{
    // A console the robot has retitled "Quillon", published before the robot.
    WindowDirectory consoles(WindowDirectory::defaultRoot(), QStringLiteral("Corvane"));
    // It has the same caption as the robot's window but no command box under it, so a search that
    // stopped at the first caption match would end here.
    consoles.publish({}, WindowRole::Other, "ConsoleWindowClass", "Quillon", false, nullptr);
    WindowDirectory quillon(WindowDirectory::defaultRoot(), QStringLiteral("Quillon"));
    cvtest::CommandBox box;
    box.publish(&quillon, "Quillon");

    // The result is the handle of the box itself, not of the window that holds it.
    EXPECT_EQ(CommandMailbox::FindTextBox("Quillon", Qt::CaseSensitive), box.handle);
    EXPECT_TRUE(cvtest::fromOtherThread([&] { return CommandMailbox::Send("Quillon", CommandMailbox::kClose); }));
    EXPECT_EQ(box.current(), "close");
}
