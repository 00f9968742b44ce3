#pragma once
// Stores a setting of the program before a window or a started program
// reads it (a write never makes a key; the read does).

#include "shell/Module1.h"

#include <QString>

namespace cvtest {

inline void setSetting(const QString &section, const QString &key, const QString &value)
{
    Module1::ReadSetting(QStringLiteral("Corvane"), section, key, QString());
    Module1::WriteSetting(QStringLiteral("Corvane"), section, key, value);
}

inline void setSetting(const QString &key, const QString &value)
{
    setSetting(QStringLiteral("general"), key, value);
}

} // namespace cvtest
