#pragma once
// The choices of Project Properties and of the Recent Sessions items.

#include <QString>
#include <QStringList>

#include <optional>

namespace commands {

enum class PropertiesChoice { OpenDialog, PkgMessage, Nothing };

// By the last three characters of the session's path, in lower case:
// "cpf" and "csd" store project properties, "pkg" gets the explanation.
PropertiesChoice projectPropertiesChoice(const QString &sessionFilePath);

inline const QString kPkgPropertiesMessage = QStringLiteral("Properties can only store in Corvane Package File(.cpf).");

// Item k (1-based) of the recent list; nothing beyond it.
std::optional<QString> recentItem(const QStringList &items, int k);

} // namespace commands
