// The help file against the programs' own tables: every item of Corvane's
// menus (the bar's and the right-click menus), every toolbar button, every
// row of the Quick Menu, every option and button of Configurations, and
// every command of Pictomill's menus is named on some page, so that a
// command or an option added without its description fails here. Each face
// of the entry editor is named, with its boxes and buttons, on the page its
// Help opens. A page's
// wording is free: only the caption, as the user sees it, is looked for.
#include "../../converter/PictomillTestSupport.h"

#include "ui/EditorFixture.h"
#include "converter/ui/Form1.h"
#include "entryeditor/EntryKinds.h"
#include "entryeditor/ui/StatementLoading.h"
#include "help/HelpLookup.h"
#include "mainwindow/SidePanels.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "preferences/ui/Form2.h"
#include "shell/MainSettings.h"
#include "shell/Module1.h"
#include "shell/SettingsTable.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QResource>
#include <QTextDocumentFragment>
#include <QTreeWidget>

namespace {

// Every page of the built help file as plain text, blanks folded, in lower
// case.
QString helpText()
{
    QString all;
    QDirIterator it(QStringLiteral(":") + help::kResourceRoot + "/help");
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QTextDocumentFragment::fromHtml(QString::fromUtf8(f.readAll())).toPlainText() + u'\n';
    }
    return all.simplified().toLower();
}

// A caption as the user reads it: the menus' "&&" is one "&", a single "&"
// only marks the key; blanks folded; a closing "..." or ">>" is left out.
QString asRead(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    text = text.simplified();
    for (const QString &tail : {QStringLiteral("..."), QStringLiteral(">>")})
        if (text.endsWith(tail))
            text = text.chopped(tail.size()).trimmed();
    return text;
}

class HelpCoverage : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        rcc = cvtest::binDir() + "/Corvane-help.rcc";
        ASSERT_TRUE(QResource::registerResource(rcc, help::kResourceRoot)) << qPrintable(rcc);
        text = helpText();
        ASSERT_FALSE(text.isEmpty());
    }
    void TearDown() override
    {
        QResource::unregisterResource(rcc, help::kResourceRoot);
        MainWindowTest::TearDown();
    }
    // Each caption not found on any page, with where it comes from.
    void expectDescribed(const QString &where, const QStringList &captions)
    {
        for (const QString &c : captions) {
            const QString read = asRead(c);
            if (read.isEmpty())
                continue;
            EXPECT_TRUE(text.contains(read.toLower())) << qPrintable(where) << ": \"" << qPrintable(read)
                                                       << "\" is described on no help page";
        }
    }
    QString rcc, text;
};

TEST_F(HelpCoverage, EveryCommandOfCorvanesMenusToolbarAndQuickMenu)
{
    Form1 &f = Form1::instance();
    const mainwindow::CommandLooks looks = f.commandLooks();
    QStringList items;
    for (const auto &[name, look] : looks.items) {
        QAction *a = f.action(name);
        if (!a || a->isSeparator())
            continue;
        // The recent sessions' items carry the sessions' paths.
        if (QRegularExpression(QStringLiteral("^mnMRU\\d+$")).match(name).hasMatch())
            continue;
        // A right-click menu's own name is never shown; its items are.
        if (a->menu() && a->menu()->parent() == &f && !f.menuBar()->actions().contains(a))
            continue;
        items << a->text();
    }
    EXPECT_GT(items.size(), 100);
    expectDescribed("menu item", items);
    QStringList buttons;
    for (const auto &[key, look] : looks.buttons)
        if (QAction *b = f.toolbarButton(key))
            buttons << b->toolTip();
    EXPECT_GE(buttons.size(), 9);
    expectDescribed("toolbar button", buttons);
    QStringList rows;
    for (int platform : {0, 1})
        for (const auto &palette : {mainwindow::entryPalette(platform), mainwindow::packagePalette(platform)})
            for (const mainwindow::PaletteRow &r : palette)
                rows << r.text;
    rows << mainwindow::sideStripTabs({});
    expectDescribed("Quick Menu row", rows);
}

