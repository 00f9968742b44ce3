/*
 * Answers by page kind, a number from 1 to KindCount, which texts, help topic and entry kinds
 * belong to it. The tables are indexed by kind minus one, so both follow the order of Kind. The
 * platform changes the words of kind 8 alone, and the functions swap those in before they read the
 * table. A number out of range gives an empty text or list, an unknown caption gives 0.
 */
#include "entryeditor/EntryKinds.h"

namespace entryeditor {

using cv::compiler::EntryKind;

namespace {

struct KindRow {
    const char *node;
    const char *caption;
    int helpTopic;
};

// Kind 8's words are chosen by platform below.
const KindRow kRows[KindCount] = {
    {"Copy File", "Entry - Copy File", 11},
    {"Embedded SIS File", "Entry - Embedded SIS File", 12},
    {"Show Text File", "Entry - Show Text File", 13},
    {"Remove File", "Entry - Remove File", 14},
    {"Option List", "Entry - Option List", 15},
    {"Condition Block", "Entry - Condition Block", 16},
    {"Comment", "Entry - Comment", 17},
    {"Capabilities", "Entry - Capabilities", 18},
    {"Manual Script", "Entry - Manual Script", 19},
};

// Guards the kind - 1 index below; it also turns away the 0 that kindFromCaption gives for an
// unknown caption.
bool inRange(int kind) { return kind >= 1 && kind <= KindCount; }

} // namespace

QString kindNodeText(int kind, int targetPlatform)
{
    if (!inRange(kind))
        return {};
    if (kind == CapabilitiesKind && targetPlatform != 0)
        return QStringLiteral("Properties");
    return QString::fromLatin1(kRows[kind - 1].node);
}

QString kindNodeKey(int kind, int targetPlatform)
{
    // The key differs from the node text "Copy File" in letter case, so a case-sensitive search
    // must use the key.
    if (kind == CopyFileKind)
        return QStringLiteral("copy file");
    return kindNodeText(kind, targetPlatform);
}

QString kindCaption(int kind, int targetPlatform)
{
    if (!inRange(kind))
        return {};
    if (kind == CapabilitiesKind && targetPlatform != 0)
        return QStringLiteral("Entry - Properties");
    return QString::fromLatin1(kRows[kind - 1].caption);
}

int kindFromCaption(const QString &caption)
{
    for (int k = 1; k <= KindCount; ++k)
        if (caption.compare(QString::fromLatin1(kRows[k - 1].caption), Qt::CaseInsensitive) == 0)
            return k;
    // The table holds just "Entry - Capabilities" for kind 8, so the wording for other platforms
    // needs its own comparison to map back.
    if (caption.compare(QStringLiteral("Entry - Properties"), Qt::CaseInsensitive) == 0)
        return CapabilitiesKind;
    return 0;
}

int helpTopicOfCaption(const QString &caption)
{
    const int k = kindFromCaption(caption);
    return k ? kRows[k - 1].helpTopic : 0;
}

const QVector<EntryKind> &editedEntryKinds(int kind)
{
    // Static, as is the empty list below, because the function returns a reference that must
    // outlive the call.
    static const QVector<EntryKind> table[KindCount] = {
        {EntryKind::CopyFile, EntryKind::OpenFile, EntryKind::ExecuteFile, EntryKind::CopyLangFile,
         EntryKind::OpenLangFile, EntryKind::ExecuteLangFile},
        {EntryKind::EmbeddedSis, EntryKind::LangEmbeddedSis},
        {EntryKind::ShowText, EntryKind::ShowLangText},
        {EntryKind::RemovedFile},
        {EntryKind::OptionList},
        {EntryKind::If, EntryKind::ElseIf, EntryKind::Else, EntryKind::EndIf},
        {EntryKind::Comment},
        {EntryKind::Capabilities, EntryKind::Properties},
        {},
    };
    static const QVector<EntryKind> none;
    return inRange(kind) ? table[kind - 1] : none;
}

} // namespace entryeditor
