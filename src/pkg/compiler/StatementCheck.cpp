/*
 * Turns a statement, or a file target, into the words that say why it cannot stand, with an empty
 * string meaning no fault. statementFault picks the grammar check by entry kind and hands file
 * statements to fileFault, which maps the parsed file kind to a target rule and borrows
 * targetFault's words for a missing drive. The functions keep no state between calls, and the
 * first fault found is the one reported.
 */
#include "pkg/compiler/StatementCheck.h"

namespace cv::compiler {

namespace {

// Target faults other than a missing drive pass here: for kind File, "!:\private\01000000\" has a
// drive but no file name, so the result is empty although targetFault has words for it.
QString fileFault(const QString &statement, bool languageDependent)
{
    const parsers::FileStatement f = parsers::fileStatement(statement, languageDependent);
    if (!f.ok)
        return QStringLiteral("the file statement cannot be read");
    if (!f.options.bad.isEmpty())
        return QStringLiteral("unknown file option");
    // A shown text needs no target; makesis names any other as missing.
    const sis::PhoneTargetKind kind = targetKindOf(f.options.kind);
    // Tested ahead of the drive rule, so an empty target gets its own wording.
    if (f.target.isEmpty())
        return kind == sis::PhoneTargetKind::ShownFile ? QString() : QStringLiteral("the target file name is missing");
    if (sis::phoneTargetFault(kind, f.target) == sis::PhoneTargetFault::NoDrive)
        return targetFault(kind, f.target);
    return {};
}

} // namespace

QString statementFault(EntryKind kind, const QString &statement)
{
    using K = EntryKind;
    // These kinds leave before the quote test, so a lone quote in a comment or condition line is
    // no fault.
    switch (kind) {
    case K::Comment: case K::If: case K::ElseIf: case K::Else: case K::EndIf: case K::Other:
        return {};
    default:
        break;
    }
    // Runs before the kind's own grammar, so an open quote is reported ahead of any fault it
    // causes further on.
    if (!parsers::quotesPair(statement))
        return QStringLiteral("a quote is left open");
    switch (kind) {
    case K::Languages:
        // A code without a number comes back as an empty optional: in "&EN,XX" the second entry
        // ends the loop.
        for (const std::optional<qint64> &v : parsers::languageNumbers(statement))
            if (!v)
                return QStringLiteral("unknown language code");
        return {};
    case K::Header:
        return parsers::headerVersionFault(statement);
    case K::Capabilities:
    case K::Properties:
        return parsers::keyValuePairs(statement) ? QString()
                                                 : QStringLiteral("a property is not written as key=value");
    case K::CopyFile: case K::ExecuteFile: case K::OpenFile: case K::ShowText: case K::RemovedFile:
        return fileFault(statement, false);
    case K::CopyLangFile: case K::ExecuteLangFile: case K::OpenLangFile: case K::ShowLangText:
        return fileFault(statement, true);
    // Kinds not listed have passed the quote test and get no further check.
    default:
        return {};
    }
}

sis::PhoneTargetKind targetKindOf(parsers::FileKind kind)
{
    switch (kind) {
    case parsers::FileKind::Null: return sis::PhoneTargetKind::RemovedFile;
    case parsers::FileKind::Text: return sis::PhoneTargetKind::ShownFile;
    default: return sis::PhoneTargetKind::File;
    }
}

QString targetFault(sis::PhoneTargetKind kind, const QString &target)
{
    using sis::PhoneTargetFault;
    switch (sis::phoneTargetFault(kind, target)) {
    case PhoneTargetFault::None: return {};
    case PhoneTargetFault::NoDrive: return QStringLiteral("the target file names no drive (a letter or !, then :\\)");
    case PhoneTargetFault::TooLong:
        return QStringLiteral("the target file is longer than the phone takes (%1 characters)")
            .arg(sis::kMaxPhoneTargetLength);
    case PhoneTargetFault::EmptyFolder: return QStringLiteral("the target file has a folder without a name (\\\\)");
    case PhoneTargetFault::DotName: return QStringLiteral("the target file names a \".\" or \"..\" folder");
    case PhoneTargetFault::BadCharacter:
        return QStringLiteral("the target file has a name with a character the phone refuses (* ? : < > | / or a control character)");
    case PhoneTargetFault::BadNameEnd: return QStringLiteral("the target file has a name ending in a dot or a blank");
    case PhoneTargetFault::NoFileName:
        return kind == sis::PhoneTargetKind::RemovedFile
            ? QStringLiteral("the target names a whole drive: name the file or folder to remove")
            : QStringLiteral("the target names a folder, not a file: end it with the file's name");
    }
    // Reached just for a value outside the cases above, which then counts as no fault.
    return {};
}

} // namespace cv::compiler
