#pragma once
// Shared by the makesis tests: stand-in source files and reading a built
// file back with our readers.

#include "packaging/makesis/PackageBuilder.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace mktest {

// The embedded packages a script names: path as written -> UID.
QMap<QString, quint32> embeddedPackages(const QString &script);

// A small SIS file of the platform's format with this UID (built by the
// builder itself).
QByteArray smallPackage(quint32 uid, int platform);

// Builds the script with stand-in sources: every file holds its own path,
// an embedded package is a small package with the UID its statement names.
makesis::BuildOutput buildWithStandIns(const QString &script, int platform, bool stub = false);

// Writes the stand-in sources of a script below folder (for the real tool).
void writeStandIns(const QString &script, int platform, const QString &folder);

// An RSA key (PEM, encrypted with the password when given) and a
// self-signed certificate.
void writeKeyPair(const QString &keyPath, const QString &certPath, const QByteArray &password);

// The script our reader rebuilds from a built file ("" when it cannot read it).
QString rebuiltScript(const QByteArray &sis, int platform);

// What the independent Symbian 9 lister prints for a file ("" when it
// cannot run or refuses the file).
QString sisxListing(const QString &path);

// The path of makesis-legacy (platform 0) or makesis-sisx (1).
QString tool(int platform);

struct ToolRun
{
    int exitCode = -1; // -1: the program did not exit by itself (a crash, a signal)
    QString out;
    QString err; // standard error
    QStringList lines() const;
};

// Runs a makesis program in cwd, its standard input fed with input.
ToolRun run(int platform, const QStringList &args, const QString &cwd, const QByteArray &input = {});

// Runs it as a hostile input would meet it in use: its address space
// bounded to about 2 GB (not under AddressSanitizer, whose shadow memory
// no such bound admits), after the shell lines of `before` have run in the
// shell that then becomes makesis ("$$" is makesis's own process ID).
ToolRun runBounded(int platform, const QStringList &args, const QString &cwd, const QString &before = {});
// Whether runBounded can bound the address space: not under the address
// sanitizer, whose shadow memory needs all of it.
bool addressSpaceIsBounded();

// A new folder of the test's own (with a blank in its name).
QString workDir();

} // namespace mktest
