// The explorer's decisions kept out of its windows: the Symbian 9 tree and
// file list, the replace question's Save As request and the result face's
// texts, and the message boxes that stand in where no window answers.
#include "explorer/ExplorerRules.h"
#include "explorer/ExtractionDialogs.h"
#include "platform/UserInteraction.h"

#include <gtest/gtest.h>

using namespace explorer;

namespace {

// Checks what the explorer's windows would show without opening one. Table rows built here go
// through explorerFileList, and lists of that type feed sisxExplorerTree, whose flat node vector
// is searched by key. The dialog tests feed paths and result texts to the functions that prepare
// them, then follow a question to whoever answers it: a scripted message box by default, or an
// installed ExtractionDialogs. That instance is shared by the whole process, so the test that
// replaces it has to put it back.
sisx::SisxFileRow row(const QString &source, const QString &target, const QString &offset, quint64 length,
                      quint64 uncompressed)
{
    sisx::SisxFileRow r;
    r.source = source;
    r.target = target;
    r.offset = offset;
    r.length = length;
    r.uncompressedLength = uncompressed;
    return r;
}

// Returns the first node with the key, or null when there is none. The pointer goes into the
// caller's vector, so it holds only while that vector lives unchanged.
const TreeNode *find(const std::vector<TreeNode> &nodes, const QString &key)
{
    for (const auto &n : nodes)
        if (n.key == key)
            return &n;
    return nullptr;
}

} // namespace

TEST(ExplorerRules, SisxFileListCopiesTheFiveColumnsUnchanged)
{
    EXPECT_EQ(explorerFileColumns(), QStringList({"Unexpected Source", "Target", "Offset", "Compressed Length",
                                                  "Uncompressed Length"}));
    // The second row is empty throughout, to show that a missing offset stays an empty text and
    // gains no zero or prefix.
    const sisx::SisxFileTable table = {row("c:\\src\\app.exe", "!:\\sys\\bin\\app.exe", "1A4", 0x2F, 0x100),
                                       row("", "", "", 0, 0)};
    const ExplorerFileList list = explorerFileList(table);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].source, "c:\\src\\app.exe");
    EXPECT_EQ(list[0].target, "!:\\sys\\bin\\app.exe");
    EXPECT_EQ(list[0].offset, "1A4");
    // Compared with the table's own column text instead of a literal, so the list has to pass on
    // whatever form the table gives its lengths.
    EXPECT_EQ(list[0].compressedLength, table[0].column(sisx::SisxFileRow::CompressByte));
    EXPECT_EQ(list[0].uncompressedLength, table[0].column(sisx::SisxFileRow::UncompressByte));
    EXPECT_EQ(list[1].offset, "");
}

TEST(ExplorerRules, SisxTreeKeysTextsColoursAndOrder)
{
    ExplorerFileList files(12);
    // Names count from 1 but the numbers from i = 0, so file 12 has i = 11: offset b, compressed
    // length 0x10 + 11 = 0x1b, which is 27, and uncompressed length 0x994 + 11 = 0x99f, which is
    // 2463.
    for (int i = 0; i < 12; ++i)
        files[i] = {QStringLiteral("s%1").arg(i + 1), QStringLiteral("t%1").arg(i + 1), QStringLiteral("%1").arg(i, 0, 16),
                    QString::number(0x10 + i, 16), QString::number(0x994 + i, 16)};
    const auto nodes = sisxExplorerTree({"UID: 0x1000", "Vendor: Me"}, files);
    // Two roots, two header lines, and six nodes for each of the twelve files (the file node and
    // its five children) make 76.
    ASSERT_EQ(nodes.size(), 2u + 2u + 12u * 6u);

    // Roots bold and blue, header lines and file nodes under them.
    const struct { QString key, parent, text; int r, g, b; bool bold; } cases[] = {
        {"header", "", "SIS Header", 0, 0, 255, true},
        {"header1", "header", "UID: 0x1000", 160, 47, 240, false},
        {"header2", "header", "Vendor: Me", 160, 47, 240, false},
        {"siscont", "", "SIS File Contents", 0, 0, 255, true},
        {"fileno1", "siscont", "File Index 1", 255, 0, 0, false},
        {"fileno12", "siscont", "File Index 12", 255, 0, 0, false},
        {"fileno12source", "fileno12", "Source: s12", 160, 47, 240, false},
        {"fileno12target", "fileno12", "Target: t12", 32, 207, 240, false},
        // The table's hexadecimal lengths in bytes ("994" was 0x994 bytes
        // shown as if decimal), the offset marked hexadecimal.
        {"fileno12coml", "fileno12", "Compressed Length: 27", 128, 143, 68, false},
        {"fileno12uncoml", "fileno12", "Uncompressed Length: 2463", 192, 175, 153, false},
        {"fileno12offset", "fileno12", "Offset: 0xb", 176, 34, 120, false},
    };
    for (const auto &c : cases) {
        const TreeNode *n = find(nodes, c.key);
        // Has to be an ASSERT: a missing key gives a null pointer, which the lines below would
        // dereference.
        ASSERT_NE(n, nullptr) << c.key.toStdString();
        EXPECT_EQ(n->parentKey, c.parent) << c.key.toStdString();
        EXPECT_EQ(n->text, c.text) << c.key.toStdString();
        EXPECT_EQ(std::tuple(n->red, n->green, n->blue), std::tuple(c.r, c.g, c.b)) << c.key.toStdString();
        EXPECT_EQ(n->bold, c.bold) << c.key.toStdString();
    }
    // The five children follow their file node in the table's order.
    const auto at = std::find_if(nodes.begin(), nodes.end(), [](const TreeNode &n) { return n.key == "fileno3"; });
    // Stops here if the node is missing, since the loop below steps six places on from it.
    ASSERT_NE(at, nodes.end());
    QStringList order;
    for (auto it = at; it != at + 6; ++it)
        order << it->key;
    EXPECT_EQ(order, QStringList({"fileno3", "fileno3source", "fileno3target", "fileno3coml", "fileno3uncoml",
                                  "fileno3offset"}));
    // A stub: the header and an empty contents root.
    const auto stub = sisxExplorerTree({"UID: 0x1"}, {});
    ASSERT_EQ(stub.size(), 3u);
    EXPECT_EQ(stub.back().key, "siscont");
}

