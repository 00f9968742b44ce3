// The windows Corvane's menus open, used as a user uses them: opened from
// the menu bar with the mouse and keys, then left without a change.
#include "app/MainCommands.h"
#include "dialogs/ui/Form7.h"
#include "packaging/ui/BuildCommands.h"
#include "packaging/ui/Form15.h"
#include "packaging/ui/Form16.h"
#include "entryeditor/ui/Form3.h"
#include "explorer/ui/BatchFilesFace.h"
#include "header/ui/Form11.h"
#include "MainWindowFixture.h"
#include "mainwindow/ui/TabStrip.h"
#include "preferences/ui/Form2.h"
#include "UserEvents.h"
#include "platform/ui/WidgetInteraction.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class MenuWindows : public explorertest::MainWindowFixture
{
protected:
    ScriptedInteraction ui;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        useOwnToolFolder();
        BatchFilesFace::hooks = {};
        BatchFilesFace::hooks.commandLine = [] { return QStringList(); };
        buildui::hooks.runAmbrik = [] { return std::shared_ptr<desktop::StartedRun>(); };
    }
    void TearDown() override
    {
        QWidget *main = Form1::isLoaded() ? &Form1::instance() : nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != main && w->isVisible())
                w->hide();
        Form3::Unload();
        Form2::unload();
        Form2::Form2Page = 0;
        explorertest::unloadBatchFiles();
        cvtest::settleEvents();
        MainWindowFixture::TearDown();
        BatchFilesFace::hooks = {};
        buildui::hooks = {};
    }

    // A small session opened through File > Open Session.
    void openSession(Form1 &m, const QString &name)
    {
        const QString path = cvtest::testDir() + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path)) {
            ASSERT_TRUE(cvtest::writeFile(cvtest::testDir() + QStringLiteral("/a.txt"), "a"));
            ASSERT_TRUE(cvtest::writeFile(path, "&EN\r\n#{\"App\"},(0x01000001),1,0,0\r\n"
                                                "\"a.txt\"-\"!:\\system\\apps\\app\\a.txt\"\r\n"));
        }
        ui.fileAnswers.push_back(FileDialogAnswer{true, {path}, 0});
        m.action(QStringLiteral("mnOpen"))->trigger();
        cvtest::settleEvents();
        ASSERT_EQ(m.session.SessionFilePath, path);
        ASSERT_TRUE(m.session.IsSessionSaved);
    }

    // The same session kept as a package file (Save Session As): Project
    // Properties are a package or session file's.
    void openPackageFile(Form1 &m, const QString &name)
    {
        openSession(m, name + QStringLiteral(".pkg"));
        const QString path = cvtest::testDir() + QLatin1Char('/') + name + QStringLiteral(".cpf");
        ui.fileAnswers.push_back(FileDialogAnswer{true, {path}, 0});
        cvtest::chooseFromMenuBar(&m, {"File", "Save Session As..."});
        cvtest::settleEvents();
        ASSERT_EQ(m.session.SessionFilePath, path);
        ASSERT_TRUE(m.session.IsSessionSaved);
    }

    static QSet<QWidget *> shownWindows()
    {
        QSet<QWidget *> shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu *>(w))
                shown.insert(w);
        return shown;
    }

    // A menu item chosen from the bar: the title clicked, the item reached
    // by keys. The window it opened, if one.
    static QWidget *chooseOpening(Form1 &m, const QStringList &path)
    {
        const QSet<QWidget *> before = shownWindows();
        m.activateWindow();
        cvtest::chooseFromMenuBar(&m, path);
        cvtest::settleEvents();
        QWidget *opened = nullptr;
        QTest::qWaitFor([&] {
            for (QWidget *w : shownWindows())
                if (!before.contains(w))
                    opened = w;
            return opened != nullptr;
        }, 2000);
        return opened;
    }

    static QAbstractButton *button(QWidget *w, const QString &caption)
    {
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text().remove(QLatin1Char('&')).trimmed() == caption)
                return b;
        return nullptr;
    }

    static bool tabMarked(Form1 &m) { return m.XTab1->activeBackColor() == TabStrip::fromColorRef(255); }
};

} // namespace

