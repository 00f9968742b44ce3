// The one replace question of every save dialog: asked after the chosen
// type's extension is added, about the name that will be written, once; No
// cancels the dialog and leaves the file as it was.

#include "platform/UserInteraction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(SaveDialogGate, AsksOnceAboutTheFinalNameAndNoCancels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(writeAll(d + "keep.txt", "kept"));
    ASSERT_TRUE(writeAll(d + "app.sis", "package"));
    ASSERT_TRUE(QFile::link(d + "app.sis", d + "link.sis"));
    ASSERT_TRUE(QFile::link(d + "nowhere", d + "dangling.sis"));
    struct Case {
        const char *label;
        QString filter;
        QString typed;     // what the user typed
        QString asked;     // the name asked about; "" = no question
    } cases[] = {
        {"extension added, then found", "TXT File (*.txt);;Any File (*)", "keep", "keep.txt"},
        {"typed whole", "Any File (*)", "keep.txt", "keep.txt"},
        {"through a link", "SIS File (.sis,.sisx) (*.sis *.sisx)", "link.sis", "link.sis"},
        {"a link to nothing", "SIS File (.sis,.sisx) (*.sis *.sisx)", "dangling", "dangling.sis"},
        {"new name", "SIS File (.sis,.sisx) (*.sis *.sisx)", "fresh", ""},
        {"typed name exists, final one not", "PKG File (.pkg) (*.pkg)", "keep.txt", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray before = readAll(d + "keep.txt") + readAll(d + "app.sis");
        for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
            ScriptedInteraction ui;
            ui.fileAnswers.push_back({true, {d + c.typed}, 0});
            ui.messageAnswers.push_back(answer);
            FileDialogRequest r;
            r.mode = FileDialogRequest::Mode::Save;
            r.filter = c.filter;
            r.title = QStringLiteral("Save As...");
            const FileDialogAnswer a = FileDialog(r);
            if (c.asked.isEmpty()) {
                EXPECT_TRUE(ui.messages.isEmpty());
                EXPECT_TRUE(a.accepted);
                break;
            }
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_EQ(ui.messages.first().text, d + c.asked + " already exists.\r\nDo you want to replace it?");
            EXPECT_EQ(ui.messages.first().buttons, MsgButtons::YesNo);
            EXPECT_EQ(ui.messages.first().title, "Corvane");
            EXPECT_EQ(a.accepted, answer == MsgAnswer::Yes);
            if (a.accepted)
                EXPECT_EQ(a.paths, QStringList{d + c.asked});
        }
        EXPECT_EQ(readAll(d + "keep.txt") + readAll(d + "app.sis"), before);
    }
    // Nobody answering keeps the file; open dialogs ask nothing.
    ScriptedInteraction ui;
    ui.fileAnswers.push_back({true, {d + "keep.txt"}, 0});
    ui.fileAnswers.push_back({true, {d + "keep.txt"}, 0});
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Save;
    r.filter = QStringLiteral("Any File (*)");
    r.replaceTitle = QStringLiteral("Pictomill");
    EXPECT_FALSE(FileDialog(r).accepted);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().title, "Pictomill");
    r.mode = FileDialogRequest::Mode::Open;
    EXPECT_TRUE(FileDialog(r).accepted);
    EXPECT_EQ(ui.messages.size(), 1);
}

// Every save dialog the programs show, found in the code, is one of these;
// each is driven by the test named beside it (the question once, No keeps
// the file). A new save dialog fails here until it is added with its test.
TEST(SaveDialogGate, EverySaveDialogOfTheCodeIsKnown)
{
    const std::map<QString, const char *> known = {
        {"src/commands/extra/SaveCommands.cpp", "SaveCommands.TableOfPathsCommandsAndAnswers"},
        {"src/explorer/MainCommands.cpp", "ExportRoutes (explorer_test)"},
        {"src/explorer/ExtractionDialogs.cpp", "Form14 Save As (explorer ui test)"},
        {"src/explorer/Extraction.cpp", "ExtractionSaveAs (explorer_test)"},
        {"src/converter/ui/Form1.cpp", "Pictomill mnSave (converter ui test)"},
        {"src/packaging/ui/BuildCommands.cpp", "Build (build ui test)"},
        {"src/packaging/ui/Form15.cpp", "Digitally Sign Tools picks: the gate alone"},
        {"src/preferences/ui/Form2.cpp", "Save SIS File As... path: the gate alone"},
        {"src/header/PackageInfoPage.cpp", "header Save SIS File As path: the gate alone"},
    };
    const QString root = QStringLiteral(CV_SOURCE_DIR) + QLatin1Char('/');
    std::set<QString> found;
    QDirIterator it(root + "src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The interface and the dialog that answers it are not callers.
        if (path.startsWith(root + "src/platform/"))
            continue;
        if (readAll(path).contains("FileDialogRequest::Mode::Save"))
            found.insert(QDir(root).relativeFilePath(path));
    }
    for (const QString &f : found)
        EXPECT_TRUE(known.count(f)) << qPrintable(f) << " shows a save dialog this table does not know";
    for (const auto &[f, test] : known)
        EXPECT_TRUE(found.count(f)) << qPrintable(f) << " no longer shows a save dialog (" << test << ")";
}
