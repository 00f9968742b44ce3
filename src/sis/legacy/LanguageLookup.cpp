/*
 * Forwards both lookups to the shared language parsers, so the reader keeps no table itself.
 */
#include "sis/legacy/LanguageLookup.h"

#include "pkg/parsers/LanguageTables.h"

namespace sis::legacy {

QString languageCodeOf(const QString &numberText)
{
    return cv::parsers::GetLanguage(numberText);
}

QString languageNameOf(const QString &code)
{
    return cv::parsers::LongLangTable(code);
}

} // namespace sis::legacy
