// One rule for every phone target a statement names, by the statement's
// kind: the entry editor's pages, its Manual Script and both makesis
// builders give the same verdict on every target of the table.

#include "PhoneTargets.h"
#include "SessionHost.h"
#include "packaging/makesis/PackageBuilder.h"
#include "entryeditor/CopyPage.h"
#include "entryeditor/EntryKinds.h"
#include "entryeditor/Placement.h"
#include "entryeditor/TextPages.h"
#include "platform/UserInteraction.h"

#include <gtest/gtest.h>

using namespace entryeditor;
using sis::PhoneTargetKind;

namespace {

const QString kHead = QStringLiteral("&EN\r\n#{\"App\"},(0xE0001234),1,0,0\r\n");

// The statement of a kind that names `target`, as a user types it.
QString statementNaming(PhoneTargetKind kind, const QString &target, int platform)
{
    switch (kind) {
    case PhoneTargetKind::File:
        return "\"a.txt\"-\"" + target + "\"" + (platform == 0 ? QStringLiteral(",FILE") : QString());
    case PhoneTargetKind::RemovedFile: return "\"\"-\"" + target + "\",FN";
    case PhoneTargetKind::ShownFile: return "=\"logo.jpg\",\"image/jpeg\",\"" + target + "\"";
    }
    return {};
}

// makesis's verdict, "" when it builds; else its first error.
QString makesisFault(const QString &line, int platform)
{
    makesis::BuildInput in;
    in.text = kHead + line + "\r\n";
    in.pkgFolder = QStringLiteral("/src");
    in.targetPlatform = platform;
    in.readFile = [](const QString &) { return std::optional<QByteArray>(QByteArray("data")); };
    const makesis::BuildOutput out = makesis::buildPackage(in);
    return out.errors.empty() ? QString() : out.errors.front().message;
}

} // namespace

TEST(TargetRule, TheEditorAndBothBuildersJudgeEveryTargetAlike)
{
    int logos = 0;
    for (const cvtest::PhoneTargetCase &c : cvtest::phoneTargetTable()) {
        // The logo is a Symbian 9 statement only.
        for (int platform : {0, 1}) {
            if (c.kind == PhoneTargetKind::ShownFile && platform == 0)
                continue;
            const QString line = statementNaming(c.kind, c.target, platform);
            SCOPED_TRACE(QStringLiteral("%1 on platform %2").arg(line).arg(platform).toStdString());
            logos += c.kind == PhoneTargetKind::ShownFile ? 1 : 0;

            // The pages that compose such a statement.
            if (c.kind == PhoneTargetKind::File) {
                CopyPageValue v;
                v.TargetPlatform = platform;
                v.source = QStringLiteral("/src/a.txt");
                v.target = c.target;
                EXPECT_EQ(buildCopyStatement(v).ok(), c.accepted);
            } else if (c.kind == PhoneTargetKind::RemovedFile) {
                EXPECT_EQ(buildRemoveStatement(c.target).ok(), c.accepted);
            }

            // The same statement typed into the Manual Script page.
            ScriptedInteraction ui;
            SessionHost h(platform);
            h.load(kHead, 2);
            const QString before = h.s.SessionScript;
            const PlacementOutcome placed = placeStatement(h, composeManualScript(line).statement,
                                                           ManualScriptKind, PlacementMode::Append);
            EXPECT_EQ(placed, c.accepted ? PlacementOutcome::Placed : PlacementOutcome::Refused);
            if (c.accepted) {
                EXPECT_TRUE(ui.messages.isEmpty());
                EXPECT_EQ(h.s.tree.count(), 3) << h.s.SessionScript.toStdString();
            } else {
                ASSERT_EQ(ui.messages.size(), 1);
                EXPECT_TRUE(ui.messages[0].text.startsWith("Please ")) << ui.messages[0].text.toStdString();
                EXPECT_TRUE(ui.messages[0].text.endsWith(line)) << ui.messages[0].text.toStdString();
                EXPECT_EQ(h.s.SessionScript, before);
            }

            // Both makesis builders.
            const QString fault = makesisFault(line, platform);
            if (c.accepted)
                EXPECT_EQ(fault, QString());
            else
                EXPECT_TRUE(fault.startsWith("the target")) << fault.toStdString();
        }
    }
    EXPECT_GT(logos, 0);
}
