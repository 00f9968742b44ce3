// The insert commands' member table and Edit Session's dispatch.

#include "commands/EntryCommands.h"
#include "pkg/compiler/EntryTree.h"

#include <gtest/gtest.h>

using namespace commands;

// Nine tabs with two items each, a menu item and its popup twin ending in 2, make the eighteen. On
// tabs 1 to 5 the menu item clears the edited statement and highlights, and the popup does
// neither. From tab 6 on both clear the statement, and the menu item clears List2 too. mnCB2
// stands out: it is the one popup that clears List2, and the one past tab 5 without a highlight of
// its own.
TEST(EntryCommands, MemberTable)
{
    struct Row {
        const char *item;
        int tab;
        bool popup, clearStatement, clearList2, highlight;
    };
    const Row rows[] = {
        {"mnIS", 1, false, true, false, true},        {"mnIS2", 1, true, false, false, false},
        {"mnES", 2, false, true, false, true},        {"mnES2", 2, true, false, false, false},
        {"mnST", 3, false, true, false, true},        {"mnST2", 3, true, false, false, false},
        {"mnRM", 4, false, true, false, true},        {"mnRM2", 4, true, false, false, false},
        {"mnOL", 5, false, true, false, true},        {"mnOL2", 5, true, false, false, false},
        {"mnCB", 6, false, true, true, true},         {"mnCB2", 6, true, true, true, false},
        {"mnComment", 7, false, true, true, true},    {"mnComment2", 7, true, true, false, true},
        {"mnCap", 8, false, true, true, true},        {"mnCap2", 8, true, true, false, true},
        {"mnManualScript", 9, false, true, true, true}, {"mnManualScript2", 9, true, true, false, true},
    };
    // The count catches a command added without a row here, which the loop alone would not see.
    ASSERT_EQ(insertCommands().size(), 18);
    for (const Row &r : rows) {
        const InsertCommand *c = insertCommandOf(QString::fromLatin1(r.item));
        // Fatal, because the lines below read through the pointer.
        ASSERT_NE(c, nullptr) << r.item;
        EXPECT_EQ(c->tab, r.tab) << r.item;
        EXPECT_EQ(c->popup, r.popup) << r.item;
        EXPECT_EQ(c->clearEditedStatement, r.clearStatement) << r.item;
        EXPECT_EQ(c->clearList2, r.clearList2) << r.item;
        EXPECT_EQ(c->ownHighlight, r.highlight) << r.item;
        // Addresses are compared: the lookup by tab and popup must reach the same table entry as
        // the lookup by name, not an equal copy.
        EXPECT_EQ(&insertCommand(r.tab, r.popup), c);
    }
    EXPECT_EQ(insertCommandOf("mnEdEt"), nullptr);
    EXPECT_EQ(pageInitialisers(),
              QStringList({"InitCopyFilePage", "InitEmbeddedSISPage", "InitShowTextPage", "InitOptionListPage"}));
}

// A tag leads one of two ways. Either it names a header command to run, with tab 0 and no loader,
// or it names a tab from 1 up and the loader that fills it, with no opener. Several kinds may
// share a target, as the six file kinds share tab 1.
TEST(EntryCommands, EditSessionDispatchesEveryTagExactly)
{
    using cv::compiler::EntryKind;
    struct Expect {
        EntryKind kind;
        const char *opener;
        int tab;
        const char *loader;
    };
    const Expect table[] = {
        {EntryKind::Languages, "mnPC_Click", 0, ""},
        {EntryKind::Header, "mnPC_Click", 0, ""},
        {EntryKind::Dependency, "mnRQ_Click", 0, ""},
        {EntryKind::ProductId, "mnPI_Click", 0, ""},
        {EntryKind::Signature, "mnPI_Click", 0, ""},
        {EntryKind::LocalizedVendor, "mnVendorLogo_Click", 0, ""},
        {EntryKind::UniqueVendor, "mnVendorLogo_Click", 0, ""},
        {EntryKind::Logo, "mnVendorLogo_Click", 0, ""},
        {EntryKind::CopyFile, "", 1, "SetupCopyFilePage"},
        {EntryKind::OpenFile, "", 1, "SetupCopyFilePage"},
        {EntryKind::ExecuteFile, "", 1, "SetupCopyFilePage"},
        {EntryKind::CopyLangFile, "", 1, "SetupCopyFilePage"},
        {EntryKind::ExecuteLangFile, "", 1, "SetupCopyFilePage"},
        {EntryKind::OpenLangFile, "", 1, "SetupCopyFilePage"},
        {EntryKind::EmbeddedSis, "", 2, "SetupEmbeddedSISPage"},
        {EntryKind::LangEmbeddedSis, "", 2, "SetupEmbeddedSISPage"},
        {EntryKind::ShowText, "", 3, "SetupShowTextPage"},
        {EntryKind::ShowLangText, "", 3, "SetupShowTextPage"},
        {EntryKind::RemovedFile, "", 4, "SetupRemoveFilePage"},
        {EntryKind::OptionList, "", 5, "SetupOptionListPage"},
        {EntryKind::Comment, "", 7, "SetupCommentPage"},
        {EntryKind::Capabilities, "", 8, "SetupCapabilitiesPage"},
        {EntryKind::Properties, "", 8, "SetupCapabilitiesPage"},
    };
    // A statement kind added to the compiler without a row here fails at once.
    ASSERT_EQ(std::size(table), size_t(cv::compiler::statementKinds().size()));
    for (const Expect &e : table) {
        // The tag is taken from the compiler's own label, so the dispatch is held to the spelling
        // that entries really carry.
        const QString tag = cv::compiler::EntryKindLabel(e.kind);
        const std::optional<EditTarget> t = editTargetOf(tag);
        ASSERT_TRUE(t) << tag.toStdString();
        EXPECT_EQ(t->headerOpener, QString::fromLatin1(e.opener)) << tag.toStdString();
        EXPECT_EQ(t->tab, e.tab) << tag.toStdString();
        EXPECT_EQ(t->loader, QString::fromLatin1(e.loader)) << tag.toStdString();
        // Compared exactly: letter case and the colon count.
        EXPECT_FALSE(editTargetOf(tag.toUpper())) << tag.toStdString();
        EXPECT_FALSE(editTargetOf(tag.chopped(1))) << tag.toStdString();
    }
    // The condition tag is tested apart from the table: it is all capitals already, so the
    // upper-case check above would find it unchanged. "If:" in the list below checks its letter
    // case instead.
    const std::optional<EditTarget> cond = editTargetOf("IF:");
    ASSERT_TRUE(cond);
    EXPECT_EQ(cond->tab, 6);
    EXPECT_EQ(cond->loader, "SetupConditionBlockPage");
    // These have no page to edit them on. Manual Script is among them although the insert commands
    // give it tab 9.
    for (const char *none : {"", "If:", "ELSE:", "Manual Script:", "Foreign:"})
        EXPECT_FALSE(editTargetOf(QString::fromLatin1(none))) << none;
}
