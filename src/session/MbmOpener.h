#pragma once
// Opening a multi-bitmap (.mbm) file: it is handed to the bitmap converter,
// or, when that is not installed, the user may open its download page.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace session {

// The address of the converter's download archive.
extern const QString kPictomillDownloadUrl;

// Starts a program without waiting for it; false when it could not start.
using ProgramStarter = std::function<bool(const QString &program, const QStringList &arguments)>;

// The converter's path from the per-application store ("Pictomill",
// "locate", "exe"): when a file of the converter's program name is there,
// it is started with the bitmap path as its one argument (without a path,
// with none: "Edit MBM File"). Otherwise the
// question "Pictomill was not installed on your computer." / "Do you want to
// download it?" is asked, and OK opens the download address with the
// desktop's opener. Changes nothing else. `start` defaults to a detached
// process.
void OpenMBM(const std::optional<QString> &path, const ProgramStarter &start = {});

} // namespace session
