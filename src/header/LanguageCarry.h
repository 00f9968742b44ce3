#pragma once
// Statements that hold one text per language follow a change of the
// session's languages instead of being refused by the next compile: each
// list of quoted texts in braces is rewritten for the new languages. A
// language that stays keeps its text, one that goes takes its text along,
// and a new one starts with a copy of the first language's text.
//
//   const QString carried = header::carryLanguages(session.SessionScript, session.tree,
//                                                  {u"EN"_s, u"FR"_s}, {u"EN"_s, u"FR"_s, u"DA"_s});
//   // %{"Acme","Acme SA"}  ->  %{"Acme","Acme SA","Acme"}

#include "pkg/compiler/EntryTree.h"

#include <QString>
#include <QStringList>

namespace header {

// True when the two language lists differ (codes compared ignoring case).
bool languagesChanged(const QStringList &oldCodes, const QStringList &newCodes);

// True for the statement kinds that hold one text per language in braces:
// dependencies and the product line, localized vendors, language-dependent
// files, texts and embedded SIS files, option lists. The header is not
// among them: it is written anew from the Package Name page.
bool holdsLanguageTexts(cv::compiler::EntryKind kind);

// One statement: every brace list of exactly oldCodes.size() quoted texts
// is rewritten; anything else of the statement stays as written.
QString carryLanguageItems(const QString &statement, cv::compiler::EntryKind kind, const QStringList &oldCodes,
                           const QStringList &newCodes);

// A script compiled into `tree`, or changed since by whole lines: each line
// that reads as a compiled statement holding language texts is carried; a
// line the compile has not seen is left alone.
QString carryLanguages(const QString &script, const cv::compiler::EntryTree &tree, const QStringList &oldCodes,
                       const QStringList &newCodes);

} // namespace header
