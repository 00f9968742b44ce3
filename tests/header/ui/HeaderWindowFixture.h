#pragma once
// The header window on the real main window, as its tests drive it: the
// program's windows with their File, Edit and Extras commands, files opened
// through File > Open Session, pages opened from the Package palette, and
// keys, clicks and dialogs as a user gives them.

#include "packaging/ui/BuildCommands.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/extra/ui/HeaderCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "dialogs/ui/Form12.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "preferences/ui/Form2.h"
#include "session/PkgTextFile.h"
#include "shell/Module1.h"

#include "MainWindowTest.h"
#include "Patience.h"
#include "ScreenShot.h"
#include "TestSupport.h"
#include "UserEvents.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Texts as texts in the failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{' << l.join(u" | "_s).toStdString() << '}';
}
inline void PrintTo(const QColor &c, std::ostream *os)
{
    *os << c.name().toStdString();
}

namespace {

inline void settle()
{
    cvtest::settleEvents();
    QTest::qWait(10);
}

// The PKG view shown, by a click on its caption box as the user shows it.
inline void showTextView(Form1 &f)
{
    if (!f.Text1->isVisible()) {
        QTest::mouseClick(f.Picture4, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
    }
    ASSERT_TRUE(f.Text1->isVisible());
}

// Makes w the active window, as the window manager does when the user
// clicks it or the window above it goes away.
inline void activate(QWidget *w)
{
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w, 2000);
    settle();
}

// Types text key by key into whatever has the keyboard focus, as a
// keyboard does: a box that loses the focus half-way loses the rest.
inline void typeKeys(const QString &text)
{
    for (QChar c : text) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, QString(c));
    }
}

inline void clickInto(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 4, w->height() / 2));
    settle();
}

// Empties a box as a user does: everything selected, then Delete.
inline void emptyBox(QLineEdit *box)
{
    clickInto(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
}

// A box emptied, then the new text typed key by key.
inline void retype(QLineEdit *box, const QString &text)
{
    emptyBox(box);
    typeKeys(text);
}

inline void clickTab(Form2 &w, int tab)
{
    QTabBar *bar = w.XTab1->bar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->count() > tab && bar->isVisible(); }, cvtest::kPatienceMs));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    // The Prerequisites tab waits for its compile on a 200 ms timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.XTab1->currentTab() == tab && w.XTab1->isEnabled(); }, cvtest::kPatienceMs));
    settle();
}

inline void doubleClickRow(QTreeWidget *list, int row)
{
    QTreeWidgetItem *item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    cvtest::doubleClick(list->viewport(), list->visualItemRect(item).center());
}

// What the user does in the "Input" dialog the next double click opens,
// typed once the dialog has the focus. A dialog the keys leave open is
// closed after a while, so that a fault fails the test instead of hanging it.
inline void inInputDialog(const std::function<void(Form12 &)> &keys)
{
    Form12::onShown = [keys](Form12 &d) {
        activate(&d);
        QTimer::singleShot(5000, &d, [&d] { d.reject(); });
        keys(d);
    };
}

