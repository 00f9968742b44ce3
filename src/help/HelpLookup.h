#pragma once
// Where the help lives and which page answers a topic id.
//
// The help is one binary Qt resource file beside the program, holding one
// HTML page per topic id ("<id>.html" under ":/help/"):
//
//   const QString rcc = help::HelpFilePath(programFolder, Module1::InstallFolder);
//   if (rcc.isEmpty()) MsgBox(help::kMissingMessage, ...);
//   QResource::registerResource(rcc, help::kResourceRoot);
//   const QString page = help::PageUrl(help::PageFor(23));

#include <QString>

#include <functional>

namespace help {

inline const QString kHelpFileName = QStringLiteral("Corvane-help.rcc");
inline const QString kMissingMessage = QStringLiteral("Corvane Error: File Corvane-help.rcc not found");
inline const QString kWindowCaption = QStringLiteral("Corvane Help");
// Where the resource file's pages appear once registered.
inline const QString kResourceRoot = QStringLiteral("/corvane-help");

using FileExists = std::function<bool(const QString &)>;

// The help file in the program's folder, else in the install folder; "" when
// in neither. A folder already ending in "/" gets no second one.
QString HelpFilePath(const QString &programFolder, const QString &installFolder, const FileExists &exists = {});

// The resource path of a topic's page (":/corvane-help/help/<id>.html").
QString PagePath(int contextId);
// The page's address for a text browser ("qrc:/corvane-help/help/<id>.html").
QString PageUrl(int contextId);
// The topic shown for an id: the id when its page is registered, else 1
// (the contents).
int PageFor(int contextId);

} // namespace help
