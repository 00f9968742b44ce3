// F1 in each window that has a help page of its own: the topic it passes
// to help opens a page of the help file that names that window (the
// header window's four pages, Configurations, Font Setting, Batch Files,
// the SIS Explorer, the Certificate Query and Digitally Sign Tools).
#include "app/MainCommands.h"
#include "packaging/ui/BuildCommands.h"
#include "packaging/ui/Form15.h"
#include "packaging/ui/Form16.h"
#include "dialogs/ui/Form7.h"
#include "header/ui/Form11.h"
#include "HeldRun.h"
#include "converter/ui/Form1.h"
#include "dialogs/ui/Form12.h"
#include "dialogs/ui/Form10.h"
#include "dialogs/ui/Form5.h"
#include "dialogs/ui/Form6.h"
#include "entryeditor/ui/Form3.h"
#include "explorer/ui/BatchFilesFace.h"
#include "help/HelpLookup.h"
#include "help/HelpTopics.h"
#include "help/ui/HelpWindow.h"
#include "MainWindowFixture.h"
#include "../../header/ui/HeaderWindowFixture.h"
#include "mainwindow/ui/TabStrip.h"
#include "preferences/ui/Form2.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QResource>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class WindowHelp : public explorertest::MainWindowFixture
{
protected:
    RecordingHelpViewer viewer;
    ScriptedInteraction ui;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Module1::InstallFolder = cvtest::binDir(); // the help file is there
        BatchFilesFace::hooks = {};
        BatchFilesFace::hooks.commandLine = [] { return QStringList(); };
        buildui::hooks.runAmbrik = [] { return std::shared_ptr<desktop::StartedRun>(); };
        rcc = cvtest::binDir() + "/Corvane-help.rcc";
        ASSERT_TRUE(QResource::registerResource(rcc, help::kResourceRoot));
    }
    void TearDown() override
    {
        QResource::unregisterResource(rcc, help::kResourceRoot);
        if (Form15 *d = Form15::loaded())
            d->close();
        if (Form16 *d = Form16::loaded()) {
            d->ProceedClicked = true;
            d->unload();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        explorertest::unloadBatchFiles();
        Form2::unload();
        Form2::Form2Page = 0;
        MainWindowFixture::TearDown();
        BatchFilesFace::hooks = {};
        buildui::hooks = {};
        Module1::InstallFolder.clear();
    }
    static QString page(int id)
    {
        QFile f(help::PagePath(id));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // F1 pressed in the active window, as a user does: the topic it asked
    // for, whose page must name the window's caption (without a file name
    // after " - ").
    // F1 pressed in `w` made active, on the widget the window gave the
    // focus: the topic asked for, -1 when the window never became active,
    // 0 when nothing was asked.
    int pressF1In(QWidget *w)
    {
        w->show();
        w->raise();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w, 3000))
            return -1;
        const qsizetype before = viewer.requests.size();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == w ? focus : w, Qt::Key_F1);
        return viewer.requests.size() == before + 1 ? viewer.requests.back().contextId : 0;
    }
    void expectHelpNamesWindow(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        const int topic = pressF1In(w);
        ASSERT_NE(topic, -1) << "not active: " << qPrintable(w->windowTitle());
        ASSERT_NE(topic, 0) << "no page asked for: " << qPrintable(w->windowTitle());
        const QString caption = w->windowTitle().section(QStringLiteral(" - "), 0, 0);
        const QString text = page(topic);
        EXPECT_FALSE(text.isEmpty()) << "no page for topic " << topic;
        EXPECT_TRUE(text.contains("<h2>" + caption, Qt::CaseInsensitive) || text.contains("<title>" + caption))
            << "topic " << topic << " does not name " << qPrintable(caption);
        EXPECT_NE(topic, 1) << qPrintable(caption);
        topics << topic;
    }
    QString rcc;
    QList<int> topics;
};

} // namespace

TEST_F(WindowHelp, EveryWindowsF1OpensThePageThatNamesIt)
{
    Form1 &m = Form1::instance();
    m.show();

    // The header window on each of its pages, opened and then by its tabs.
    for (int p = 1; p <= 4; ++p) {
        Form2 &f = Form2::instance();
        f.OpenHeaderPage(p);
        expectHelpNamesWindow(&f);
    }
    Form2::unload();
    Form2::Form2Page = 0;
    Form2::instance().openConfigurations();
    expectHelpNamesWindow(&Form2::instance());
    Form2::instance().openFontSetting();
    expectHelpNamesWindow(&Form2::instance());
    Form2::unload();

    Form1::LoadBatchForm();
    expectHelpNamesWindow(Form1::BatchFilesWindow());
    explorertest::unloadBatchFiles();

    Form1::LoadExplorerForm();
    expectHelpNamesWindow(Form1::ExplorerWindow());
    Form1::ExplorerWindow()->hide();

    Form15::mnMK_Click();
    expectHelpNamesWindow(Form15::loaded());
    Form15::loaded()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    expectHelpNamesWindow(&Form16::instance());

    // Each window its own page.
    QList<int> distinct = topics;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), topics.size());
}

