// The places that overwrite what the user holds: the PKG view's text and the
// header window's pages. Whatever route reaches them (a page switch inside
// the header window, a command that turns that window to another face, a
// compile the header window starts), typed text and header edits end in the
// session; a header statement changed in both places is asked about; an
// opened file's line the session cannot hold is said at once.

#include "HeaderWindowFixture.h"
#include "TypedText.h"

#include "app/MainCommands.h"
#include "packaging/ui/BuildCommands.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/MainWindowHost.h"
#include "explorer/ui/ExplorerHooks.h"
#include "header/HeaderEditor.h"
#include "header/HeaderLine.h"
#include "header/ui/Form11.h"
#include "session/LostInputCheck.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString kBothChanged = u"The package header was changed both in the text window and in this window."_s;

// A Symbian 9 package with the platform marker (no platform question).
QString writePackage(const QString &name, const QString &languages, const QString &names, const QString &product)
{
    const QString text = u";Symbian OS 9.x\r\n&"_s + languages + u"\r\n#{"_s + names
                         + u"},(0x10000005),1,0,0\r\n:\"Vendor\"\r\n"_s + product + u"\r\n"_s;
    const QString path = cvtest::testDir() + u"/"_s + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toLatin1());
    return path;
}

// The major version of the package header line.
QString headerMajor(const QString &script)
{
    const QStringList fields = header::packageHeaderLine(script).split(u',');
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty() && f.trimmed().at(0).isDigit())
            return f.trimmed();
    return {};
}

QStringList productLines(const QString &script)
{
    QStringList out;
    for (const QString &line : script.split(u"\r\n"_s))
        if (line.contains(u"ProductID"_s, Qt::CaseInsensitive))
            out << line.trimmed();
    return out;
}

class InputSinks : public HeaderWindowTest
{
protected:
    void SetUp() override
    {
        HeaderWindowTest::SetUp();
        holdOutsidePrograms();
    }
    void TearDown() override
    {
        if (Form3::loaded())
            Form3::Unload();
        Form11::unload();
        Form2::unload();
        settle();
        HeaderWindowTest::TearDown();
        buildui::hooks = {};
    }
    // The program's main window with every command, a file opened in it.
    Form1 &programWith(const QString &path)
    {
        Form1 &f = Form1::instance();
        InstallEntryEditor();
        InstallExplorerHooks();
        InstallPlatformSwitch();
        RegisterMainWindowCommands(f);
        f.show();
        activate(&f);
        openFile(f, path, 1);
        ui.messages.clear();
        return f;
    }
    static void textView(Form1 &f) { showTextView(f); }
    // One of the Package Info boxes retyped, the window left open.
    static void retypeBox(Form2 &w, QLineEdit *box, const QString &value)
    {
        activate(&w);
        retype(box, value);
        QTest::keyClick(box, Qt::Key_Tab);
        settle();
    }
    // F2 in the main window: the command gate places what is still pending.
    static void compileKey(Form1 &f)
    {
        activate(&f);
        f.TreeView1->isVisible() ? f.TreeView1->setFocus() : f.Text1->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        settle();
    }
};

// Fault: choosing the Prerequisites tab compiled the session's own script
// into the PKG view over the typed line.
TEST_F(InputSinks, ThePrerequisitesTabKeepsTheTypedText)
{
    Form1 &f = programWith(writePackage(u"one.pkg"_s, u"EN"_s, u"\"One\""_s,
                                        u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s));
    ASSERT_NO_FATAL_FAILURE(textView(f));
    Form2 &w = openPage(f, u"Package Info"_s);
    cvtest::typeLastLine(f, u";gate note"_s);
    ASSERT_NO_FATAL_FAILURE(clickTab(w, 2));
    EXPECT_TRUE(f.textValue().contains(u";gate note"_s)) << f.textValue().toStdString();
    EXPECT_TRUE(f.session.SessionScript.contains(u";gate note"_s)) << f.session.SessionScript.toStdString();
    EXPECT_EQ(w.windowTitle(), u"Prerequisites"_s);
}

// Fault: Extras > Font Setting... turned the open header window into the
// Font Setting face and its edit was gone.
TEST_F(InputSinks, FontSettingKeepsTheHeaderEdit)
{
    Form1 &f = programWith(writePackage(u"one.pkg"_s, u"EN"_s, u"\"One\""_s,
                                        u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s));
    Form2 &w = openPage(f, u"Package Info"_s);
    retypeBox(w, w.Text1, u"6"_s);
    activate(&f);
    ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {u"Extras"_s, u"Font Setting..."_s}));
    settle();
    ASSERT_TRUE(Form2::isLoaded());
    EXPECT_EQ(Form2::instance().windowTitle(), u"Font Setting"_s);
    EXPECT_EQ(headerMajor(f.session.SessionScript), u"6"_s) << f.session.SessionScript.toStdString();
    closeWindow(Form2::instance());
    compileKey(f);
    Form2 &again = openPage(f, u"Package Info"_s);
    EXPECT_EQ(again.Text1->text(), u"6"_s);
}

