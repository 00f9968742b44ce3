#pragma once
// Compiles a composed statement alone after a languages statement of one to
// three languages, as the pages' tests check what the compiler makes of it.

#include "pkg/compiler/ScriptCompiler.h"

#include <QStringList>
#include <QVector>

#include <optional>

namespace cvtest {

inline const QStringList kLanguageNames = {"English", "French", "German"};
inline const QStringList kLanguageCodes = {"EN", "FR", "GE"};

inline QString languageStatement(int count) { return "&" + kLanguageCodes.mid(0, count).join(","); }

// The nodes besides the languages node.
inline QVector<cv::compiler::EntryRecord> compileNodes(const QString &statement, int platform, int languages)
{
    cv::compiler::ScriptCompiler compiler;
    cv::compiler::CompileInput in;
    in.TargetPlatform = platform;
    in.script = languageStatement(languages) + "\r\n" + statement + "\r\n";
    const cv::compiler::CompileResult r = compiler.compile(in);
    QVector<cv::compiler::EntryRecord> nodes;
    for (int i = 1; i <= r.tree.count(); ++i)
        if (r.tree.entry(i).kind != cv::compiler::EntryKind::Languages)
            nodes << r.tree.entry(i);
    return nodes;
}

// The one node the statement compiles to; none when it gives another count.
inline std::optional<cv::compiler::EntryRecord> compileAlone(const QString &statement, int platform, int languages)
{
    const auto nodes = compileNodes(statement, platform, languages);
    if (nodes.size() != 1)
        return std::nullopt;
    return nodes.first();
}

} // namespace cvtest
