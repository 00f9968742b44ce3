#pragma once
// Form8.OpenSISFile as one call: opens a SIS file of either format, offers
// to rename an old-format package named ".sisx", reads it with the reader
// of its format and returns everything the callers keep (the byte source
// the extraction reads blocks through, the rows, the counts). Nothing of a
// previous open survives a call: a failed or early open returns no
// package. The main window's own steps go through OpenMainWindowSink,
// applied only in import mode.
//
//   explorer::OpenSisRequest req{path, /*explore*/ true, outputFolder};
//   explorer::OpenSisResult r = explorer::OpenSISFile(req, host);
//   if (r.outcome == explorer::OpenOutcome::OldFormat) keep(r.package);

#include "explorer/Extraction.h"
#include "sis/sisx/SisxReader.h"

namespace explorer {

inline const QString kOpeningErrorMessage =
    QStringLiteral("File Opening Error: No file buffer to open, please shut down Corvane and start again");

// What an import-mode open does to the main window.
class OpenMainWindowSink {
public:
    virtual ~OpenMainWindowSink() = default;
    // Preview & Extract Mode: IsEditMode 0, EnableMenu, side panel laid out afresh.
    virtual void enterPreviewMode() {}
    // Form1.clearInfo.
    virtual void clearInfo() {}
    // Form1.Frame18's caption ("Executable SID" or "Component UID").
    virtual void setUidFrameCaption(const QString &caption) { (void)caption; }
    // The side panel's tabs (Form1.XTab2), index 0 first.
    virtual void setSideTabs(const QStringList &captions) { (void)captions; }
    // Form1.GetSignature for a Symbian 9 file.
    virtual void startSignatureListing(const QString &path) { (void)path; }
    // After a rename: OutputSisPath, DefaultPackageName and the first tab's caption.
    virtual void renamedTo(const QString &newPath) { (void)newPath; }
};

struct OpenSisRequest {
    QString path;
    bool explore = true;
    QString outputFolder;              // Form8.Text1's text ("/" at the end)
    bool UseExtractPathSources = true; // general\exportoffset
    int TargetPlatform = 0;
    sisx::SisxReadInput sisxInput;     // the Symbian 9 reader's settings
    OpenMainWindowSink *mainWindow = nullptr;
    // The reader's boxes for a package found damaged are held in the
    // result, not shown: the caller shows them unless it marks the package
    // damaged itself (Batch Files' "Ignored process error").
    bool holdDamageBoxes = false;
};

enum class OpenOutcome { Missing, Empty, OpenFailed, OldFormat, Sisx };

struct OpenSisResult {
    OpenOutcome outcome = OpenOutcome::Missing;
    QString pathRead;          // the path read (new after a rename)
    QString SisBaseName;
    bool IsSisxPackage = false;
    bool SisOpenFailed = false;
    bool renamed = false;
    OpenedPackage package;     // the old-format read and the byte source
    sisx::SisxReadResult sisx; // the Symbian 9 read
    QString RebuiltScript;
    qint64 ExtractableFileCount = 0;
    qint64 PackageFileCount = 0;
    QString SisInstallFileCountText;
    QList<std::pair<QString, MsgIcon>> heldBoxes; // see holdDamageBoxes
    // True when the file is readable and the reader listed it (damaged
    // files with a script included): what Export All may write.
    bool readable() const;
};

OpenSisResult OpenSISFile(const OpenSisRequest &request, ExtractionHost &host);

// "" while the file at the package's path is still the one read, as it was
// read; else what changed. A package is read again (into another output
// folder) only after this: a read of another file would extract another
// package's files under this one's names.
QString pathChanged(const PackageIdentity &identity, const std::shared_ptr<sis::ByteSource> &source);

} // namespace explorer