// Every page switch of the header window and every command that reuses the
// window, with a line typed in the PKG view or a header edit left in the
// window: after it (and the window closed, F2), the session holds it.
TEST_F(InputSinks, EveryPageSwitchAndReuseKeepsWhatIsPending)
{
    struct Route
    {
        const char *name;
        std::function<void(Form1 &, Form2 &)> run;
    };
    const auto tab = [](int t) {
        return [t](Form1 &, Form2 &w) {
            // From another page than the one chosen.
            if (w.XTab1->currentTab() == t)
                clickTab(w, t == 0 ? 1 : 0);
            clickTab(w, t);
        };
    };
    const auto menu = [](QStringList path) {
        return [path](Form1 &f, Form2 &) {
            activate(&f);
            cvtest::chooseFromMenuBar(&f, path);
            settle();
        };
    };
    const Route routes[] = {
        {"tab Package Info", tab(0)},
        {"tab Package Name", tab(1)},
        {"tab Prerequisites", tab(2)},
        {"tab Vendor / Logo", tab(3)},
        {"Extras > Configurations", menu({u"Extras"_s, u"Configurations"_s})},
        {"Extras > Font Setting...", menu({u"Extras"_s, u"Font Setting..."_s})},
        {"Extras > File Title > Package Info", menu({u"Extras"_s, u"File Title"_s, u"Package Info"_s})},
        {"Extras > File Title > Package Name", menu({u"Extras"_s, u"File Title"_s, u"Package Name"_s})},
        {"Extras > File Title > Prerequisites", menu({u"Extras"_s, u"File Title"_s, u"Prerequisites"_s})},
        {"Extras > File Title > Vendor Name / Logo",
         menu({u"Extras"_s, u"File Title"_s, u"Vendor Name / Logo"_s})},
        {"Tools > Batch Files...", menu({u"Tools"_s, u"Batch Files..."_s})},
        {"Quick Menu > Package Name", [this](Form1 &f, Form2 &) { openPage(f, u"Package Name"_s); }},
    };
    for (const bool typed : {true, false}) {
        for (const Route &r : routes) {
            SCOPED_TRACE(std::string(r.name) + (typed ? ", typed text" : ", header edit"));
            Form1 &f = programWith(writePackage(u"one.pkg"_s, u"EN"_s, u"\"One\""_s,
                                                u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s));
            ASSERT_NO_FATAL_FAILURE(textView(f));
            Form2 &w = openPage(f, u"Package Info"_s);
            if (typed)
                cvtest::typeLastLine(f, u";sink note"_s);
            else
                retypeBox(w, w.Text1, u"6"_s);
            ui.messageAnswers.clear();
            r.run(f, w);
            ASSERT_FALSE(HasFatalFailure());
            if (Form2::isLoaded() && Form2::instance().isVisible())
                closeWindow(Form2::instance());
            compileKey(f);
            if (typed) {
                EXPECT_TRUE(f.session.SessionScript.contains(u";sink note"_s)) << f.session.SessionScript.toStdString();
            } else {
                EXPECT_EQ(headerMajor(f.session.SessionScript), u"6"_s) << f.session.SessionScript.toStdString();
            }
            Form2::unload();
            Form1::unload();
            settle();
        }
    }
}

