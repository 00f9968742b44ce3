#pragma once
// The replace question's answers for one existing file in a one-entry run,
// with what each leaves: shared by both package formats' extraction tests.

#include "explorer/Extraction.h"

namespace explorertest {

struct OneEntryAnswer {
    const char *name;
    explorer::ReplaceReply reply;
    bool replaced;  // the new bytes are written over the old file
    bool stopped;   // the run is stopped (IsExtractionAborted)
    bool declined;  // the run reports the user's own No
};

inline const OneEntryAnswer kOneEntryAnswers[] = {
    {"no", {explorer::ReplaceAnswer::No, {}}, false, false, true},
    {"save as cancelled", {explorer::ReplaceAnswer::SaveAs, {}}, false, false, true},
    {"no to all", {explorer::ReplaceAnswer::NoToAll, {}}, false, true, false},
    {"cancel (face closed)", {explorer::ReplaceAnswer::Closed, {}}, false, true, false},
    {"yes", {explorer::ReplaceAnswer::Yes, {}}, true, false, false},
};

} // namespace explorertest
