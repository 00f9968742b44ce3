#pragma once
// The nine entry kinds of the entry editor: kind-tree node, caption, help
// topic and the entries each kind edits. The caption is the editor's record
// of its current kind, so captions map back to kinds ignoring letter case.
//
//   kindFromCaption("entry - properties") == 8
//   kindCaption(8, 1) == "Entry - Properties"

#include "pkg/compiler/EntryTree.h"

#include <QString>
#include <QVector>

namespace entryeditor {

constexpr int KindCount = 9;

enum Kind {
    CopyFileKind = 1,
    EmbeddedSisKind = 2,
    ShowTextKind = 3,
    RemoveFileKind = 4,
    OptionListKind = 5,
    ConditionKind = 6,
    CommentKind = 7,
    CapabilitiesKind = 8,
    ManualScriptKind = 9,
};

// The kind-tree node text: kind 8 reads "Capabilities" on older sessions,
// "Properties" on Symbian 9 sessions (platform 1).
QString kindNodeText(int kind, int targetPlatform);
// The node key: the node text at creation, except kind 1 ("copy file").
QString kindNodeKey(int kind, int targetPlatform);
// "Entry - Copy File" ... ; kind 8 by platform like its node.
QString kindCaption(int kind, int targetPlatform);
// 1 to 9 from a caption, letter case ignored; both kind-8 captions give 8.
// 0 for a caption not in the table.
int kindFromCaption(const QString &caption);
// Help topics 11 to 19; 0 for a caption not in the table.
int helpTopicOfCaption(const QString &caption);
// The entry kinds a page edits (for kind 6 the condition lines, for kind 9
// none).
const QVector<cv::compiler::EntryKind> &editedEntryKinds(int kind);

} // namespace entryeditor
