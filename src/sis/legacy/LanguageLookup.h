#pragma once
// The language lookups the reader needs, over the program's one language table.

#include <QString>

namespace sis::legacy {

// Code of a stored language number given as decimal text ("1" gives "EN");
// "" for a number without a code.
QString languageCodeOf(const QString &numberText);

// English name of a language code ("EN" gives "British English").
QString languageNameOf(const QString &code);

} // namespace sis::legacy