// The windows that share a page with others (the menus' page describes
// Search Files and Find; the text viewer shows the SIS Explorer's scripts):
// F1 in each, with the focus where the window puts it, opens that page.
TEST_F(WindowHelp, F1InTheSmallWindowsOpensThePageThatDescribesThem)
{
    Form1 &m = Form1::instance();
    m.show();
    {
        Form6 &search = Form6::Open();
        EXPECT_EQ(pressF1In(&search), help::kMenusTopic) << "Search Files";
        EXPECT_TRUE(page(help::kMenusTopic).contains(QStringLiteral("\"Search Files\"")));
        delete &search;
    }
    {
        Form5 &find = Form5::instance();
        EXPECT_EQ(pressF1In(&find), help::kMenusTopic) << "Find";
        find.close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        Form10 &viewerWindow = Form10::Open(QStringLiteral("&EN\r\n"), QStringLiteral("Uncompiled PKG Script"));
        EXPECT_EQ(pressF1In(&viewerWindow), help::ExplorerTopic) << "the text viewer";
        Form10::Unload();
    }
}

namespace {

// The windows shown now, menus left out.
QSet<QWidget *> shownWindows()
{
    QSet<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu *>(w))
            shown.insert(w);
    return shown;
}

// The window shown since `before`, waited for; null when none came.
QWidget *windowShownSince(const QSet<QWidget *> &before)
{
    QWidget *opened = nullptr;
    QTest::qWaitFor([&] {
        for (QWidget *w : shownWindows())
            if (!before.contains(w))
                opened = w;
        return opened != nullptr;
    }, 3000);
    return opened;
}

// Whether a page describes the window of this caption: its title or a
// heading holds the caption, or its text names it in quotes (the menus'
// page names "Search Files" and "Find..." so), letter case ignored.
bool pageDescribes(const QString &html, const QString &caption)
{
    const QRegularExpression heading(QStringLiteral("<(?:title|h2|h3)>([^<]*)<"));
    for (auto h = heading.globalMatch(html); h.hasNext();)
        if (h.next().captured(1).contains(caption, Qt::CaseInsensitive))
            return true;
    return html.contains(QLatin1Char('"') + caption, Qt::CaseInsensitive);
}

} // namespace