TEST(ExtractionDialogs, SaveAsRequestFromTheTargetsExtension)
{
    // The label shows the extension in capitals while the pattern keeps the case of the name, so
    // Readme.Txt gives TXT but *.Txt. Only the part after the last dot of the file name counts:
    // archive.tar.gz gives gz.
    const struct { QString path, filter; } cases[] = {
        {"/out/bin/app/sys/bin/app.exe", "EXE File (*.exe);;Any File (*)"},
        {"/out/Readme.Txt", "TXT File (*.Txt);;Any File (*)"},
        {"/out/archive.tar.gz", "GZ File (*.gz);;Any File (*)"},
        {"/out/bin/app/private/001", "Any File (*)"},
        {"/out/my.folder/data", "Any File (*)"},     // a dot in a folder name
        {"/out/trailing.", "Any File (*)"},          // no extension after the dot
        {"", "Any File (*)"},
    };
    for (const auto &c : cases) {
        const FileDialogRequest r = saveAsRequest(c.path);
        EXPECT_EQ(r.filter, c.filter) << c.path.toStdString();
        EXPECT_EQ(r.fileName, c.path);
        EXPECT_EQ(r.title, "Save As...");
        EXPECT_EQ(r.mode, FileDialogRequest::Mode::Save);
        EXPECT_EQ(r.filterIndex, 0);
    }
}

TEST(ExtractionDialogs, ResultFaceTakesOffOneTrailingLineBreak)
{
    const QString header = "The following files were extracted to /out/bin/MyApp";
    // Just one line break comes off: a list ending in two keeps the first, and one ending in none
    // is left as it is.
    const struct { QString list, shown; } cases[] = {
        {"app.exe\r\n001 (renamed file, original file name is null)\r\n",
         "app.exe\r\n001 (renamed file, original file name is null)"},
        {"app.exe", "app.exe"},
        {"a\r\n\r\n", "a\r\n"},
        {"", ""},
    };
    for (const auto &c : cases) {
        const ResultFace f = resultFace(header, c.list, "/out/bin/MyApp");
        EXPECT_EQ(f.list, c.shown);
        EXPECT_EQ(f.header, header);
        EXPECT_EQ(f.folder, "/out/bin/MyApp");
    }
    // The list keeps its CR LF pairs in the face; turning them into plain line feeds is a separate
    // step.
    EXPECT_EQ(displayText("a\r\nb"), "a\nb");
}

TEST(ExtractionDialogs, MessageBoxesStandInWithoutAWindow)
{
    // Passed to no call below, yet it receives their message boxes, so it has to exist before the
    // first question is asked.
    ScriptedInteraction ui;
    ReplacePrompt p;
    p.nameLine = "File '/x'\r\nalready exist in the specific folder.";
    p.existingLine = "3 bytes";
    p.newLine = "4 bytes";
    // Used up in order, one for each askReplace below.
    ui.messageAnswers = {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
    ExtractionDialogs &d = ExtractionDialogs::instance();
    EXPECT_EQ(d.askReplace(p).answer, ReplaceAnswer::Yes);
    EXPECT_EQ(d.askReplace(p).answer, ReplaceAnswer::No);
    // A box with three buttons cannot offer every reply, so Cancel stands for "No to all", the
    // reply that ends a run.
    EXPECT_EQ(d.askReplace(p).answer, ReplaceAnswer::NoToAll);
    ASSERT_EQ(ui.messages.size(), 3);
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_TRUE(ui.messages[0].text.contains("Would you like to replace the existing file"));
    d.showResult(resultFace("Header", "a\r\n", "/f"));
    // Header, a blank line, then the list, whose trailing break resultFace has already taken off.
    EXPECT_EQ(ui.messages.last().text, "Header\r\n\r\na");
    EXPECT_EQ(ui.messages.last().icon, MsgIcon::Information);

    // An installed instance answers instead, until it is taken away.
    struct Fixed : ExtractionDialogs {
        int results = 0;
        ReplaceReply askReplace(const ReplacePrompt &) override { return {ReplaceAnswer::YesToAll, {}}; }
        void showResult(const ResultFace &) override { ++results; }
    } fixed;
    // fixed is a local object and the installed pointer outlives this scope, so it must be taken
    // out again before the test returns.
    ExtractionDialogs::setInstance(&fixed);
    ExtractionHost host;
    // A plain ExtractionHost with nothing overridden hands the question on to the installed
    // instance, not to the scripted box.
    EXPECT_EQ(host.askReplace(p).answer, ReplaceAnswer::YesToAll);
    host.showResult("h", "l", "f");
    EXPECT_EQ(fixed.results, 1);
    // setInstance returns the instance it displaces; passing null brings back the default, which
    // the next line tells apart from fixed by address.
    EXPECT_EQ(ExtractionDialogs::setInstance(nullptr), &fixed);
    EXPECT_EQ(&ExtractionDialogs::instance() == &fixed, false);
}