// Every window of the Extras and Tools menus opened on a saved session and
// left without a change (its Cancel or Close, OK where it offers one on
// what it showed, else the window's close box) leaves the session saved:
// Exit asks nothing.
TEST_F(MenuWindows, WindowsLeftWithoutAChangeLeaveTheSessionSaved)
{
    Form1 &m = Form1::instance();
    RegisterMainWindowCommands(m);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    openPackageFile(m, QStringLiteral("app"));

    const struct
    {
        QStringList path;
        const char *leave; // the button that leaves the window, "" for its close box
    } visits[] = {
        {{"Extras", "File Title", "Device Platform"}, "Cancel"},
        {{"Extras", "File Title", "Package Info"}, ""},
        {{"Extras", "File Title", "Package Name"}, ""},
        {{"Extras", "File Title", "Vendor Name / Logo"}, ""},
        {{"Extras", "Entries", "Copy Files"}, ""},
        {{"Extras", "Entries", "Comment"}, ""},
        {{"Extras", "Change Device Platform"}, "Cancel"},
        {{"Extras", "Configurations"}, "Cancel"},
        {{"Extras", "Configurations"}, "OK"},
        {{"Extras", "Font Setting..."}, ""},
        {{"Extras", "Project Properties"}, "Close"},
        {{"Extras", "Project Properties"}, "OK"},
        {{"Tools", "Digitally Sign Tools"}, ""},
        {{"Tools", "Collect Files", "From Search..."}, ""},
    };
    for (const auto &v : visits) {
        const QString where = v.path.join(QStringLiteral(" > ")) + QStringLiteral(", left by ")
                              + (*v.leave ? QString::fromLatin1(v.leave) : QStringLiteral("its close box"));
        SCOPED_TRACE(where.toStdString());
        QPointer<QWidget> w = chooseOpening(m, v.path);
        ASSERT_NE(w, nullptr) << "no window opened";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        if (*v.leave) {
            QAbstractButton *b = button(w, QLatin1String(v.leave));
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            w->close();
        }
        cvtest::settleEvents();
        EXPECT_TRUE(!w || !w->isVisible()) << "the window stayed";
        EXPECT_TRUE(m.session.IsSessionSaved);
        m.session.IsSessionSaved = true; // the next window starts from a saved session
    }
    ui.messages.clear();
    cvtest::chooseFromMenuBar(&m, {"File", "Exit"});
    cvtest::settleEvents();
    EXPECT_TRUE(ui.messages.isEmpty()) << qPrintable(ui.messages.value(0).text);
}

// The session tab shows "changed" exactly when Close would ask to save:
// after Change Device Platform and after OK in Project Properties (both
// left the tab unmarked while Close asked), and no longer once saved.
TEST_F(MenuWindows, TheTabShowsChangedExactlyWhenCloseWouldAsk)
{
    Form1 &m = Form1::instance();
    RegisterMainWindowCommands(m);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    openPackageFile(m, QStringLiteral("app"));
    ASSERT_FALSE(tabMarked(m));

    const auto marked = [&] { return QTest::qWaitFor([&] { return tabMarked(m); }, 5000); };
    // Change Device Platform: the other platform, OK. The tab then says
    // what Close would do.
    {
        QWidget *w = chooseOpening(m, {"Extras", "Change Device Platform"});
        ASSERT_NE(w, nullptr);
        Form11 &d = Form11::instance();
        QRadioButton *other = m.session.TargetPlatform == 0 ? d.Option2 : d.Option1;
        QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(6, other->height() / 2));
        ui.messageAnswers.push_back(MsgAnswer::Yes); // the switch's question, if asked
        QTest::mouseClick(d.Command1, Qt::LeftButton);
        cvtest::settleEvents();
        if (!m.session.IsSessionSaved)
            EXPECT_TRUE(marked()) << "Close would ask, the tab shows nothing";
        m.session.IsSessionSaved = false;
        EXPECT_TRUE(marked()) << "Close would ask, the tab shows nothing";
    }
    // Saved: unmarked; then Project Properties' OK with a new owner.
    cvtest::chooseFromMenuBar(&m, {"File", "Save Session"});
    cvtest::settleEvents();
    ASSERT_TRUE(m.session.IsSessionSaved);
    EXPECT_FALSE(tabMarked(m));
    {
        QWidget *w = chooseOpening(m, {"Extras", "Project Properties"});
        ASSERT_NE(w, nullptr);
        auto *d = qobject_cast<Form7 *>(w);
        ASSERT_NE(d, nullptr);
        d->Text3->setFocus();
        QTest::keyClicks(d->Text3, QStringLiteral("Ann"));
        QTest::mouseClick(d->Command3, Qt::LeftButton);
        cvtest::settleEvents();
        ASSERT_FALSE(m.session.IsSessionSaved);
        EXPECT_TRUE(marked()) << "Close would ask, the tab shows nothing";
    }
    // Close asks, as the tab said.
    ui.messages.clear();
    ui.messageAnswers.push_back(MsgAnswer::No);
    cvtest::chooseFromMenuBar(&m, {"File", "Close Session"});
    cvtest::settleEvents();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("has changed")));
    EXPECT_FALSE(tabMarked(m));
}