// Fault: the product line changed in the text and in the header window at
// once ended as two product lines. Now the question comes, and each answer
// keeps one product line, the one it says.
TEST_F(InputSinks, TheProductLineChangedInBothPlacesIsAskedAbout)
{
    for (const MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        SCOPED_TRACE(answer == MsgAnswer::Yes ? "Yes" : "No");
        Form1 &f = programWith(writePackage(u"one.pkg"_s, u"EN"_s, u"\"One\""_s,
                                            u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s));
        ASSERT_NO_FATAL_FAILURE(textView(f));
        Form2 &w = openPage(f, u"Package Info"_s);
        // The text's product line: major 1.
        const QString line = productLines(f.textValue()).value(0);
        ASSERT_TRUE(line.startsWith(u"[0x101F7961],0,0,0"_s)) << line.toStdString();
        QTextCursor c = f.Text1->document()->find(line);
        ASSERT_FALSE(c.isNull());
        activate(&f);
        f.Text1->setTextCursor(c);
        f.Text1->setFocus();
        QTest::keyClicks(f.Text1, QString(line).replace(u"],0,0,0"_s, u"],1,0,0"_s));
        // The window's: minor 4.
        retypeBox(w, w.Text30, u"4"_s);
        ui.messageAnswers = {answer};
        closeWindow(w);
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_TRUE(ui.messages[0].text.startsWith(kBothChanged)) << ui.messages[0].text.toStdString();
        const QStringList lines = productLines(f.session.SessionScript);
        ASSERT_EQ(lines.size(), 1) << f.session.SessionScript.toStdString();
        EXPECT_TRUE(lines[0].startsWith(answer == MsgAnswer::Yes ? u"[0x101F7961],0,4,0"_s : u"[0x101F7961],1,0,0"_s))
            << lines[0].toStdString();
        Form2::unload();
        Form1::unload();
        settle();
    }
}

// Fault: a product line with one name in a two-language package vanished
// from the file at the next Ctrl+S without a word. The open says which line
// the session cannot hold and counts the session as changed.
TEST_F(InputSinks, AnOpenSaysWhichLinesTheSessionCannotHold)
{
    const QString product = u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s;
    const QString path = writePackage(u"two.pkg"_s, u"EN,FR"_s, u"\"Two\",\"Deux\""_s, product);
    Form1 &f = Form1::instance();
    RegisterMainWindowCommands(f);
    f.show();
    activate(&f);
    // Ctrl+O as the user opens it.
    auto ctrlO = [&](const QString &file) {
        platformAnswer = 1;
        ui.fileAnswers = {FileDialogAnswer{true, {file}, 0}};
        QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
        settle();
        ASSERT_EQ(f.session.SessionFilePath, file);
    };
    ctrlO(path);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith(u"two.pkg holds statements the session cannot hold"_s))
        << ui.messages[0].text.toStdString();
    EXPECT_TRUE(ui.messages[0].text.contains(product)) << ui.messages[0].text.toStdString();
    EXPECT_FALSE(f.session.IsSessionSaved);

    // A file every line of which the session holds: nothing said, unchanged.
    const QString one = writePackage(u"one.pkg"_s, u"EN"_s, u"\"One\""_s, product);
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No}; // the changed session is not saved
    ctrlO(one);
    EXPECT_TRUE(ui.messageAnswers.empty());
    EXPECT_TRUE(f.session.IsSessionSaved);
    for (const MessageRequest &m : ui.messages)
        EXPECT_FALSE(m.text.contains(u"cannot hold"_s)) << m.text.toStdString();
    EXPECT_EQ(cvtest::readFile(path).count("Series60ProductID"), 1); // No kept the file as it was
}

// The guards themselves, reached by a route that placed nothing: the typed
// text goes into the session before the compile and the check names the
// route; header pages dropped with an edit are named too.
TEST_F(InputSinks, TheGuardsPlaceFirstAndNameTheRoute)
{
    QStringList reported;
    session::LostInputCheckOff off;
    session::lostInputCheck() = [&reported](const QString &what) { reported << what; };
    Form1 &f = programWith(writePackage(u"one.pkg"_s, u"EN"_s, u"\"One\""_s,
                                        u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s));
    ASSERT_NO_FATAL_FAILURE(textView(f));
    cvtest::typeLastLine(f, u";guard note"_s);
    const QString old = f.session.SessionScript;
    // A change made from the script without the typed line.
    EXPECT_EQ(f.Render(old + u";other change\r\n"_s), Form1::RenderStatus::Cancelled);
    EXPECT_TRUE(f.session.SessionScript.contains(u";guard note"_s));
    EXPECT_TRUE(f.textValue().contains(u";guard note"_s));
    EXPECT_FALSE(f.session.SessionScript.contains(u";other change"_s));
    ASSERT_EQ(reported.size(), 1);

    // A plain recompile of what the view showed is done once the text is in.
    cvtest::typeLastLine(f, u";second note"_s);
    EXPECT_EQ(f.Render(f.session.SessionScript), Form1::RenderStatus::Done);
    EXPECT_TRUE(f.session.SessionScript.contains(u";second note"_s));
    EXPECT_EQ(reported.size(), 2);

    // The header pages dropped with an edit they could not place.
    reported.clear();
    Form2 &w = openPage(f, u"Package Info"_s);
    retypeBox(w, w.Text1, u"6"_s);
    w.hide();
    w.DropHeaderPages();
    EXPECT_EQ(reported.size(), 1);
    session::lostInputCheck() = nullptr;
}

} // namespace
