#pragma once
// The extraction's two dialogs as one interface: the replace question,
// whose answer is the return value, and the result window after a run,
// which answers nothing. The programs with windows install the replace
// prompt window (Form14); without it, and wherever nobody can answer, the
// message boxes of UserInteraction stand in (tests script those).
//
//   explorer::ReplaceReply r = explorer::ExtractionDialogs::instance().askReplace(prompt);
//   explorer::ExtractionDialogs::instance().showResult(explorer::resultFace(header, list, folder));
//
// The texts the dialog shows are decided here: the window only renders.

#include "explorer/Extraction.h"

#include <QString>

namespace explorer {

// The result face: the header, the list of files written (one trailing
// CR LF taken off) and the folder "View File" opens.
struct ResultFace {
    QString header;
    QString list;
    QString folder;
};
ResultFace resultFace(const QString &header, const QString &list, const QString &folder);

// The Save dialog of the question's "Save As...": its title, the filter
// made from the target's extension ("EXE File (*.exe);;Any File (*)", or
// "Any File (*)" when the name has none) and the proposed path. The
// writer replaces a file at the chosen path without asking again.
FileDialogRequest saveAsRequest(const QString &targetPath);
// The extension of path's file name: the text after the last "." of the
// part after the last "/"; "" when there is none (a dot in a folder name
// is no extension).
QString fileExtension(const QString &path);

// The three labels of the question's face in display form (line breaks
// as "\n").
QString displayText(const QString &text);

class ExtractionDialogs {
public:
    virtual ~ExtractionDialogs() = default;
    // Modal; the answer comes back. A face closed without an answer is
    // ReplaceAnswer::Closed ("No to all").
    virtual ReplaceReply askReplace(const ReplacePrompt &prompt) = 0;
    // Modal; closing it affects no run.
    virtual void showResult(const ResultFace &face) = 0;

    // The process-wide instance (never null).
    static ExtractionDialogs &instance();
    // Installs an instance the caller keeps alive; nullptr restores the
    // message boxes. Returns the previous instance.
    static ExtractionDialogs *setInstance(ExtractionDialogs *dialogs);
};

// Both faces as message boxes through UserInteraction: the question as
// Yes / No / Cancel (Cancel is "No to all"), the result as an information box.
class MessageBoxDialogs : public ExtractionDialogs {
public:
    ReplaceReply askReplace(const ReplacePrompt &prompt) override;
    void showResult(const ResultFace &face) override;
};

} // namespace explorer
