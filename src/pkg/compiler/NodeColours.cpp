/*
 * Turns the colour texts of the preferences into node colours in two steps. colourTextsFor picks
 * the texts by entry kind, reading the statement only for comments, and parseColour converts one
 * text to a 32-bit value or an error text. Compilation::colourNode calls them in that order, with
 * a second parse when a back text is present. No state is kept between calls.
 */
#include "pkg/compiler/NodeColours.h"

#include <limits>

namespace cv::compiler {

NodeColour parseColour(const QString &text, QString *error)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Read as 64 bits so that a number too big for qint32 still parses and reaches the range
    // check: "3000000000" gives the overflow text, not the mismatch.
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok) {
        if (error)
            *error = QStringLiteral("13: Type mismatch");
        return std::nullopt;
    }
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) {
        if (error)
            *error = QStringLiteral("6: Overflow");
        return std::nullopt;
    }
    // *error is left untouched on success, so callers must test the result, not the error text.
    return qint32(v);
}

static QString withoutBlanksAndTabs(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar ch : s)
        if (ch != QLatin1Char(' ') && ch != QLatin1Char('\t'))
            out += ch;
    return out;
}

KindColourTexts colourTextsFor(EntryKind kind, const QString &statement, const EntryColours &c)
{
    switch (kind) {
    case EntryKind::Comment: {
        const QString s = withoutBlanksAndTabs(statement);
        // Both ends must match: "; { note }" becomes ";{note}" and passes, while ";{note} x" falls
        // through to CommentColor.
        if (s.startsWith(QLatin1String(";{")) && s.endsWith(QLatin1Char('}')))
            return {c.ExtraComment1Color, c.ExtraComment1HilightColor};
        if (s.startsWith(QLatin1String(";[")) && s.endsWith(QLatin1Char(']')))
            return {c.ExtraComment2Color, c.ExtraComment2HilightColor};
        return {c.CommentColor, {}};
    }
    case EntryKind::Languages: return {c.LangColor, {}};
    case EntryKind::Header: return {c.HeaderColor, {}};
    case EntryKind::LocalizedVendor: return {c.LocalVendorColor, {}};
    case EntryKind::UniqueVendor: return {c.UniqueVendorColor, {}};
    case EntryKind::Logo: return {c.LogoColor, {}};
    case EntryKind::ProductId: return {c.PlatformColor, {}};
    case EntryKind::Dependency: return {c.DependencyColor, {}};
    case EntryKind::EmbeddedSis: return {c.EmbeddedSISColor, {}};
    case EntryKind::ExecuteLangFile: return {c.ExecuteLanguageDependentFileColor, {}};
    case EntryKind::OpenLangFile: return {c.OpenLanguageDependentFileColor, {}};
    case EntryKind::CopyLangFile: return {c.CopyLanguageDependentFileColor, {}};
    case EntryKind::ShowLangText: return {c.ShowLanguageDependentTextColor, {}};
    case EntryKind::LangEmbeddedSis: return {c.LanguageDependentEmbeddedSISColor, {}};
    case EntryKind::ShowText: return {c.ShowTextColor, {}};
    case EntryKind::ExecuteFile: return {c.ExecuteFileColor, {}};
    case EntryKind::CopyFile: return {c.CopyFileColor, {}};
    case EntryKind::RemovedFile: return {c.RemoveFileColor, {}};
    case EntryKind::OpenFile: return {c.OpenFileColor, {}};
    case EntryKind::Signature: return {c.KeyFileColor, {}};
    case EntryKind::OptionList: return {c.OptionColor, {}};
    case EntryKind::Capabilities:
    case EntryKind::Properties: return {c.CapabilitiesColor, {}};
    case EntryKind::If:
    case EntryKind::ElseIf:
    case EntryKind::Else:
    case EntryKind::EndIf:
    case EntryKind::Other: break;
    }
    // Both texts are empty here, and parseColour refuses an empty text, so colourNode handles
    // condition kinds before asking.
    return {};
}

} // namespace cv::compiler
