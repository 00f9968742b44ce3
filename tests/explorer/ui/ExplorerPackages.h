#pragma once
// Packages the explorer's window tests extract: a large random file and a
// small text file, written by the old-format writer.

#include "StoredSettings.h"
#include "packaging/ui/BuildCommands.h"
#include "explorer/ui/BatchFilesFace.h"
#include "explorer/ui/ExplorerHooks.h"
#include "mainwindow/ui/Form1.h"
#include "platform/windowdir/WindowDirectory.h"
#include "preferences/ui/Form2.h"
#include "session/OpenByType.h"
#include "shell/Module1.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "platform/UserInteraction.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace explorertest {

using cvtest::setSetting;

// The explorer's part of a main-window test's world (after
// cvtest::MainWindowTest's): a tool folder and general\extpath in the
// test's folder, the explorer's hooks installed. Returns the extpath.
inline QString setUpMainWindowWorld()
{
    Module1::ToolFolder = cvtest::testDir() + "/bin/";
    QDir().mkpath(Module1::ToolFolder);
    const QString out = cvtest::testDir() + "/out/";
    QDir().mkpath(out);
    setSetting("extpath", out);
    InstallExplorerHooks();
    return out;
}

// makesis and the tool writer in the tool folder as the program deploys
// them, builds asking nothing: the main window's builds and exports run
// the real tools.
inline void deployRealTools()
{
    ASSERT_TRUE(Module1::SetUpWorkFolders());
    Module1::InstallFolder = cvtest::binDir();
    Module1::AgentsDisabled = false;
    for (const char *key : {"asksavesis", "autosign", "recompile"})
        setSetting(key, "False");
    buildui::RegisterBuildCommands(Form1::instance());
}

// The Batch Files window gone once its run has ended, and every run of
// a closed window wound down.
inline void unloadBatchFiles()
{
    if (BatchFilesFace *f = BatchFilesFace::find())
        f->waitForRun();
    Form2::unload();
    cvtest::spinUntil([] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return BatchFilesFace::runsAlive() == 0;
    });
}

// A Symbian 9 package named Langs in English and French whose language
// block holds one variant of !:\data\lang.txt per language ("english",
// "french"): both variants share the target, so only the language-variant
// naming preferences keep them apart.
inline QString writeLanguageVariants(const QString &name)
{
    namespace sw = sisx::writer;
    sw::Package p = sw::basicPackage(0xA0001240, "Langs", {1, 2});
    sisx::IfBlock block = sw::languageBlock({1, 2});
    sw::addFile(block.body, p.unit(0), "!:\\data\\lang.txt", "english");
    sw::addFile(block.elseIfs.at(0).body, p.unit(0), "!:\\data\\lang.txt", "french");
    p.controller.install.ifs.push_back(block);
    const QString path = cvtest::testDir() + "/" + name;
    cvtest::writeFile(path, sw::encodeSisx(p));
    return path;
}

// The files below root (hidden ones too), relative and sorted.
inline QStringList filesBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The fixture files of one folder that the program opens as a type
// `accepted` takes, sorted; none when the fixtures are absent.
inline QStringList fixtureFiles(const QString &folder, const std::function<bool(session::FileType)> &accepted)
{
    QStringList files;
    QDirIterator it(cvtest::fixture(folder), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (accepted(session::fileTypeOf(path)))
            files << path;
    }
    files.sort();
    return files;
}

// Answers as scripted; the first Yes / No / Cancel question (the replace
// question, asked while a worker waits) runs `during` first.
struct Interaction : ScriptedInteraction {
    std::function<void()> during;
    std::function<void(const MessageRequest &)> onMessage; // as each box comes
    MsgAnswer message(const MessageRequest &r) override
    {
        if (onMessage)
            onMessage(r);
        if (r.buttons == MsgButtons::YesNoCancel && during) {
            auto f = std::move(during);
            during = nullptr;
            f();
        }
        return ScriptedInteraction::message(r);
    }
};

inline QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator g(7);
    for (int i = 0; i < size; ++i)
        data[i] = char(g.bounded(256));
    return data;
}

// "big" (!:\big.bin, bigSize random bytes) and "small" (!:\small.txt);
// options 0x0009 stores the blocks, 0x0001 compresses them.
inline QString writePackage(const QString &name, int bigSize, quint16 options = 0x0009)
{
    namespace w = sis::legacy::writer;
    w::Package p;
    p.options = options;
    w::FileRecord big;
    big.source = "big";
    big.target = "!:\\big.bin";
    big.blocks = {randomBytes(bigSize)};
    w::FileRecord small = big;
    small.source = "small";
    small.target = "!:\\small.txt";
    small.blocks = {"small"};
    p.records = {big, small};
    const QString path = cvtest::testDir() + "/" + name;
    cvtest::writeFile(path, w::writeLegacySis(p));
    return path;
}

// An old-format package of n small stored files, !:\data\f01.bin on:
// each extracted to bin/<name without extension>/data/fNN.bin.
inline QString writeManyFiles(const QString &name, int n)
{
    namespace w = sis::legacy::writer;
    w::Package p;
    p.options = 0x0009;
    for (int i = 1; i <= n; ++i) {
        w::FileRecord f;
        f.source = QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        f.target = QStringLiteral("!:\\data\\") + f.source;
        f.blocks = {QByteArray(100 + i, char('a' + i % 26))};
        p.records.push_back(f);
    }
    const QString path = cvtest::testDir() + "/" + name;
    cvtest::writeFile(path, w::writeLegacySis(p));
    return path;
}

// Holds the extraction inside the first large read from source until
// release is set; inBlock tells that it got there.
struct ReadPause {
    std::atomic<bool> inBlock{false}, release{false};
    explicit ReadPause(const std::shared_ptr<sis::ByteSource> &source)
    {
        auto *file = dynamic_cast<sis::FileByteSource *>(source.get());
        ok = file != nullptr;
        if (ok)
            file->setReadHook([this](qint64, qint64 len) {
                if (len > 100000 && !inBlock) {
                    inBlock = true;
                    while (!release)
                        QThread::msleep(2);
                }
            });
    }
    bool ok = false;
};

} // namespace explorertest
