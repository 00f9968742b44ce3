#pragma once
// Every PKG script of the fixture folder (the platform by the name's prefix
// "v9-"), as text or compiled into a session, handed in turn to a test's
// check.

#include "session/PkgTextFile.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"
#include "session/SessionState.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

// Every PKG script of the fixture folder as its text, with its platform.
inline void forEachFixturePkg(const std::function<void(const QString &name, int platform, const QString &text)> &check)
{
    const QDir dir(cvtest::fixture(QStringLiteral("pkg")));
    const QStringList names = dir.entryList({QStringLiteral("*.pkg")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        check(name, name.startsWith(QStringLiteral("v9-")) ? 1 : 0,
              session::decodePkgText(cvtest::readFile(dir.filePath(name))));
    }
}

inline void forEachFixtureScript(
    const std::function<void(const QString &name, session::SessionState &s, const session::SessionEnvironment &env)> &check)
{
    forEachFixturePkg([&](const QString &name, int platform, const QString &text) {
        cv::compiler::ScriptCompiler compiler;
        session::SessionEnvironment env;
        env.compiler = &compiler;
        session::SessionState s;
        s.TargetPlatform = platform;
        ASSERT_TRUE(session::compileInto(s, text, env));
        check(name, s, env);
    });
}

// Every script our readers rebuild from the SIS fixtures (platform 0) and
// the SISX fixtures (platform 1); files the readers refuse are skipped.
// Returns how many were handed over.
inline int forEachRebuiltScript(const std::function<void(const QString &name, const QString &script, int platform)> &check)
{
    int handed = 0;
    const QDir sis(cvtest::fixture(QStringLiteral("sis")));
    for (const QString &name : sis.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QStringLiteral(".md")))
            continue;
        sis::legacy::ReadOptions o;
        o.SisBaseName = QFileInfo(name).completeBaseName();
        o.outputFolder = cvtest::testDir() + u'/';
        const auto r = sis::legacy::readLegacySis(cvtest::readFile(sis.filePath(name)), o);
        if (r.outcome != sis::legacy::ReadOutcome::Read)
            continue;
        SCOPED_TRACE(name.toStdString());
        check(name, r.RebuiltScript, 0);
        ++handed;
    }
    const QDir sisx(cvtest::fixture(QStringLiteral("sisx")));
    for (const QString &name : sisx.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QStringLiteral(".md")))
            continue;
        sisx::SisxReadInput in;
        in.bytes = cvtest::readFile(sisx.filePath(name));
        in.filePath = sisx.filePath(name);
        in.explore = true;
        in.outputRoot = cvtest::testDir();
        const auto r = sisx::readSisx(in);
        if (r.outcome != sisx::SisxOutcome::Read)
            continue; // malformed files are skipped
        SCOPED_TRACE(name.toStdString());
        check(name, r.rebuiltScript, 1);
        ++handed;
    }
    return handed;
}
