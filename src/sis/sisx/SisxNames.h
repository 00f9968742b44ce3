#pragma once
// Names the reader gives: language-variant source names, language codes
// and condition texts.

#include "sis/sisx/SisxModel.h"

#include <QString>
#include <QStringList>

namespace sisx {

// Marks the file name and extension of a path with a language number, by
// the naming style (0 none, 1 "_01", 2 "_EN", 3 "_British English") and
// the list of extensions whose source extension carries the number. A
// language of 0 or a text without "." comes back unchanged.
QString replaceText(const QString &orig, qint32 langId, int sourceNameStyle, const QStringList &sourceExtensions);

// Two-letter code of a language number (0 gives " ", unknown "").
QString langStr(qint32 number);
// Code for the languages line and header: "Test" for 0, "" when unknown.
QString languageCode(quint32 number);
// English name of a code ("" when unknown).
QString longLangName(const QString &code);
// English name of a stored language number whose lookup gave `code`: the
// code's name, or for a number without a code of its own the name it carries.
QString languageName(qint64 number, const QString &code);

// Infix text of one stored condition, with its leading blank, and what it
// says about languages.
struct ConditionText
{
    QString text;                 // " Manufacturer = 0x00000002"
    bool usesLanguage = false;    // a Language variable occurs
    QList<quint32> languages;     // numbers compared directly with Language
    QString languageComment;      // ";British English Language", or ""
};

ConditionText conditionText(const Expression &root);

// Name of a device attribute (empty for an unknown number).
QString attributeName(quint32 number);

} // namespace sisx
