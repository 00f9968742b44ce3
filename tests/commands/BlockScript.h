// The commands tests' script with blocks: languages, header, a copy-file
// entry, an IF with two statements, a branch holding a nested block, an
// ELSE, and entries that hold "exist". Node n is line n once compiled.
#pragma once

#include <QStringList>

namespace cvtest {

inline const QStringList kBlockScriptLines = {
    "&EN",
    "#{\"App\"},(0x10000001),1,0,0",
    "\"a.txt\"-\"!:\\system\\apps\\a.txt\"",
    "IF exists(\"c:\\data\\flag.txt\")",
    "\"b.txt\"-\"!:\\b.txt\"",
    "\"c.txt\"-\"!:\\existing.txt\"",
    "ENDIF",
    "IF option1",
    "\"d.txt\"-\"!:\\d.txt\"",
    "IF option2",
    "\"e.txt\"-\"!:\\e.txt\"",
    "ENDIF",
    "\"f.txt\"-\"!:\\f.txt\"",
    "ELSE",
    "\"g.txt\"-\"!:\\g.txt\"",
    "ENDIF",
    ";an existing comment",
};

} // namespace cvtest
