#pragma once
// The bounds a package keeps so that its stored fields hold what the script
// says and our own readers take the file back: both builders refuse, naming
// the line, whatever goes past them, before they build anything from it.

#include <QString>
#include <QtGlobal>

namespace makesis {

// How a number is stored.
enum class FieldWidth {
    Unsigned16, // older-format counts, versions and languages
    Unsigned32, // UIDs, Symbian 9 languages, older-format build numbers
    Signed32,   // Symbian 9 version numbers
    Word32,     // properties and capabilities: a 32-bit word written signed or unsigned
};

// Whether the field holds the value as written; nothing is ever wrapped.
bool fitsField(qint64 value, FieldWidth width);

// "0 to 65535" and the like, for messages.
QString fieldRange(FieldWidth width);

// Condition blocks (IF, ELSEIF and ELSE, and a language-dependent file's
// block in a Symbian 9 file) inside one another: the Symbian 9 reader's
// bound, which the older builder keeps as well.
int maxBlockDepth();

// Options an option list holds: no more than a condition can name
// (option1 to option4095), in both formats.
int maxOptions();

// Nodes of one stored condition from its root to its deepest leaf that the
// reader of the platform's format takes.
int maxConditionHeight(int targetPlatform);

} // namespace makesis
