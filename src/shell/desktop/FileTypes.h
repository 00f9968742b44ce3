#pragma once
// The file types of the main program. Every start registers .cpf, .csd and
// .pkg for the running copy (RegisterFileTypes); the preferences' button
// registers .sis and .sisx (AssociateFileType, then
// NotifyAssociationsChanged).
//
// One registration writes three things:
//  - the records under Software\Classes\ of the current user's store: the
//    extension's type key, its description, its icon and its open command;
//  - for .cpf, .csd and .pkg, their MIME types in our shared-mime-info
//    package ($XDG_DATA_HOME/mime/packages/corvane.xml); .sis and .sisx keep
//    the system's own types;
//  - a hidden desktop entry per type key ($XDG_DATA_HOME/applications/
//    corvane-<type key>.desktop) that opens the type with the program, made
//    the type's default with xdg-mime; the type's icon goes into the hicolor
//    theme.
// Files are replaced whole and only when their content differs; xdg-mime and
// the database refreshes run in the background, never waited for.

#include <QList>
#include <QString>

namespace Module1 {

struct FileTypeRow
{
    QString ext;         // with its leading "."
    QString typeKey;     // "cpf_ext"
    QString description; // "Corvane Package File"
    QString iconFile;    // in the Windows folder, written by Ambrik: "cpf.ico"
    QString mimeType;    // "application/x-corvane-package"
    bool ownMimeType;    // defined by our package (else the system's)
};

// The five types, in the order .cpf, .csd, .pkg, .sis, .sisx.
const QList<FileTypeRow> &FileTypeTable();
// The row of an extension ("sis" or ".sis", letter case ignored); nullptr
// when it is none of ours.
const FileTypeRow *FileTypeOf(const QString &ext);

// The desktop entry id of a type key: "corvane-cpf_ext.desktop".
QString FileTypeEntryId(const QString &typeKey);

// Registers one type; 0 when every record and file was written. A key that
// cannot be created shows "Error: Creating Key!" (and goes on), a value or
// file that cannot be written "Error Setting String Value!" (and stops).
int AssociateFileType(const QString &ext, const QString &exePath, const QString &typeKey,
                      const QString &description, const QString &iconPath);

// .cpf, .csd and .pkg for the running program; results are not looked at.
void RegisterFileTypes();

// Refreshes the desktop's MIME and application databases in the background
// (the preferences' button, after its two registrations).
void NotifyAssociationsChanged();

} // namespace Module1
