#pragma once
// Turns the PKG items of a package file back into entry-tree nodes and
// script lines, without compiling: kinds come from the item IDs, nesting
// from the IF / ELSEIF / ELSE / ENDIF items.

#include "pkg/compiler/EntryTree.h"
#include "pkg/compiler/NodeColours.h"
#include "session/PackageXml.h"

#include <QList>
#include <QString>

#include <optional>

namespace session {

struct RestoredEntries {
    cv::compiler::EntryTree tree;
    QString script; // one statement per node, each followed by CR LF
    // Signing fields read from the signature entry; unset when no signature
    // entry set them (the loader then keeps its own value).
    std::optional<QString> keyFile;
    std::optional<QString> certificateFile;
    std::optional<QString> keyPassword;
};

// One restoration pass over the items in file order. Every item gives
// exactly one node (node n is line n of the script); nesting that does not
// match (an ENDIF, ELSE or ELSEIF with no open block) is placed at the root
// rather than refused.
RestoredEntries restoreEntries(const QList<CpfEntry> &items, const cv::compiler::EntryColours &colours);

// The signing fields of a signature statement: key file, certificate file
// and the password after KEY; a search that finds nothing ends the reading
// with the fields found so far.
void readSignatureFields(const QString &statement, RestoredEntries *out);

} // namespace session
