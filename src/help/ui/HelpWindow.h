#pragma once
// The help window ("Corvane Help") and the Help menu's commands.
//
//   OpenHelp(23);                 // any window of the main program
//   RegisterHelpCommands(form);   // once the main window exists
//
// Tests install a RecordingHelpViewer, or read the one window of the
// default viewer through HelpBrowser().

#include <QList>
#include <QString>

class Form1;
class QTextBrowser;

// Shows a topic of a help file; the window is the viewer's.
class HelpViewer
{
public:
    virtual ~HelpViewer() = default;
    virtual void showTopic(const QString &helpFile, int contextId) = 0;

    // The process-wide viewer (never null; the window below by default).
    static HelpViewer &instance();
    // Installs a viewer the caller keeps alive; nullptr restores the default.
    static HelpViewer *setInstance(HelpViewer *viewer);
};

// One QTextBrowser window captioned "Corvane Help", published so that the
// shutdown finds it by its caption; an id without a page shows topic 1.
class BrowserHelpViewer : public HelpViewer
{
public:
    void showTopic(const QString &helpFile, int contextId) override;
};

// For tests: records each request; installs itself for its lifetime.
class RecordingHelpViewer : public HelpViewer
{
public:
    RecordingHelpViewer();
    ~RecordingHelpViewer() override;
    struct Request
    {
        QString helpFile;
        int contextId = 0;
    };
    QList<Request> requests;
    void showTopic(const QString &helpFile, int contextId) override;

private:
    HelpViewer *m_previous;
};

// The help file's full path once help was opened ("" before).
QString HelpFilePath();

// Opens help at a topic: the help file beside the program, else in the
// install folder; "Corvane Error: File Corvane-help.rcc not found" when in
// neither.
void OpenHelp(int contextId);

// The default viewer's window, null when not open.
QTextBrowser *HelpBrowser();

// The Help menu's commands and the hiding of the about window as the menu
// opens; "Corvane Home" and the forum item go through the UrlOpener.
void RegisterHelpCommands(Form1 &form);
