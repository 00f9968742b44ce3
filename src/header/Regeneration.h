#pragma once
// The header regeneration: the header-type statements of the session
// script written back from the parsed package state and the header faces.
// An old statement is replaced wherever its text stands (letter case
// ignored); a statement the session lacks is held for the next compile.
//
//   header::RegenerationInput in{script, state, held, platform, defaultName, face};
//   header::Regenerated out = header::regenerateHeader(in);
//   // the caller takes an undo snapshot before, stores out and compiles
//
// Also the vendor and logo routines of the Vendor and Logo face.

#include "header/VendorLogoPage.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/PackageState.h"

#include <QString>
#include <QStringList>

namespace header {

// A component name as the header statement writes it: quoted, with the
// "<n>" character codes outside the quotes.
QString convertString(const QString &name);

// What the regeneration reads of the dialog's faces.
struct FaceValues
{
    QString productFields[3];  // Product/Platform Major, Minor, Built
    QString uniqueVendor;      // Unique Vendor Name
    QStringList vendorNames;   // the localized vendor list, in row order
    QString logoFile, mimeType, logoTarget;
};

struct RegenerationInput
{
    QString script;
    cv::parsers::PackageState state;
    cv::compiler::HeldStatements held;
    int targetPlatform = 0;
    QString defaultPackageName;
    FaceValues face;
};

struct Regenerated
{
    QString script;
    cv::parsers::PackageState state;
    cv::compiler::HeldStatements held;
};

// The statements in their fixed order: languages, header, product line,
// signature and, for Symbian 9, unique vendor, localized vendors and logo.
// The session counts as changed afterwards and the edited statement is
// dropped; both are the caller's, as are the undo snapshot and the compile.
Regenerated regenerateHeader(const RegenerationInput &in);

// The face values of the Vendor and Logo page.
FaceValues vendorFaceValues(const VendorLogoPage &page);

// Fills the Vendor and Logo page from the session's statements.
void setupVendorLogoPage(VendorLogoPage &page, const cv::parsers::PackageState &state);
// One row per session language: a language already listed keeps its
// vendor name, a new one gets "Vendor " and its code.
void updateVenderTable(VendorLogoPage &page, const cv::parsers::PackageState &state);
// Default vendor statements for a Symbian 9 session that lacks them, held
// for the next compile. False when nothing is to happen (no session view
// is visible): then no compile follows.
bool autoFill(cv::parsers::PackageState &state, cv::compiler::HeldStatements &held, int targetPlatform,
              bool sessionViewVisible);

} // namespace header
