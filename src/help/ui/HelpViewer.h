#pragma once
// The help viewer: one "Corvane Help" window showing a page of the help
// file, for every program of the set that ships beside it, and the F1 key
// of a window, which opens that window's own page.
//
//   help::ui::showHelp(help::PictomillTopic, installFolder);
//   help::ui::addHelpKey(window, [] { help::ui::showHelp(help::PictomillTopic, folder); });
//
// Tests install a RecordingHelpViewer, or read the one window of the
// default viewer through HelpBrowser().

#include <QList>
#include <QString>

#include "help/HelpLookup.h"

#include <functional>

class QTextBrowser;
class QWidget;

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

// The default viewer's window, null when not open.
QTextBrowser *HelpBrowser();

namespace help::ui {

// Opens help at a topic: the help file beside the program, else in
// installFolder; "Corvane Error: File Corvane-help.rcc not found" when in
// neither.
void showHelp(int contextId, const QString &installFolder);

// F1 anywhere in the window runs open (the window's own help).
void addHelpKey(QWidget *window, std::function<void()> open);

// The caption of the help window this program opens: "Corvane Help" unless
// the program names its own (Pictomill's help is "Pictomill Help").
inline QString windowCaption = help::kWindowCaption;

} // namespace help::ui
