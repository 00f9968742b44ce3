// F1 in each window that has a help page of its own: the topic it passes
// to help opens a page of the help file that names that window (the
// header window's four pages, Configurations, Font Setting, Batch Files,
// the SIS Explorer, the Certificate Query and Digitally Sign Tools).
#include "build/ui/BuildCommands.h"
#include "build/ui/Form15.h"
#include "build/ui/Form16.h"
#include "explorer/ui/BatchFilesFace.h"
#include "help/HelpLookup.h"
#include "help/HelpTopics.h"
#include "help/ui/HelpWindow.h"
#include "MainWindowFixture.h"
#include "mainwindow/ui/TabStrip.h"
#include "preferences/ui/Form2.h"

#include <QFile>
#include <QResource>
#include <QTabBar>
#include <QTest>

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