// Every window a menu of Corvane opens on a session, opened as a user
// opens it (the item's own key, else its menu title clicked and the item
// reached by keys): F1 in it asks for one page, the one that describes
// that window, and that page names the window's caption. A window whose F1
// does nothing, or reaches the main window's Help instead, fails here.
// (The About window is a picture without a caption that any key closes.)
TEST_F(WindowHelp, F1InEveryWindowTheMenusOpenOpensThePageThatDescribesIt)
{
    Form1 &m = Form1::instance();
    RegisterMainWindowCommands(m);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(1); };
    // A Symbian 9 session kept in a package file: every item of the menus
    // can be chosen (Project Properties are a package file's).
    const auto openSession = [&] {
        const QString dir = cvtest::testDir();
        ASSERT_TRUE(cvtest::writeFile(dir + "/a.txt", "a"));
        ASSERT_TRUE(cvtest::writeFile(dir + "/app.pkg", ";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0xE0000001),1,0,0\r\n"
                                                         "\"a.txt\"-\"!:\\data\\a.txt\"\r\n"));
        ui.fileAnswers.push_back(FileDialogAnswer{true, {dir + "/app.pkg"}, 0});
        cvtest::chooseFromMenuBar(&m, {"File", "Open Session"});
        settle();
        ui.fileAnswers.push_back(FileDialogAnswer{true, {dir + "/app.cpf"}, 0});
        cvtest::chooseFromMenuBar(&m, {"File", "Save Session As..."});
        settle();
        ASSERT_EQ(m.session.SessionFilePath, dir + "/app.cpf");
    };

    const struct
    {
        QStringList item; // its place in the menu bar
        Qt::Key key;      // its own key, pressed in place of the menu
        int topic;
    } items[] = {
        {{"File", "Open Session"}, Qt::Key_unknown, -1},
        {{"Tools", "Collect Files", "From Search..."}, Qt::Key_unknown, help::kMenusTopic},
        {{"Extras", "File Title", "Device Platform"}, Qt::Key_unknown, help::DevicePlatformTopic},
        {{"Extras", "File Title", "Package Info"}, Qt::Key_unknown, help::PackageInfoTopic},
        {{"Extras", "File Title", "Package Name"}, Qt::Key_unknown, help::PackageNameTopic},
        {{"Extras", "File Title", "Prerequisites"}, Qt::Key_unknown, help::PrerequisitesTopic},
        {{"Extras", "File Title", "Vendor Name / Logo"}, Qt::Key_unknown, help::VendorLogoTopic},
        {{"Extras", "Entries", "Copy Files"}, Qt::Key_unknown, 11},
        {{"Extras", "Entries", "Embedded SIS File"}, Qt::Key_unknown, 12},
        {{"Extras", "Entries", "Show Text"}, Qt::Key_unknown, 13},
        {{"Extras", "Entries", "Remove Files"}, Qt::Key_unknown, 14},
        {{"Extras", "Entries", "Option List"}, Qt::Key_unknown, 15},
        {{"Extras", "Entries", "Condition Blocks"}, Qt::Key_unknown, 16},
        {{"Extras", "Entries", "Comment"}, Qt::Key_unknown, 17},
        {{"Extras", "Entries", "Manual Script"}, Qt::Key_unknown, 19},
        {{"Extras", "Change Device Platform"}, Qt::Key_unknown, help::DevicePlatformTopic},
        {{"Extras", "Configurations"}, Qt::Key_unknown, help::ConfigurationsTopic},
        {{"Extras", "Font Setting..."}, Qt::Key_unknown, help::FontSettingTopic},
        {{"Extras", "Project Properties"}, Qt::Key_unknown, help::ProjectPropertiesTopic},
        // The PKG text view's Edit menu.
        {{"Extras", "Switch Window"}, Qt::Key_unknown, 0},
        {{"Edit", "Find..."}, Qt::Key_unknown, help::kMenusTopic},
        {{"Extras", "Switch Window"}, Qt::Key_unknown, 0},
    };
    for (const auto &i : items) {
        SCOPED_TRACE(i.item.join(QStringLiteral(" > ")).toStdString());
        if (i.item.last() == QLatin1String("Close Session"))
            m.session.IsSessionSaved = true;
        if (i.topic == -1) {
            ASSERT_NO_FATAL_FAILURE(openSession());
            continue;
        }
        const QSet<QWidget *> before = shownWindows();
        m.raise();
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m, 3000));
        if (i.key != Qt::Key_unknown) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == &m ? focus : static_cast<QWidget *>(&m), i.key);
        } else {
            cvtest::chooseFromMenuBar(&m, i.item);
        }
        settle();
        if (!i.topic)
            continue;
        QPointer<QWidget> w = windowShownSince(before);
        ASSERT_TRUE(w) << "no window opened";
        const QString caption = w->windowTitle();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(pressF1In(w), i.topic);
        EXPECT_TRUE(pageDescribes(page(i.topic), caption)) << "page " << i.topic;
        if (w == Form3::loaded())
            Form3::Unload();
        else
            w->close();
        settle();
    }
    EXPECT_TRUE(ui.messages.isEmpty()) << qPrintable(ui.messages.value(0).text);

}

TEST_F(WindowHelp, F1InTheEntryEditorOpensThePageOfTheShownKindWhereverTheFocusIs)
{
    Form1 &m = Form1::instance();
    RegisterMainWindowCommands(m);
    m.show();
    // Each kind of entry from the main window's own menu, as a user opens
    // it; F1 with the focus on the page's first input, on the kind tree and
    // on the Help button.
    const struct
    {
        const char *command;
        int topic;
    } kinds[] = {{"mnIS_Click", 11}, {"mnES_Click", 12}, {"mnST_Click", 13},     {"mnRM_Click", 14},
                 {"mnOL_Click", 15}, {"mnCB_Click", 16}, {"mnComment_Click", 17}, {"mnManualScript_Click", 19}};
    for (const auto &k : kinds) {
        ASSERT_TRUE(m.runCommand(QLatin1String(k.command))) << k.command;
        Form3 *e = Form3::loaded();
        ASSERT_NE(e, nullptr) << k.command;
        e->raise();
        e->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(e, 3000)) << k.command;
        QWidget *places[] = {QApplication::focusWidget(), e->TreeView1, e->Command9};
        for (QWidget *w : places) {
            if (!w || w->window() != e || !w->isVisible())
                continue;
            w->setFocus();
            const qsizetype before = viewer.requests.size();
            QTest::keyClick(w, Qt::Key_F1);
            ASSERT_EQ(viewer.requests.size(), before + 1) << k.command << " " << qPrintable(w->objectName());
            EXPECT_EQ(viewer.requests.back().contextId, k.topic) << k.command << " " << qPrintable(w->objectName());
        }
    }
    Form3::Unload();
}

namespace {

// What a page may name: the window's buttons, labels, frames, tabs, list
// columns and rows, combo rows and menu items, compared without the
// accelerator mark, a trailing "..." or ":", blanks or letter case.
QString nameKey(QString s)
{
    s.replace(QChar(0x2026), QStringLiteral("..."));
    s = s.simplified();
    for (bool more = true; more;) {
        more = false;
        for (const char *end : {"...", ":"})
            if (s.endsWith(QLatin1String(end))) {
                s.chop(qsizetype(qstrlen(end)));
                s = s.trimmed();
                more = true;
            }
    }
    return s.toLower();
}

// A caption as the user reads it: without the accelerator mark ("&&"
// shows as "&").
QString shownText(QString s)
{
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return s;
}

struct WindowNames {
    QSet<QString> names;
    QSet<QString> menuPaths;

