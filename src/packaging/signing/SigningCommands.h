#pragma once
// The command lines of the signing jobs: the signsis batches (sign.bat,
// unsign.bat, getsign.bat) laid out by the tool runner with every path
// single-quoted, and the makekeys command, as the argument list it is run
// with and as the one-line text the dialogs have always composed. A key
// password never stands in a tool's arguments, where every local user can
// read it: both tools take it from the run's environment (CV_KEY_PASSWORD).
//
//   SignCommand c{toolFolder, files::kSignIn, files::kSignOut, files::kSignCert, files::kSignKey};
//   c.rsa = true; c.password = typed;
//   run->start(signBatchSpec(c, tempFolder));

#include "packaging/BuildBatch.h"
#include "platform/toolrun/ToolBatchRun.h"

#include <QMap>

#include <QString>
#include <QStringList>

#include <optional>

namespace build::signing {

// The variable that carries a key password to signsis and makekeys (the
// one the makesis batch uses too).
inline constexpr const char *kKeyPasswordVariable = build::kPasswordVariable;

// The environment a run of signsis or makekeys gets for a key password: the
// variable always set, empty for none, so a value the program itself was
// started with never reaches the tool.
QMap<QString, QString> keyPasswordEnvironment(const QString &password);

struct SignCommand
{
    QString toolFolder;   // with its trailing "/"
    QString input, output, certificate, key; // file names in the tool folder
    bool rsa = false;     // -cr, else -cd
    QString password;     // in the run's environment only
};

// "./signsis -cd -o -s 'in' 'out' 'cert' 'key'  > 'op2.res'": two blanks
// before the ">", where the password stood when it was an argument.
QString signToolLine(const SignCommand &c);
QStringList signArguments(const SignCommand &c);
toolrun::ToolBatchSpec signBatchSpec(const SignCommand &c, const QString &tempFolder);

// "./signsis -u -o 'in' 'out' > 'op2.res'"
QString unsignToolLine(const QString &toolFolder, const QString &input, const QString &output);
toolrun::ToolBatchSpec unsignBatchSpec(const QString &toolFolder, const QString &input, const QString &output,
                                       const QString &tempFolder);

// "./signsis  -o 'sign.sis' > 'sign.res'"
QString listToolLine(const QString &toolFolder);
toolrun::ToolBatchSpec listBatchSpec(const QString &toolFolder, const QString &tempFolder);

struct MakekeysFields
{
    bool request = false;               // -req, else -cert
    std::optional<QString> keyLength;   // the chosen Key Length row, if any
    QString password;                   // the new key's, or the one that opens the key of a request; "" for none
    QString commonName, unit, organisation, countryCode, email;
    QString key, certificate, requestFile; // paths as makekeys gets them
};

// The line as the dialogs compose it ("makekeys -cert  -v -len 1024
// -dname \"CN=... EM=...\" key cert "), blanks and all.
QString makekeysLine(const MakekeysFields &f);
// The arguments the tool is run with: the same pieces but the password
// (which goes in keyPasswordEnvironment()), nothing split at blanks inside
// a value.
QStringList makekeysArguments(const MakekeysFields &f);
// The distinguished name argument: "CN=a OU=b OR=c CO=EN EM=d".
QString makekeysDname(const MakekeysFields &f);

} // namespace build::signing