TEST_F(HelpCoverage, EveryOptionAndButtonOfConfigurations)
{
    shell::MainSettings settings = shell::loadMainSettings(shell::storeReader(), {15000, 12000}, QStringLiteral("Sans"));
    mainwindow::MainState state;
    session::SessionState session;
    QTreeWidget tree;
    QPlainTextEdit edit;
    Form2::host = {&settings, &state, &session, &tree, &edit};
    Form2::hooks = {};
    Module1::WindowsFolder = cvtest::testDir() + QStringLiteral("/win/");
    QDir().mkpath(Module1::WindowsFolder);
    for (const SettingDef &d : SettingsTable())
        Module1::ReadSetting(kSettingsApp, d.section, d.key, d.defaultValue);
    Form2 &w = Form2::instance();
    w.openConfigurations();
    QStringList captions;
    for (int t = 0; t < w.XTab2->tabCount(); ++t)
        captions << w.XTab2->caption(t);
    for (QAbstractButton *b : w.Frame6->findChildren<QAbstractButton *>())
        if (b->text() != QLatin1String("OK") && b->text() != QLatin1String("Cancel") && b->text() != QLatin1String("..."))
            captions << b->text();
    for (QGroupBox *g : w.Frame6->findChildren<QGroupBox *>())
        captions << g->title();
    EXPECT_GE(captions.size(), 25);
    expectDescribed("Configurations", captions);
    Form2::unload();
    Form2::host = {};
}

TEST_F(HelpCoverage, EveryCommandOfPictomillsMenusAndItsEditFrame)
{
    pictomill::Form1 f(pictomilltest::workPlace());
    QStringList captions;
    for (QAction *a : f.findChildren<QAction *>())
        if (!a->isSeparator() && !a->text().isEmpty()) {
            captions << a->text();
            if (!a->shortcut().isEmpty())
                captions << a->shortcut().toString(QKeySequence::PortableText);
        }
    EXPECT_GE(captions.size(), 12);
    for (QAbstractButton *b : f.Frame1->findChildren<QAbstractButton *>())
        captions << b->text();
    captions << f.Check1->text() << f.Label11->text() << f.Label9->text() << f.Label10->text();
    for (int i = 0; i < f.Combo1->count(); ++i)
        captions << f.Combo1->itemText(i);
    expectDescribed("Pictomill", captions);
    // The edit frame has no colour type to choose: the page says none.
    EXPECT_FALSE(text.contains("pick the depth and \"colour type\""));
}

TEST_F(HelpCoverage, EveryFaceOfTheEntryEditorOnThePageItsHelpOpens)
{
    auto pageText = [](int topic) {
        QFile f(help::PagePath(topic));
        return f.open(QIODevice::ReadOnly)
                   ? QTextDocumentFragment::fromHtml(QString::fromUtf8(f.readAll())).toPlainText().simplified().toLower()
                   : QString();
    };
    // The face's own words: its boxes' titles, its ticks, choices and
    // buttons ("..." and the "?" links excepted).
    auto wordsOf = [](QWidget *face) {
        QStringList words;
        for (QGroupBox *g : face->findChildren<QGroupBox *>())
            words << g->title();
        for (QAbstractButton *b : face->findChildren<QAbstractButton *>())
            if (b->text() != QLatin1String("..."))
                words << b->text();
        return words;
    };
    for (int platform : {0, 1}) {
        Editor e(platform);
        // As every insert command prepares them (the location box's caption
        // among them).
        PrepareEntryPages(*e.f, nullptr);
        for (int kind = 1; kind <= entryeditor::KindCount; ++kind) {
            e.f->ChangeTab(kind);
            const QString caption = e.f->windowTitle();
            const QString page = pageText(entryeditor::helpTopicOfCaption(caption));
            ASSERT_FALSE(page.isEmpty()) << qPrintable(caption);
            EXPECT_TRUE(page.contains(caption.toLower())) << "the Help of \"" << qPrintable(caption)
                                                          << "\" does not name the window";
            for (const QString &w : wordsOf(e.f->Picture4[kind - 1]))
                if (const QString read = asRead(w); !read.isEmpty())
                    EXPECT_TRUE(page.contains(read.toLower()))
                        << qPrintable(caption) << ": \"" << qPrintable(read) << "\" is not on its page";
        }
        // The placement buttons, described once, on the first kind's page.
        const QString first = pageText(entryeditor::helpTopicOfCaption(entryeditor::kindCaption(1, platform)));
        const QStringList placement = wordsOf(e.f->Frame1) << e.f->Frame1->title();
        for (const QString &w : placement)
            EXPECT_TRUE(first.contains(asRead(w).toLower())) << "\"" << qPrintable(asRead(w)) << "\"";
    }
}

} // namespace
