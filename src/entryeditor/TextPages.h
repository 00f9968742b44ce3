#pragma once
// The remove-file and comment pages (kinds 4 and 7): one text box each.
// The manual script page's text is composed by the placement itself.
//
//   buildRemoveStatement("!:\\data\\a.ini").statement == "\"\"-\"!:\\data\\a.ini\",FILENULL    "
//   CommentBuild c = buildCommentStatement("first\nsecond");
//   // c.box == "first\n;second", c.build.statement == ";first\r\n;second    "

#include "entryeditor/PageBuild.h"

#include <QString>

namespace entryeditor {

// `""-"PATH",FILENULL` and four blanks; refused unless the path is one the
// phone can remove: a drive letter or "!" and ":\", then a file or folder
// named by the phone's rule for targets (the copy page's messages).
PageBuild buildRemoveStatement(const QString &path);

struct CommentBuild {
    QString box;      // the comment box's text written back (its own "\n" breaks)
    PageBuild build;  // ";" + the text with CR LF breaks + four blanks
};
// Every line break of the box gains a ";" after it, written back into the
// box; only an empty box is refused.
CommentBuild buildCommentStatement(const QString &box);

} // namespace entryeditor
