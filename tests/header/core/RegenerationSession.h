#pragma once
// A session compiled by the real compiler, with a header editor whose
// regeneration compiles through the same path.

#include "header/HeaderEditor.h"
#include "session/SessionState.h"

#include <gtest/gtest.h>
#include <memory>

struct CompiledSession
{
    cv::compiler::ScriptCompiler compiler;
    session::SessionEnvironment env;
    session::SessionState s;
    QStringList errors;
    int undos = 0;
    int compiles = 0;
    std::unique_ptr<header::HeaderEditor> editor;

    CompiledSession(int platform, const QString &script)
    {
        env.compiler = &compiler;
        s.TargetPlatform = platform;
        if (!script.isEmpty())
            compile(script);
        editor = std::make_unique<header::HeaderEditor>(
            s, QStringLiteral("Unnamed"),
            header::HeaderEditorHooks{[this] { ++undos; }, [this] { compile(s.SessionScript); }, {},
                                      [this](const session::SessionState &) { ++undos; }});
    }
    void compile(const QString &script)
    {
        cv::compiler::CompileResult r;
        EXPECT_TRUE(session::compileInto(s, script, env, &r));
        errors << r.errors;
        ++compiles;
    }
    // The header editor opened on its faces, as the menus open it.
    void open()
    {
        editor->setUp();
        editor->setupVendorLogoPage();
    }
    QStringList lines() const { return s.SessionScript.split(QStringLiteral("\r\n")); }
};
