#pragma once
// makesis's reading of a statement's text, after the compile took the
// statement: its quoted texts, numbers, groups and fields, and what a file
// statement says. Shared by the build of either format.
//
//   const DependencyFields d = dependencyFields(QStringLiteral("(0x101F7961),1,0,0,{\"Dep\"}"));
//   // d.uid == 0x101F7961, d.major == 1, d.names == {"Dep"}

#include "packaging/makesis/BuildLimits.h"
#include "packaging/makesis/PackageBuilder.h"
#include "pkg/parsers/StatementGrammar.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace makesis {

using cv::compiler::EntryKind;

// The statement grammar the compile reads them by (pkg/parsers).
using cv::parsers::forEachTop;
using cv::parsers::groupNames;
using cv::parsers::insideBraces;
using cv::parsers::keyValuePairs;
using cv::parsers::languageNumbers;
using cv::parsers::number;
using cv::parsers::quotedTexts;
using cv::parsers::splitTop;
using cv::parsers::FileKind;
using cv::parsers::FileOptions;
using cv::parsers::FileStatement;
using cv::parsers::fileStatement;

// The UID an embedded SIS statement names: the number in its last "(".
std::optional<qint64> embeddedUid(const QString &statement);
// !({"a","b"},{"c","d"}): the names of each option, per language.
std::vector<QStringList> optionGroups(const QString &statement);
bool holdsTooManyOptions(const QString &statement);

// (0xUID), major, minor, build[~major, minor, build], {"name", ...}
struct DependencyFields
{
    quint32 uid = 0;
    qint64 uidValue = 0; // as written, for the check that it fits
    qint64 major = 0, minor = 0, build = 0;
    // The upper end of a version range, when the statement gives one.
    std::optional<std::array<qint64, 3>> to;
    QStringList names;
};
DependencyFields dependencyFields(const QString &statement);

// The key, certificate and password a signature line names.
SignatureRequest signatureRequest(const QString &statement, const QString &pkgFolder, int line);


// What a node of the tree is as a file: a file statement at all, one with
// a source per language, an embedded package.
struct FileNode
{
    bool file = false;
    bool languageDependent = false;
    bool embedded = false;
};
FileNode fileNode(EntryKind kind);
// Whether a node takes a record of the older format.
bool isLegacyRecord(EntryKind kind);

// "<what> <value> does not fit its field (<range>)".
QString fieldMessage(qint64 value, FieldWidth width, const QString &what);

} // namespace makesis
