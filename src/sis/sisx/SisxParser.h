#pragma once
// Structural reading of a Symbian 9 controller: every field is read by its
// length, checked against its parent and the buffer, with caps on nesting
// and on the amount of what is read. Anything that does not fit is damage.

#include "sis/common/TextArena.h"
#include "sis/sisx/SisxModel.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sisx {

// The readers' bounds on nesting; makesis refuses to build past them.
constexpr int kMaxEmbeddingDepth = 32;
constexpr int kMaxConditionDepth = 64;
constexpr int kMaxExpressionDepth = 64;

struct ParseLimits
{
    int maxEmbeddingDepth = kMaxEmbeddingDepth;   // controllers inside controllers
    int maxConditionDepth = kMaxConditionDepth;   // If blocks inside If blocks, across packages
    int maxExpressionDepth = kMaxExpressionDepth; // nodes of one condition below its root
    int maxControllers = 1000;      // packages of one file
    int maxFileDescriptions = 500000;
    int maxExpressionNodes = 200000;
    // Every structure holds exactly the fields the format gives, in its
    // order, and nothing after them but padding: fixed-size values have
    // their size, arrays name their element type, strings hold whole
    // characters, each field's padding lies inside its parent, a condition
    // keeps the format's rules for its operator (expressionFault).
    // The signing tools read so: bytes a lenient reader skips are signed
    // and vouched for unseen. Without it, what does not matter to a
    // listing is passed over.
    bool strict = false;
};

struct ParseError
{
    qint64 pos = 0;
    QString what;
};

// Reads the controller whose members start at the Info field at
// membersStart and end at membersEnd (the value of a SISController field,
// or of an element of an embedded-controller array). With texts, the
// files' targets and hashes are cut from its blocks.
bool parseController(const QByteArray &buf, qint64 membersStart, qint64 membersEnd,
                     Controller &out, ParseError &error, const ParseLimits &limits = {},
                     sis::TextArena *texts = nullptr);

// Why a condition node, read with its operands, breaks the format's rules
// (an operator the format does not give, a text where it takes none or
// none where it takes one, another count or kind of operands); nullopt
// when it keeps them. Strict reading refuses such a node: a phone cannot
// evaluate it.
std::optional<QString> expressionFault(const Expression &e);

// Why a file's hash, as its description stores it, matches no content: an
// algorithm other than SHA-1, the one the format gives, or a hash neither
// empty nor 20 bytes long; nullopt when it is sound.
std::optional<QString> hashFault(quint32 algorithm, const QByteArray &hash);

// Reads one condition tree whose SISExpression field starts at pos.
bool parseExpression(const QByteArray &buf, qint64 pos, qint64 limit, Expression &out,
                     ParseError &error, const ParseLimits &limits = {});

} // namespace sisx
