// F1 in each window that has a help page of its own: the topic it passes
// to help opens a page of the help file that names that window (the
// header window's four pages, Configurations, Font Setting, Batch Files,
// the SIS Explorer, the Certificate Query and Digitally Sign Tools).
#include "app/MainCommands.h"
#include "build/ui/BuildCommands.h"
#include "build/ui/Form15.h"
#include "build/ui/Form16.h"
#include "converter/ui/Form1.h"
#include "dialogs/ui/Form12.h"
#include "entryeditor/ui/Form3.h"
#include "explorer/ui/BatchFilesFace.h"
#include "help/HelpLookup.h"
#include "help/HelpTopics.h"
#include "help/ui/HelpWindow.h"
#include "MainWindowFixture.h"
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
#include <QRegularExpression>
#include <QResource>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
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
    void expectHelpNamesWindow(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        w->show();
        w->raise();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 3000)) << qPrintable(w->windowTitle());
        const qsizetype before = viewer.requests.size();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == w ? focus : w, Qt::Key_F1);
        ASSERT_EQ(viewer.requests.size(), before + 1) << qPrintable(w->windowTitle());
        const int topic = viewer.requests.back().contextId;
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
    Form2::unload();
    Form2::Form2Page = 0;
    Form2::instance().openConfigurations();
    byTopic[help::ConfigurationsTopic] = namesOf(&Form2::instance());
    Form2::instance().openFontSetting();
    byTopic[help::FontSettingTopic] = namesOf(&Form2::instance());
    Form2::unload();
    Form1::LoadBatchForm();
    byTopic[help::BatchFilesTopic] = namesOf(Form1::BatchFilesWindow());
    explorertest::unloadBatchFiles();
    Form1::LoadExplorerForm();
    byTopic[help::ExplorerTopic] = namesOf(Form1::ExplorerWindow());
    Form1::ExplorerWindow()->hide();
    Form15::mnMK_Click();
    byTopic[help::SignToolsTopic] = namesOf(Form15::loaded());
    Form15::loaded()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    byTopic[help::CertificateQueryTopic] = namesOf(&Form16::instance());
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
    Form3::Unload();
    byTopic[112] = editor;

    const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    const QRegularExpression unquotedPath(QStringLiteral("\\b[A-Z][\\w.]*(?: [A-Z][\\w.]*)* > [A-Z]"));
    int pages = 0;
    for (QDirIterator it(QStringLiteral(":/help")); it.hasNext();) {
        const QString path = it.next();
        bool ok = false;
        const int id = QFileInfo(path).completeBaseName().toInt(&ok);
        if (!ok)
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = readerText(QString::fromUtf8(f.readAll()));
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