// A session's target is its own: one session's Target SIS File does not
// carry into the package opened after it (its Project Properties showed
// it, and their OK made it that package's target).
TEST_F(MenuWindows, EachSessionKeepsItsOwnTarget)
{
    Form1 &m = Form1::instance();
    RegisterMainWindowCommands(m);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    const QString dir = cvtest::testDir();
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/out")));
    const QString myTarget = dir + QStringLiteral("/out/myapp.sisx");
    ASSERT_TRUE(cvtest::writeFile(myTarget, "an earlier build"));

    // c.cpf: a package file of its own, no target.
    openSession(m, QStringLiteral("c.pkg"));
    ui.fileAnswers.push_back(FileDialogAnswer{true, {dir + QStringLiteral("/c.cpf")}, 0});
    cvtest::chooseFromMenuBar(&m, {"File", "Save Session As..."});
    cvtest::settleEvents();
    ASSERT_TRUE(QFileInfo::exists(dir + QStringLiteral("/c.cpf")));
    // myapp.csd: its target set in Project Properties, saved, closed.
    openSession(m, QStringLiteral("myapp.pkg"));
    ui.fileAnswers.push_back(FileDialogAnswer{true, {dir + QStringLiteral("/myapp.csd")}, 0});
    cvtest::chooseFromMenuBar(&m, {"File", "Save Session As..."});
    cvtest::settleEvents();
    {
        auto *d = qobject_cast<Form7 *>(chooseOpening(m, {"Extras", "Project Properties"}));
        ASSERT_NE(d, nullptr);
        d->Text4->setFocus();
        d->Text4->selectAll();
        QTest::keyClicks(d->Text4, myTarget);
        QTest::mouseClick(d->Command3, Qt::LeftButton);
        cvtest::settleEvents();
    }
    cvtest::chooseFromMenuBar(&m, {"File", "Save Session"});
    cvtest::settleEvents();
    ASSERT_TRUE(QFileInfo::exists(dir + QStringLiteral("/myapp.csd")));
    ASSERT_TRUE(m.session.IsSessionSaved);

    // c.cpf opened next: its Project Properties name no other target.
    ui.fileAnswers.push_back(FileDialogAnswer{true, {dir + QStringLiteral("/c.cpf")}, 0});
    cvtest::chooseFromMenuBar(&m, {"File", "Open Session"});
    cvtest::settleEvents();
    ASSERT_EQ(m.session.SessionFilePath, dir + QStringLiteral("/c.cpf"));
    {
        auto *d = qobject_cast<Form7 *>(chooseOpening(m, {"Extras", "Project Properties"}));
        ASSERT_NE(d, nullptr);
        EXPECT_NE(d->Text4->text(), myTarget);
        QTest::mouseClick(d->Command3, Qt::LeftButton);
        cvtest::settleEvents();
    }
    EXPECT_NE(m.session.OutputSisPath, myTarget);
    EXPECT_EQ(cvtest::readFile(myTarget), QByteArray("an earlier build"));
}

// Key passwords typed into their boxes are masked, as in every password
// box: Digitally Sign Tools (both), the Certificate Query and Package
// Info's Private Key Password.
TEST_F(MenuWindows, KeyPasswordBoxesAreMasked)
{
    Form1 &m = Form1::instance();
    RegisterMainWindowCommands(m);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    openSession(m, QStringLiteral("app.pkg"));
    QWidget *tools = chooseOpening(m, {"Tools", "Digitally Sign Tools"});
    ASSERT_NE(tools, nullptr);
    Form15 *sign = Form15::loaded();
    ASSERT_NE(sign, nullptr);
    QWidget *info = chooseOpening(m, {"Extras", "File Title", "Package Info"});
    ASSERT_NE(info, nullptr);
    const struct
    {
        const char *where;
        QLineEdit *box;
    } boxes[] = {
        {"Digitally Sign Tools, the key's Password", sign->Text27},
        {"Digitally Sign Tools, the signing Password", sign->Text42},
        {"Certificate Query", Form16::instance().Text27},
        {"Package Info", Form2::instance().Text9},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.where);
        ASSERT_NE(b.box, nullptr);
        b.box->clear();
        if (b.box->isVisible() && b.box->isEnabled())
            QTest::keyClicks(b.box, QStringLiteral("s3cret"));
        else
            b.box->setText(QStringLiteral("s3cret")); // shown on the older platform only
        EXPECT_EQ(b.box->text(), QStringLiteral("s3cret"));
        EXPECT_FALSE(b.box->displayText().contains(QStringLiteral("s3cret"))) << qPrintable(b.box->displayText());
    }
    Form16::instance().hide();
}

