#pragma once
// Every PKG script of the fixture folder compiled into a session (the
// platform by the name's prefix "v9-"), handed in turn to a test's check.

#include "session/PkgTextFile.h"
#include "session/SessionState.h"
#include "TestSupport.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

inline void forEachFixtureScript(
    const std::function<void(const QString &name, session::SessionState &s, const session::SessionEnvironment &env)> &check)
{
    const QDir dir(cvtest::fixture(QStringLiteral("pkg")));
    const QStringList names = dir.entryList({QStringLiteral("*.pkg")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        cv::compiler::ScriptCompiler compiler;
        session::SessionEnvironment env;
        env.compiler = &compiler;
        session::SessionState s;
        s.TargetPlatform = name.startsWith(QStringLiteral("v9-")) ? 1 : 0;
        ASSERT_TRUE(session::compileInto(s, session::decodePkgText(cvtest::readFile(dir.filePath(name))), env));
        check(name, s, env);
    }
}
