// Arbitrary bytes read as a PKG text file: decoding by byte-order mark, the
// platform marker, and (for small inputs) the compile of the text.

#include "session/PkgTextFile.h"

#include "FuzzCheck.h"

#include <cstdint>

using namespace session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static cv::compiler::ScriptCompiler compiler;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = decodePkgText(bytes);
    const bool marked = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xEF\xBB\xBF");
    if (!marked)
        check(text.size() == bytes.size()); // one character per byte
    std::optional<int> marker = platformMarker(text);
    check(!marker || *marker == 0 || *marker == 1);
    if (size > 4096)
        return 0;
    SessionEnvironment env;
    env.compiler = &compiler;
    // Both platforms: the vendor and logo statements are read only in a
    // Symbian 9 session.
    for (int platform : {marker.value_or(0), 1 - marker.value_or(0)}) {
        SessionState s;
        s.TargetPlatform = platform;
        if (compileInto(s, QLatin1Char(' ') + text + QLatin1Char(' '), env))
            check(s.SessionScript.count(QStringLiteral("\r\n")) == s.tree.count());
    }
    return 0;
}