// F3's replace question in the box a user sees, where Enter takes the
// default button. A file named as the build's target in Package Info's
// "Save SIS File As" is not the session's own target (its Project
// Properties' Target SIS File): the box defaults to No and Enter keeps the
// file's bytes. The session's own target defaults to Yes.
TEST_F(MenuWindows, F3sReplaceQuestionDefaultsToNoForAFileNotChosenAsTheSessionsTarget)
{
    Form1 &m = Form1::instance();
    RegisterMainWindowCommands(m);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    Module1::ReadSetting("Corvane", "general", "asksavesis", "True");
    Module1::WriteSetting("Corvane", "general", "asksavesis", "False"); // "Always ask to save SIS file" off
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(1); };
    const QString dir = cvtest::testDir();
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/out")));
    const QString target = dir + QStringLiteral("/out/myapp.sisx");
    const QByteArray earlier = "an earlier build of myapp";
    ASSERT_TRUE(cvtest::writeFile(target, earlier));

    // myapp.csd: a session file of its own, saved and opened again.
    openSession(m, QStringLiteral("myapp.pkg"));
    ui.fileAnswers.push_back(FileDialogAnswer{true, {dir + QStringLiteral("/myapp.csd")}, 0});
    cvtest::chooseFromMenuBar(&m, {"File", "Save Session As..."});
    cvtest::settleEvents();

    const struct
    {
        const char *named;
        bool own;
        QMessageBox::StandardButton byDefault;
    } cases[] = {
        {"in Package Info", false, QMessageBox::No},
        {"as the Project Properties' Target SIS File", true, QMessageBox::Yes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        // myapp.csd opened afresh, its changes let go.
        if (!m.session.IsSessionSaved)
            ui.messageAnswers.push_back(MsgAnswer::No);
        ui.fileAnswers.push_back(FileDialogAnswer{true, {dir + QStringLiteral("/myapp.csd")}, 0});
        cvtest::chooseFromMenuBar(&m, {"File", "Open Session"});
        cvtest::settleEvents();
        ASSERT_EQ(m.session.SessionFilePath, dir + QStringLiteral("/myapp.csd"));
        ASSERT_TRUE(m.session.TargetSisFile.isEmpty());
        if (c.own) {
            auto *d = qobject_cast<Form7 *>(chooseOpening(m, {"Extras", "Project Properties"}));
            ASSERT_NE(d, nullptr);
            d->Text4->setFocus();
            d->Text4->selectAll();
            QTest::keyClicks(d->Text4, target);
            QTest::mouseClick(d->Command3, Qt::LeftButton);
        } else {
            QWidget *w = chooseOpening(m, {"Extras", "File Title", "Package Info"});
            ASSERT_EQ(w, &Form2::instance());
            Form2 &info = Form2::instance();
            info.Text4->setFocus();
            info.Text4->selectAll();
            QTest::keyClicks(info.Text4, target);
            info.close();
        }
        cvtest::settleEvents();
        ASSERT_EQ(m.session.OutputSisPath, target);
        ASSERT_EQ(m.session.TargetSisFile.isEmpty(), !c.own);

        // The boxes shown from here; the user at them: Enter in the replace
        // question (in the own target's, a click on No), any other window
        // refused and named.
        WidgetInteraction shown(WidgetInteraction::Mode::AlwaysShow);
        UserInteraction *scripted = UserInteraction::setInstance(&shown);
        QString asked, other;
        QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            auto *box = qobject_cast<QMessageBox *>(d);
            if (!box || !asked.isEmpty()) {
                other += d->windowTitle() + QStringLiteral(": ") + (box ? box->text() : QString()) + QLatin1Char(' ');
                d->reject();
                return;
            }
            asked = box->text();
            byDefault = box->standardButton(box->defaultButton());
            if (c.own) {
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            } else {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus && focus->window() == box ? focus : box, Qt::Key_Return);
            }
        });
        user.start(50);
        m.raise();
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m, 3000));
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == &m ? focus : static_cast<QWidget *>(&m), Qt::Key_F3);
        cvtest::settleEvents();
        user.stop();
        UserInteraction::setInstance(scripted);

        EXPECT_EQ(asked, target + QStringLiteral(" already exists.\r\nDo you want to replace it?"));
        EXPECT_TRUE(other.isEmpty()) << qPrintable(other);
        EXPECT_EQ(byDefault, c.byDefault);
        EXPECT_FALSE(m.state.IsBuildActive);
        EXPECT_EQ(cvtest::readFile(target), earlier);
    }
}
