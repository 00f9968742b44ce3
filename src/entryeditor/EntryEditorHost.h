#pragma once
// What the entry editor needs of the main window and the session, in one
// interface: the main window implements it, tests implement it over a
// SessionState with the real compiler and undo files.

#include "pkg/compiler/EntryTree.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace entryeditor {

class EntryEditorHost {
public:
    virtual ~EntryEditorHost() = default;

    // The session's entries (read through entry(i) only) and selection.
    virtual const cv::compiler::EntryTree &entries() const = 0;
    virtual int SelectedNodeIndex() const = 0;

    virtual void SaveUndo() = 0;
    // Compiles the script as the new session script (the busy panel shows
    // while it runs).
    virtual void Render(const QString &script) = 0;
    virtual bool IsSessionSaved() const = 0;
    virtual void setSessionSaved(bool saved) = 0;
    virtual bool IsCompiling() const = 0;

    // The statement of the entry being edited (the builders leave theirs
    // here; the window's unload empties it).
    virtual QString EditedStatement() const = 0;
    virtual void setEditedStatement(const QString &statement) = 0;
    // Empties the clipboard's child lines (before a condition line is composed).
    virtual void clearList2() {}

    virtual int TargetPlatform() const = 0;
    virtual int LanguageCount() const = 0;
    virtual QStringList LanguageNames() const = 0;
    virtual QString LanguageStatement() const = 0;
    virtual QString AppUid() const = 0;
    virtual QString OutputSisPath() const = 0;

    // The project's help at a topic.
    virtual void OpenHelp(int topic) = 0;
    // The system font on the editor's controls.
    virtual void ChangeFont() {}
    // Closes the read-only text viewer when it is open.
    virtual void closeTextViewer() {}
    // Runs a change of the session through the host's gate, which first
    // places what other windows hold; false: the user cancelled there and
    // `change` did not run.
    virtual bool changeSession(const std::function<void()> &change)
    {
        change();
        return true;
    }
};

} // namespace entryeditor
