/*
 * Answers the entry editor's calls from one SessionState, so whatever Render compiles is what
 * entries() and the language getters return next. A test calls load first; from then on the editor
 * drives SaveUndo and Render itself. Calls that reach outside the session, such as OpenHelp and
 * ChangeFont, are only counted or recorded. The data members are public so that a test can read
 * and set them directly.
 */
#pragma once
// An entry-editor host over a SessionState: the real compiler and the undo
// files in a temporary tool folder, with counters the tests read.

#include "entryeditor/EntryEditorHost.h"
#include "session/SessionState.h"
#include "session/UndoSnapshots.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

class SessionHost : public entryeditor::EntryEditorHost {
public:
    explicit SessionHost(int platform = 0)
    {
        s.TargetPlatform = platform;
        // env holds a pointer to this object's own compiler, so it must not be used after the host
        // is gone.
        env.compiler = &compiler;
        env.toolFolder = dir.path() + "/";
        undo.toolFolder = env.toolFolder;
    }
    // Compiles a script as the session's (no snapshot).
    void load(const QString &script, int selected = 0)
    {
        s.SelectedNodeIndex = selected;
        session::compileInto(s, script, env);
        // Set again, so the requested index holds whatever compileInto left there.
        s.SelectedNodeIndex = selected;
        s.IsSessionSaved = true;
    }
    int undoFiles() const { return int(QDir(dir.path()).entryList({"undo*.tmp"}, QDir::Files).size()); }

    const cv::compiler::EntryTree &entries() const override { return s.tree; }
    int SelectedNodeIndex() const override { return s.SelectedNodeIndex; }
    void SaveUndo() override
    {
        // Counted before the call, so the counter tells how often the editor asked, not how many
        // undo files exist; undoFiles() tells that.
        ++snapshots;
        session::SaveUndo(s, undo, true);
    }
    void Render(const QString &script) override
    {
        rendered << script;
        session::compileInto(s, script, env);
    }
    bool IsSessionSaved() const override { return s.IsSessionSaved; }
    void setSessionSaved(bool saved) override { s.IsSessionSaved = saved; }
    bool IsCompiling() const override { return compiling; }
    QString EditedStatement() const override { return edited; }
    void setEditedStatement(const QString &statement) override { edited = statement; }
    void clearList2() override { ++list2Clears; }
    int TargetPlatform() const override { return s.TargetPlatform; }
    int LanguageCount() const override { return s.state.LanguageCount; }
    QStringList LanguageNames() const override { return s.state.LanguageNames; }
    QString LanguageStatement() const override { return s.state.LanguageStatement; }
    QString AppUid() const override { return s.state.AppUid; }
    QString OutputSisPath() const override { return s.OutputSisPath; }
    void OpenHelp(int topic) override { helpTopics << topic; }
    void closeTextViewer() override { ++textViewerCloses; }
    void ChangeFont() override { ++fontChanges; }

    QTemporaryDir dir;
    cv::compiler::ScriptCompiler compiler;
    session::SessionEnvironment env;
    session::UndoContext undo;
    session::SessionState s;
    QStringList rendered;
    QList<int> helpTopics;
    QString edited;
    int list2Clears = 0;
    int snapshots = 0;
    int textViewerCloses = 0;
    int fontChanges = 0;
    // Nothing in the host changes this flag; a test sets it.
    bool compiling = false;
};