    void addText(const QString &caption)
    {
        const QString text = shownText(caption);
        if (text.isEmpty())
            return;
        names.insert(nameKey(text));
        for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
            names.insert(nameKey(line));
    }
    void addMenu(QMenu *menu, const QString &path)
    {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || a->text().trimmed().isEmpty())
                continue;
            const QString p = path + QStringLiteral(" > ") + nameKey(shownText(a->text()));
            menuPaths.insert(p);
            addText(a->text());
            if (a->menu())
                addMenu(a->menu(), p);
        }
    }
    void addWindow(QWidget *w)
    {
        addText(w->windowTitle().section(QStringLiteral(" - "), 0, 0));
        for (QMenuBar *bar : w->findChildren<QMenuBar *>())
            for (QAction *a : bar->actions())
                if (a->menu()) {
                    addText(a->text());
                    addMenu(a->menu(), nameKey(shownText(a->text())));
                }
        for (QAction *a : w->findChildren<QAction *>())
            addText(a->text());
        for (QMenu *m : w->findChildren<QMenu *>())
            addText(m->title());
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            addText(b->text());
        for (QLabel *l : w->findChildren<QLabel *>())
            addText(l->text());
        for (QGroupBox *g : w->findChildren<QGroupBox *>())
            addText(g->title());
        for (QTabBar *t : w->findChildren<QTabBar *>())
            for (int i = 0; i < t->count(); ++i)
                addText(t->tabText(i));
        for (QTabWidget *t : w->findChildren<QTabWidget *>())
            for (int i = 0; i < t->count(); ++i)
                addText(t->tabText(i));
        for (QComboBox *c : w->findChildren<QComboBox *>())
            for (int i = 0; i < c->count(); ++i)
                addText(c->itemText(i));
        for (QTreeWidget *t : w->findChildren<QTreeWidget *>()) {
            if (QTreeWidgetItem *h = t->headerItem())
                for (int c = 0; c < h->columnCount(); ++c)
                    addText(h->text(c));
            for (int i = 0; i < t->topLevelItemCount(); ++i)
                for (int c = 0; c < t->columnCount(); ++c)
                    addText(t->topLevelItem(i)->text(c));
        }
        for (QListWidget *l : w->findChildren<QListWidget *>())
            for (int i = 0; i < l->count(); ++i)
                addText(l->item(i)->text());
    }
};

