#pragma once
// Small sessions and environments for the session-file tests.

#include "session/EntryRestoration.h"
#include "session/SessionState.h"

#include <QDir>
#include <QStringList>

namespace sessiontest {

// An environment with the test program's compiler and the given tool
// folder (made when missing).
inline session::SessionEnvironment compilingEnvironment(const QString &toolFolder)
{
    static cv::compiler::ScriptCompiler compiler;
    session::SessionEnvironment env;
    env.compiler = &compiler;
    env.toolFolder = toolFolder;
    QDir().mkpath(toolFolder);
    return env;
}

// A session whose tree holds the given (ID, statement) items, restored as a
// package file would restore them.
inline session::SessionState sessionOf(const QList<session::CpfEntry> &items)
{
    session::SessionState s;
    session::RestoredEntries r = session::restoreEntries(items, cv::compiler::EntryColours{});
    s.tree = r.tree;
    s.SessionScript = r.script;
    return s;
}

// A session of comment lines: an easy way to tell states apart.
inline session::SessionState commentSession(const QStringList &comments)
{
    QList<session::CpfEntry> items;
    for (const QString &c : comments)
        items.append(session::CpfEntry{QStringLiteral("Comment"), c});
    return sessionOf(items);
}

} // namespace sessiontest
