#pragma once
// Shared helpers of the test programs.

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace cvtest {

// The real-world fixture folder beside the project, or "" when absent.
QString fixturesDir();

// Path of a fixture file ("sis/er6-appv11.sis"), or "" when the fixture
// folder is absent.
QString fixture(const QString &relative);

QByteArray readFile(const QString &path);
// What a program of the set said on its error output, less its lines saying
// it waits behind another program writing in a shared folder ("<program>:
// waiting for another program writing in ..."), which a slow machine may
// add anywhere.
QByteArray withoutLockWaits(const QByteArray &said, const QByteArray &program);
bool writeFile(const QString &path, const QByteArray &bytes);
// Writes the bytes over the existing file in place (same file, same size
// expected) and puts its modification time back to the nanosecond, as a
// copy tool that keeps times does.
bool rewriteKeepingTime(const QString &path, const QByteArray &bytes);

// The folder the programs are built into (Corvane, Ambrik, tool stand-ins).
QString binDir();

// This test's own temporary folder (fresh for every test).
QString testDir();

// The number of files below root, hidden ones and those in subfolders included.
int filesBelow(const QString &root);

// A 1 x 1 24-bit BMP file.
QByteArray tinyBmp();

} // namespace cvtest

// Skips the current test with a clear message when the fixtures are absent.
#define CV_REQUIRE_FIXTURES()                                                              \
    do {                                                                                   \
        if (cvtest::fixturesDir().isEmpty())                                               \
            GTEST_SKIP() << "fixture folder ../shared/fixtures is absent; test skipped";   \
    } while (0)
