#pragma once
// The main window as the entry editor's host: the live session, its
// compile and undo, and the services of the main window that the editor
// calls.

#include "entryeditor/EntryEditorHost.h"

#include <functional>

class MainWindowHost : public entryeditor::EntryEditorHost
{
public:
    const cv::compiler::EntryTree &entries() const override;
    int SelectedNodeIndex() const override;
    void SaveUndo() override;
    void Render(const QString &script) override;
    bool IsSessionSaved() const override;
    void setSessionSaved(bool saved) override;
    bool IsCompiling() const override;
    QString EditedStatement() const override;
    void setEditedStatement(const QString &statement) override;
    void clearList2() override;
    int TargetPlatform() const override;
    int LanguageCount() const override;
    QStringList LanguageNames() const override;
    QString LanguageStatement() const override;
    QString AppUid() const override;
    QString OutputSisPath() const override;
    void OpenHelp(int topic) override;
    void ChangeFont() override;
    void closeTextViewer() override;
    bool changeSession(const std::function<void()> &change) override;
};

// Makes the main window the editor's host; the editor is created on its
// first use and takes the system font through the main window's font
// routine then.
void InstallEntryEditor();