inline void pressKey(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

// File dialogs answered as scripted, each after a modal window was up
// over the one that asked, as a real picker is: the asker is active again
// when it closes.
class ModalPicker : public ScriptedInteraction
{
public:
    FileDialogAnswer fileDialog(const FileDialogRequest &request) override
    {
        QDialog d(QApplication::activeWindow());
        d.setWindowTitle(request.title);
        QTimer::singleShot(0, &d, [&d] {
            activate(&d);
            d.reject();
        });
        d.exec();
        return ScriptedInteraction::fileDialog(request);
    }
};

inline QStringList rowTexts(QTreeWidget *list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

inline QString fixtureText(const QString &name)
{
    return session::decodePkgText(cvtest::readFile(cvtest::fixture(u"pkg/"_s + name)));
}

// A Symbian 9 package made from a fixture, carrying every kind of value the
// header pages hold: the Nokia N73 product line, a dependency, a logo and a
// signature with a password, besides its two languages and vendors.
inline QString writeRichPackage()
{
    QString text = fixtureText(u"v9-eka2l1-ifblock.pkg"_s);
    const QString after = u":\"EKA2L1\""_s;
    text.replace(after, after + u"\r\n[0x200005FB],0,0,0,{\"NokiaN73ProductID\",\"NokiaN73ProductID\"}"
                                 "\r\n(0x10001234),1,0,0,{\"Lib\",\"Lib FR\"}"
                                 "\r\n=\"logo.gif\", \"image/gif\", \"\""
                                 "\r\n*\"old.key\",\"old.cer\",KEY=\"secret\""_s);
    const QString path = cvtest::testDir() + u"/n73.pkg"_s;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
}

// Answers as scripted; `asked` sees each message box as it comes.
class WatchedInteraction : public ScriptedInteraction
{
public:
    std::function<void(const MessageRequest &)> asked;
    MsgAnswer message(const MessageRequest &request) override
    {
        if (asked)
            asked(request);
        return ScriptedInteraction::message(request);
    }
};

// No outside program runs: the deployment agent writes no tools and the
// main window starts nothing.
inline void holdOutsidePrograms()
{
    buildui::hooks = {};
    buildui::hooks.runAmbrik = [] { return std::shared_ptr<desktop::StartedRun>(); };
    Form1::hooks.startProgram = [](const QString &, const QStringList &) { return false; };
}

class HeaderWindowTest : public cvtest::MainWindowTest
{
protected:
    WatchedInteraction ui;
    int platformAnswer = 1;

    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        useOwnToolFolder();
        Form1::hooks.askPlatform = [this](int) { return std::optional<int>(platformAnswer); };
    }
    void TearDown() override
    {
        Form12::onShown = nullptr;
        Form2::unload();
        Form2::Form2Page = 0;
        Form2::Form2StartTab = 0;
        cvtest::MainWindowTest::TearDown();
        Module1::ToolFolder.clear();
    }
    // The main window as the program has it, with its File, Edit and
    // Extras commands.
    Form1 &window()
    {
        Form1 &f = Form1::instance();
        RegisterSessionCommands(f);
        lifecycleui::RegisterLifecycleCommands(f);
        RegisterExtraCommands(f);
        RegisterHeaderCommands(f);
        f.show();
        activate(&f);
        return f;
    }
    // A fresh start of the program.
    Form1 &restart()
    {
        Form2::unload();
        Form1::unload();
        settle();
        return window();
    }
    // File > Open Session on a PKG file of a platform, No to saving the
    // session before.
    void openFile(Form1 &f, const QString &path, int platform)
    {
        platformAnswer = platform;
        const bool asks = !f.session.SessionFilePath.isEmpty() && !f.session.IsSessionSaved;
        ui.fileAnswers = {FileDialogAnswer{true, {path}, 0}};
        if (asks)
            ui.messageAnswers = {MsgAnswer::No};
        f.action(u"mnOpen"_s)->trigger();
        settle();
        ASSERT_EQ(f.session.SessionFilePath, path);
        ASSERT_TRUE(ui.messageAnswers.empty());
    }
    // A double click on an entry of the Package palette.
    Form2 &openPage(Form1 &f, const QString &page)
    {
        const QList<QTreeWidgetItem *> found = f.TreeView3->findItems(page, Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1);
        f.TreeView3->scrollToItem(found.value(0));
        cvtest::doubleClick(f.TreeView3->viewport(), f.TreeView3->visualItemRect(found.value(0)).center());
        settle();
        Form2 &w = Form2::instance();
        EXPECT_TRUE(w.isVisible());
        activate(&w);
        return w;
    }
    static void closeWindow(Form2 &w)
    {
        w.close();
        settle();
    }
    // The script after opening a file and its Package Info, closed again.
    QString scriptAfterPackageInfo(Form1 &f, const QString &path, int platform)
    {
        openFile(f, path, platform);
        closeWindow(openPage(f, u"Package Info"_s));
        return f.session.SessionScript;
    }
    // Edit > Undo (or another item of the Edit menu) clicked in the menu.
    static void clickUndo(Form1 &f, const QString &item = u"mnUndo1"_s)
    {
        activate(&f);
        QMenu *ed = f.menu(u"mnEd"_s);
        ed->popup(f.mapToGlobal(QPoint(10, 10)));
        settle();
        QAction *undo = f.action(item);
        ASSERT_TRUE(undo->isEnabled());
        QTest::mouseClick(ed, Qt::LeftButton, {}, ed->actionGeometry(undo).center());
        settle();
    }
};

} // namespace