// A page's text as the reader sees it, without what it shows as typed or
// written (<code>), which may hold anything.
QString readerText(QString html)
{
    html.remove(QRegularExpression(QStringLiteral("<code>.*?</code>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.simplified();
}

// Every numbered page of the help file, by its topic: its HTML.
QMap<int, QString> helpPages()
{
    QMap<int, QString> pages;
    for (QDirIterator it(QStringLiteral(":/help")); it.hasNext();) {
        const QString path = it.next();
        bool ok = false;
        const int id = QFileInfo(path).completeBaseName().toInt(&ok);
        if (!ok)
            continue;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
        pages.insert(id, QString::fromUtf8(f.readAll()));
    }
    return pages;
}

} // namespace

// Every help page names only what its window has. A control, tab or menu
// item is named in double quotes, a menu path as "Menu > Item"; each must
// be found in the window the page documents (or among the main window's
// menus and popups, which every page may point to). A path outside quotes
// would escape the check, so there is none.
TEST_F(WindowHelp, EveryNameAPageQuotesIsInTheWindowItDocuments)
{
    Form1 &m = Form1::instance();
    RegisterMainWindowCommands(m);
    m.show();
    WindowNames mainNames;
    mainNames.addWindow(&m);

    // The windows, opened as their F1 test opens them.
    auto namesOf = [&](QWidget *w) {
        WindowNames n = mainNames;
        n.addWindow(w);
        return n;
    };
    QMap<int, WindowNames> byTopic;
    // The header pages name the "Input" window their lists edit in too.
    for (int p = 1; p <= 4; ++p) {
        Form2 &f = Form2::instance();
        f.OpenHeaderPage(p);
        WindowNames n = namesOf(&f);
        n.addWindow(&Form12::instance());
        byTopic[help::PackageInfoTopic + p - 1] = n;
    }
    byTopic[91] = byTopic[help::PackageInfoTopic]; // the package options' "?"
    // The how-to pages: saving and the older-format twin name the Package
    // Info page; editing an entry names the entry editor (below).
    byTopic[113] = byTopic[114] = byTopic[help::PackageInfoTopic];
    // Saving names what the session file keeps: the Project Properties.
    byTopic[114].addWindow(&Form7::Open());
    byTopic[116] = namesOf(Form7::loaded()); // the Project Properties
    Form7::loaded()->close();
    Form2::unload();
    Form2::Form2Page = 0;
    Form2::instance().openConfigurations();
    byTopic[help::ConfigurationsTopic] = namesOf(&Form2::instance());
    // The platform window's page names the Configurations option that
    // picks the platform of a new session.
    byTopic[117] = namesOf(&Form2::instance());
    // The page of every menu names the windows its items open too: the
    // Configurations, Search Files, the SIS Explorer and the entry editor.
    byTopic[115] = byTopic[117];
    {
        Form6 &search = Form6::Open();
        byTopic[115].addWindow(&search);
        delete &search;
    }
    byTopic[117].addWindow(&Form11::instance());
    Form11::instance().hide();
    // Building names the build's question, a Configurations box.
    WindowNames building = namesOf(&Form2::instance());
    Form2::instance().openFontSetting();
    byTopic[help::FontSettingTopic] = namesOf(&Form2::instance());
    Form2::unload();
    Form1::LoadBatchForm();
    byTopic[help::BatchFilesTopic] = namesOf(Form1::BatchFilesWindow());
    explorertest::unloadBatchFiles();
    Form1::LoadExplorerForm();
    byTopic[help::ExplorerTopic] = namesOf(Form1::ExplorerWindow());
    byTopic[115].addWindow(Form1::ExplorerWindow());
    Form1::ExplorerWindow()->hide();
    Form15::mnMK_Click();
    byTopic[help::SignToolsTopic] = namesOf(Form15::loaded());
    Form15::loaded()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    building.addWindow(&Form16::instance());
    byTopic[help::CertificateQueryTopic] = building;
    {
        pictomill::WorkPlace work;
        work.installFolder = cvtest::testDir() + QStringLiteral("/Pictomill/");
        work.binFolder = work.installFolder + QStringLiteral("bin/");
        pictomill::Form1 picto(work);
        WindowNames n; // Pictomill is a program of its own: its menus only
        n.addWindow(&picto);
        byTopic[help::PictomillTopic] = n;
    }
    // The entry editor: every page of it, condition attributes included.
    ASSERT_TRUE(m.runCommand(QStringLiteral("mnCB_Click")));
    ASSERT_NE(Form3::loaded(), nullptr);
    const WindowNames editor = namesOf(Form3::loaded());
    byTopic[115].addWindow(Form3::loaded());
    Form3::Unload();
    byTopic[112] = editor;

    const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    const QRegularExpression unquotedPath(QStringLiteral("\\b[A-Z][\\w.]*(?: [A-Z][\\w.]*)* > [A-Z]"));
    int pages = 0;
    const QMap<int, QString> all = helpPages();
    for (auto page = all.cbegin(); page != all.cend(); ++page) {
        const int id = page.key();
        const QString text = readerText(page.value());
        ++pages;
        const WindowNames &names =
            byTopic.contains(id) ? byTopic[id] : ((id >= 11 && id <= 19) || (id >= 39 && id <= 95) ? editor : mainNames);
        QString rest = text;
        for (auto q = quoted.globalMatch(text); q.hasNext();) {
            const QString name = q.next().captured(1);
            rest.replace(QLatin1Char('"') + name + QLatin1Char('"'), QStringLiteral(" "));
            if (name.contains(QLatin1String(" > "))) {
                QStringList parts = name.split(QStringLiteral(" > "));
                for (QString &p : parts)
                    p = nameKey(p);
                EXPECT_TRUE(names.menuPaths.contains(parts.join(QStringLiteral(" > "))))
                    << "page " << id << " names the menu path \"" << qPrintable(name) << "\" its window does not have";
            } else {
                EXPECT_TRUE(names.names.contains(nameKey(name)))
                    << "page " << id << " names \"" << qPrintable(name) << "\", which its window does not have";
            }
        }
        const auto bare = unquotedPath.match(rest);
        EXPECT_FALSE(bare.hasMatch()) << "page " << id << ": a menu path outside quotes: "
                                      << qPrintable(rest.mid(qMax(0, int(bare.capturedStart()) - 20), 60));
    }
    EXPECT_GT(pages, 60);
}

namespace {

// The steps a page gives a user: the items of its numbered lists, in
// order, each as the names it quotes, in order.
QList<QStringList> stepsOf(const QString &html)
{
    static const QRegularExpression list(QStringLiteral("<ol>(.*?)</ol>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(QStringLiteral("<li>(.*?)</li>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    QList<QStringList> steps;
    for (auto l = list.globalMatch(html); l.hasNext();) {
        const QString items = l.next().captured(1);
        for (auto i = item.globalMatch(items); i.hasNext();) {
            const QString text = readerText(i.next().captured(1));
            QStringList names;
            for (auto q = quoted.globalMatch(text); q.hasNext();)
                names << q.next().captured(1);
            steps << names;
        }
    }
    return steps;
}

// The main window's menu item at a path ("Tools > Build SIS File").
QAction *menuItem(Form1 &m, const QString &path)
{
    QStringList parts = path.split(QStringLiteral(" > "));
    QList<QAction *> level;
    for (QMenuBar *bar : m.findChildren<QMenuBar *>())
        level << bar->actions();
    QAction *found = nullptr;
    for (const QString &part : parts) {
        found = nullptr;
        for (QAction *a : level)
            if (!a->isSeparator() && nameKey(shownText(a->text())) == nameKey(part)) {
                found = a;
                break;
            }
        if (!found)
            return nullptr;
        level = found->menu() ? found->menu()->actions() : QList<QAction *>();
    }
    return found;
}

// Whether a user can choose the item now: it and every menu on its path
// are shown and enabled.
bool choosable(Form1 &m, const QString &path)
{
    QStringList parts = path.split(QStringLiteral(" > "));
    for (qsizetype n = 1; n <= parts.size(); ++n) {
        QAction *a = menuItem(m, parts.mid(0, n).join(QStringLiteral(" > ")));
        if (!a || !a->isVisible() || !a->isEnabled())
            return false;
    }
    return true;
}

QAbstractButton *buttonNamed(QWidget *w, const QString &name)
{
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isVisible() && nameKey(shownText(b->text())) == nameKey(name))
            return b;
    return nullptr;
}

// The box inside the frame that names it ("UID", "Major Version").
QLineEdit *boxNamed(QWidget *w, const QString &name)
{
    for (QGroupBox *g : w->findChildren<QGroupBox *>())
        if (g->isVisible() && nameKey(g->title()) == nameKey(name))
            if (QLineEdit *e = g->findChild<QLineEdit *>())
                return e;
    return nullptr;
}

// One walk of a page's steps: how the window it documents is opened, what
// some of its names need beyond the plain use (a menu item chosen, a button
// clicked, a box given a value), and what the steps must leave behind.
struct Walk {
    std::function<QWidget *()> open;
    QMap<QString, std::function<void()>> acts;
    QMap<QString, QString> typed; // a box's value, by the frame that names it
    QStringList tells;            // names whose use ends with a message, no refusal
    std::function<void()> done;
};

} // namespace

// Every numbered list of steps a page gives is walked in the page's order
// against the window it documents, as a user follows it: each menu item it
// names must be there to choose when its step comes, each button it names
// must take the click without a refusal, each box gets its value. A page
// that gives its steps in an order the window refuses fails here.
TEST_F(WindowHelp, EveryPagesStepsWalkInTheirOrderInTheirWindow)
{
    Form1 &m = Form1::instance();
    RegisterMainWindowCommands(m);
    m.show();
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(1); };

    // A Symbian 9 session of the given languages, opened as a user opens it.
    auto openSession = [&](const QString &languages, const QString &names) {
        const QString path = cvtest::testDir() + QStringLiteral("/walk.pkg");
        ASSERT_TRUE(cvtest::writeFile(path, (";Symbian OS 9.x\r\n&" + languages + "\r\n#{" + names
                                             + "},(0xE0000001),1,0,0\r\n\"a.txt\"-\"!:\\data\\a.txt\"\r\n")
                                                .toLatin1()));
        cvtest::writeFile(cvtest::testDir() + QStringLiteral("/a.txt"), "a");
        if (!m.session.SessionFilePath.isEmpty() && !m.session.IsSessionSaved)
            ui.messageAnswers.push_back(MsgAnswer::No);
        ui.fileAnswers.push_back(FileDialogAnswer{true, {path}, 0});
        m.action(QStringLiteral("mnOpen"))->trigger();
        settle();
        ASSERT_EQ(m.session.SessionFilePath, path);
    };
    auto headerPage = [&](const char *command) -> QWidget * {
        m.runCommand(QLatin1String(command));
        settle();
        return &Form2::instance();
    };
    // The "Input" window a double click on a row opens, a name typed for
    // each row from there on, then closed.
    auto nameRows = [&](QTreeWidget *list, int from, const QStringList &names) {
        inInputDialog([names](Form12 &d) {
            for (const QString &n : names) {
                QTest::keyClick(d.Text1, Qt::Key_A, Qt::ControlModifier); // in place of the name shown
                typeKeys(n);
                pressKey(Qt::Key_Return);
            }
            pressKey(Qt::Key_Escape);
        });
        doubleClickRow(list, from);
        settle();
        Form12::onShown = nullptr;
    };

    // A menu item chosen as a user chooses it: there to choose, then clicked.
    auto choose = [&](const QString &path) {
        ASSERT_TRUE(choosable(m, path)) << qPrintable(path);
        menuItem(m, path)->trigger();
        settle();
    };
    // The platform window a menu item opens, answered with one option.
    auto platformFrom = [&](const QString &path, QRadioButton *Form11::*option) {
        choose(path);
        Form11 &d = Form11::instance();
        ASSERT_TRUE(d.isVisible());
        QTest::mouseClick(d.*option, Qt::LeftButton, {}, QPoint(6, 6));
        QTest::mouseClick(d.Command1, Qt::LeftButton);
        settle();
    };

    QMap<int, Walk> walks;
    {
        Walk w; // Package Name: a language added, then every row named
        w.open = [&] {
            openSession(QStringLiteral("EN"), QStringLiteral("\"Pkg\""));
            return headerPage("mnPC_Click");
        };
        w.acts[">"] = [&] {
            Form2 &f = Form2::instance();
            const QList<QTreeWidgetItem *> fr = f.ListView2->findItems(QStringLiteral("French"), Qt::MatchStartsWith);
            ASSERT_FALSE(fr.isEmpty());
            f.ListView2->scrollToItem(fr.first());
            QTest::mouseClick(f.ListView2->viewport(), Qt::LeftButton, {}, f.ListView2->visualItemRect(fr.first()).center());
            QTest::mouseClick(f.Command8, Qt::LeftButton);
            settle();
            ASSERT_EQ(f.ListView1->topLevelItemCount(), 2);
        };
        // The other buttons of the step are its alternatives: there to use.
        for (const char *other : {">>", "<", "<<"})
            w.acts[other] = [other] {
                QAbstractButton *b = buttonNamed(&Form2::instance(), QLatin1String(other));
                ASSERT_TRUE(b && b->isEnabled()) << other;
            };
        w.acts["Input"] = [&] { nameRows(Form2::instance().ListView1, 1, {QStringLiteral("Paquet")}); };
        w.done = [&] {
            Form2 &f = Form2::instance();
            EXPECT_EQ(rowTexts(f.ListView1, 0), (QStringList{"Pkg", "Paquet"}));
        };
        walks[102] = w;
    }
    {
        Walk w; // Prerequisites: numbers, names, then Add New
        w.open = [&] {
            openSession(QStringLiteral("EN,FR"), QStringLiteral("\"Pkg\",\"Paquet\""));
            return headerPage("mnRQ_Click");
        };
        w.typed = {{"UID", "0x10001234"}, {"Major Version", "2"}, {"Minor Version", "1"}, {"Built Number", "7"}};
        w.acts["Input"] = [&] {
            nameRows(Form2::instance().ListView4, 0, {QStringLiteral("Lib"), QStringLiteral("Lib FR")});
        };
        w.done = [&] {
            Form2 &f = Form2::instance();
            ASSERT_EQ(f.ListView3->topLevelItemCount(), 1);
            EXPECT_EQ(f.ListView3->topLevelItem(0)->text(0), "0x10001234");
            EXPECT_TRUE(m.session.SessionScript.contains("(0x10001234),2,1,7, {\"Lib\",\"Lib FR\"}"))
                << qPrintable(m.session.SessionScript);
        };
        walks[103] = w;
    }

    {
        Walk w; // A signed package: the platform chosen, then a new session
        w.acts["Extras > File Title > Device Platform"] = [&] {
            platformFrom("Extras > File Title > Device Platform", &Form11::Option2);
        };
        w.acts["File > New Session"] = [&] { choose("File > New Session"); };
        w.done = [&] {
            EXPECT_FALSE(m.session.SessionFilePath.isEmpty());
            EXPECT_EQ(m.session.TargetPlatform, 1);
        };
        walks[1] = w;
    }
    {
        Walk w; // Re-Package: a SIS file opened, extracted, made a session
        w.open = [&] {
            ui.fileAnswers.push_back(FileDialogAnswer{true, {explorertest::writePackage("repackage.sis", 4000)}, 0});
            m.action(QStringLiteral("mnOpen"))->trigger();
            settle();
            return &m;
        };
        w.acts["Tools > Extract SIS File > Extract All Files"] = [&] {
            choose("Tools > Extract SIS File > Extract All Files");
            waitForRun();
            ASSERT_TRUE(cvtest::spinUntil([&] { return !m.state.IsExtracting; }, 60000));
        };
        w.acts["Mode > Edit Mode"] = [&] { choose("Mode > Edit Mode"); };
        w.tells << "Tools > Extract SIS File > Extract All Files";
        w.done = [&] {
            EXPECT_TRUE(m.session.IsEditMode);
            EXPECT_FALSE(explorertest::filesBelow(out).isEmpty());
        };
        walks[23] = w;
    }
    auto released = std::make_shared<std::atomic<bool>>(false);
    {
        Walk w; // Building: the build, Stop Build while it runs, the log
        w.open = [&] {
            openSession(QStringLiteral("EN"), QStringLiteral("\"Pkg\""));
            // The tools are written only when the test says so: the build
            // runs until then.
            buildui::hooks.runAmbrik = [released] {
                return std::shared_ptr<desktop::StartedRun>(std::make_shared<cvtest::HeldRun>(nullptr, released));
            };
            return &m;
        };
        w.acts["Tools > Build SIS File"] = [&] {
            ui.fileAnswers.push_back(FileDialogAnswer{true, {cvtest::testDir() + "/walk.sisx"}, 0});
            choose("Tools > Build SIS File");
        };
        w.acts["Tools > Stop Build"] = [&] {
            EXPECT_TRUE(m.Text2->isVisible()) << "no build output box";
            const QRect box(m.Text2->mapTo(&m, QPoint(0, 0)), m.Text2->size());
            const QRect tree(m.TreeView1->mapTo(&m, QPoint(0, 0)), m.TreeView1->size());
            EXPECT_TRUE(box.contains(tree)) << "the box is not where the tree was";
            choose("Tools > Stop Build");
            *released = true;
        };
        w.tells << "Tools > Stop Build";
        w.done = [&] {
            EXPECT_FALSE(m.Text2->isVisible());
            EXPECT_TRUE(choosable(m, "Tools > Build SIS File"));
        };
        walks[help::CertificateQueryTopic] = w;
    }
    {
        Walk w; // The older-format twin of a Symbian 9 session
        w.open = [&] {
            openSession(QStringLiteral("EN"), QStringLiteral("\"Pkg\""));
            return &m;
        };
        w.acts["File > Save Session As"] = [&] {
            ui.fileAnswers.push_back(FileDialogAnswer{true, {cvtest::testDir() + "/twin.cpf"}, 0});
            choose("File > Save Session As");
            ASSERT_TRUE(QFile::exists(cvtest::testDir() + "/twin.cpf"));
        };
        w.acts["Extras > Change Device Platform"] = [&] {
            platformFrom("Extras > Change Device Platform", &Form11::Option1);
            ASSERT_EQ(m.session.TargetPlatform, 0);
        };
        w.acts["Save SIS File As"] = [&] {
            QWidget *page = headerPage("mnPI_Click");
            QLineEdit *box = boxNamed(page, "Save SIS File As");
            ASSERT_NE(box, nullptr);
            retype(box, cvtest::testDir() + "/twin.sis");
            page->close();
            settle();
            EXPECT_EQ(m.session.OutputSisPath, cvtest::testDir() + "/twin.sis");
        };
        w.acts["Edit Session"] = [&] {
            QTreeWidgetItem *file = m.TreeView1->findItems("Copy File", Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
            ASSERT_NE(file, nullptr);
            QTest::mouseClick(m.TreeView1->viewport(), Qt::LeftButton, {}, m.TreeView1->visualItemRect(file).center());
            settle();
            EXPECT_TRUE(m.action(QStringLiteral("mnEdEt"))->isEnabled());
        };
        w.tells << "Extras > Change Device Platform";
        walks[113] = w;
    }

    QStringList walked;
    const QMap<int, QString> pages = helpPages();
    for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
        const int id = page.key();
        const QList<QStringList> steps = stepsOf(page.value());
        if (steps.isEmpty())
            continue;
        ASSERT_TRUE(walks.contains(id)) << "page " << id << " gives steps that no walk follows";
        SCOPED_TRACE("page " + std::to_string(id));
        const Walk &walk = walks[id];
        // Each walk starts as the program does: no session, no window but
        // the main one.
        m.session.IsSessionSaved = true;
        if (!m.session.SessionFilePath.isEmpty())
            m.runCommand(QStringLiteral("mnClose_Click"));
        settle();
        ui.messages.clear();
        QWidget *window = walk.open ? walk.open() : &m;
        ASSERT_NE(window, nullptr);
        for (int s = 0; s < steps.size(); ++s) {
            for (const QString &name : steps[s]) {
                SCOPED_TRACE(("step " + QString::number(s + 1) + ": \"" + name + '"').toStdString());
                const qsizetype said = ui.messages.size();
                if (walk.acts.contains(name)) {
                    walk.acts[name]();
                } else if (name.contains(QStringLiteral(" > "))) {
                    EXPECT_TRUE(choosable(m, name)) << "the menu item is not there to choose";
                } else if (walk.typed.contains(name)) {
                    QLineEdit *box = boxNamed(window, name);
                    ASSERT_NE(box, nullptr);
                    retype(box, walk.typed[name]);
                } else if (QAbstractButton *b = buttonNamed(window, name)) {
                    ASSERT_TRUE(b->isEnabled());
                    QTest::mouseClick(b, Qt::LeftButton);
                    settle();
                }
                for (qsizetype k = said; k < ui.messages.size() && !walk.tells.contains(name); ++k)
                    ADD_FAILURE() << "the window refused: " << qPrintable(ui.messages[k].text);
                if (HasFatalFailure())
                    return;
            }
        }
        if (walk.done)
            walk.done();
        walked << QString::number(id);
        Form2::unload();
        Form2::Form2Page = 0;
    }
    EXPECT_EQ(walked.size(), walks.size()) << qPrintable(walked.join(' '));
    *released = true;
}
