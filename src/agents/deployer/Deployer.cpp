#include "agents/deployer/Deployer.h"

#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "platform/WorkFoldersHold.h"
#include "platform/files/FileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ambrik {

namespace {

const QString kTitle = QStringLiteral("Ambrik");

// The folder the last failed write found missing and unmakeable ("" when
// its failure was another).
QString g_unmadeFolder;

// Writes the listed payloads in order; stops at the first failure, why
// naming the file and the reason.
bool writeList(std::initializer_list<const char *> types, const WorkFolders &folders, const PayloadSource &source,
               QString *why)
{
    for (const char *type : types) {
        const Payload *p = FindPayload(QString::fromLatin1(type));
        const std::optional<QByteArray> bytes = source(p->type);
        if (!bytes)
            continue; // not carried by this build
        if (!WriteTarget(TargetPath(*p, folders), *bytes, p->deleteFirst, p->executable, why))
            return false;
    }
    return true;
}

} // namespace

const QList<Payload> &PayloadTable()
{
    static const QList<Payload> table = {
        {QStringLiteral("MKK"), 102, Place::TempWork, QStringLiteral("makekeys"), false, true},
        {QStringLiteral("SS"), 122, Place::Tool, QStringLiteral("signsis"), true, true},
        {QStringLiteral("MKS"), 116, Place::Tool, QStringLiteral("makesis"), true, true},
        {QStringLiteral("MKS1"), 117, Place::Tool, QStringLiteral("makesis"), true, true},
        {QStringLiteral("ERRWAV"), 131, Place::Tool, QStringLiteral("err.wav"), true, false},
        {QStringLiteral("EXCLWAV"), 132, Place::Tool, QStringLiteral("excl.wav"), true, false},
        {QStringLiteral("OVERWAV"), 141, Place::Tool, QStringLiteral("over.wav"), true, false},
        {QStringLiteral("CLICKWAV"), 142, Place::Tool, QStringLiteral("click.wav"), true, false},
        {QStringLiteral("QUILLON"), 140, Place::Tool, QStringLiteral("Quillon"), true, true},
        {QStringLiteral("CPFICO"), 127, Place::Windows, QStringLiteral("cpf.ico"), true, false},
        {QStringLiteral("CSDICO"), 139, Place::Windows, QStringLiteral("csd.ico"), true, false},
        {QStringLiteral("PKGICO"), 128, Place::Windows, QStringLiteral("pkg.ico"), true, false},
        {QStringLiteral("SISICO"), 129, Place::Windows, QStringLiteral("sis.ico"), true, false},
        {QStringLiteral("SISXICO"), 130, Place::Windows, QStringLiteral("sisx.ico"), true, false},
        {QStringLiteral("TROVIK"), 120, Place::TempWork, QStringLiteral("Trovik"), false, true},
    };
    return table;
}

const Payload *FindPayload(const QString &type)
{
    for (const Payload &p : PayloadTable())
        if (p.type.compare(type, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

WorkFolders WorkOutFolders()
{
    WorkFolders f;
    f.windows = folders::windowsFolder() + QLatin1Char('/');
    f.application = f.windows + QStringLiteral("Corvane/");
    f.tool = f.application + QStringLiteral("bin/");
    f.temp = folders::tempFolder();
    if (!f.temp.isEmpty())
        f.tempWork = f.temp + QStringLiteral("Corvane/");
    return f;
}

QString TargetPath(const Payload &payload, const WorkFolders &folders)
{
    switch (payload.place) {
    case Place::Windows: return folders.windows + payload.fileName;
    case Place::Tool: return folders.tool + payload.fileName;
    case Place::TempWork:
        // Without a safe temp folder there is nowhere to write.
        return folders.tempWork.isEmpty() ? QString() : folders.tempWork + payload.fileName;
    }
    return QString();
}

QString TempWorkFolder()
{
    return folders::cacheHome() + QStringLiteral("/VelmoraTech/tmp");
}

bool WriteTarget(const QString &path, const QByteArray &bytes, bool deleteFirst, bool executable, QString *why)
{
    // A folder that is not there is said as the folder and why it cannot
    // be made, not as a file of it that cannot be written.
    g_unmadeFolder.clear();
    const auto unmade = [why](const QString &folder, const QString &reason) {
        g_unmadeFolder = folder;
        if (why)
            *why = QStringLiteral("The folder %1 cannot be made: %2").arg(folder, reason);
        return false;
    };
    if (path.isEmpty()) {
        const QString folder = TempWorkFolder();
        const QString reason = folders::whyCannotMake(folder);
        return unmade(folder, reason.isEmpty() ? QStringLiteral("it is not a private folder of this user") : reason);
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (const QString reason = folders::whyCannotMake(folder); !reason.isEmpty() && !QFileInfo(folder).isDir())
        return unmade(folder, reason);
    const fileid::WriteResult written =
        fileid::replaceFile(path, bytes, fileid::WriteOptions{executable ? 0755 : 0644, true});
    if (!written && why)
        *why = written.message();
    if (!written && deleteFirst)
        QFile::remove(path);
    return written.ok;
}

Verb ParseVerb(const QString &commandText)
{
    const struct { const char *word; Verb verb; } verbs[] = {
        {"init", Verb::Init}, {"verify1", Verb::Verify1}, {"verify2", Verb::Verify2}, {"Trovik", Verb::Trovik}};
    for (const auto &v : verbs)
        if (commandText.compare(QLatin1String(v.word), Qt::CaseInsensitive) == 0)
            return v.verb;
    return Verb::Unrecognised;
}

bool Init(const WorkFolders &folders, const PayloadSource &source, QString *why)
{
    return writeList({"MKK", "ERRWAV", "EXCLWAV", "OVERWAV", "CLICKWAV", "QUILLON", "CPFICO", "CSDICO", "PKGICO",
                      "SISICO", "SISXICO"},
                     folders, source, why);
}

bool VerifyResource(int format, const WorkFolders &folders, const PayloadSource &source, QString *why)
{
    if (format == 1)
        return writeList({"MKK", "SS", "MKS"}, folders, source, why);
    return writeList({"MKK", "SS", "MKS1"}, folders, source, why);
}

bool MakeDownloadAgent(const WorkFolders &folders, const PayloadSource &source, QString *why)
{
    if (!folders.tempWork.isEmpty())
        folders::ensureFolder(folders.tempWork);
    return writeList({"TROVIK"}, folders, source, why);
}

bool SaidAtTheStart()
{
    return !g_unmadeFolder.isEmpty() && folders::liesInUnmadeProgramFolder(g_unmadeFolder)
           && !RegistryStore::currentUser().startNotice(QStringLiteral("Corvane")).isEmpty();
}

int Run(const QString &commandText, const PayloadSource &source)
{
    // Steps that fail here have no message of their own; the verb's writes
    // report what they cannot do.
    g_unmadeFolder.clear();
    const WorkFolders f = WorkOutFolders();
    // Held before the folders are made or written into, until this run has
    // gone: an end of another program of the set leaves them to it (or, at
    // its end already, removes them before this run makes them again).
    // Without the folder the hold's file lies in, no folder of the set is
    // there to hold: the writes say what they cannot make.
    QString why;
    if (!folders::holdWorkFolders(folders::kWorkFoldersWaitMs, &why) && QFileInfo(f.windows).isDir()) {
        MsgBox(why, MsgButtons::Ok, MsgIcon::Critical, kTitle);
        return 1;
    }
    why.clear();
    // The program's folders are the user's alone (Corvane's work copies of
    // a session go there), whichever program makes them first.
    folders::ensurePrivateFolder(f.application);
    folders::ensurePrivateFolder(f.tool);
    AppSettings::SaveSetting(QStringLiteral("Corvane"), QStringLiteral("dir"), QStringLiteral("folder"),
                             f.application);
    if (!f.tempWork.isEmpty())
        folders::ensureFolder(f.tempWork);

    // A failed write is said with the file and the system's reason, and
    // ends the run with a non-zero exit code.
    const auto failed = [&why](const char *message) {
        MsgBox(QLatin1String(message) + QStringLiteral("\r\n") + why, MsgButtons::Ok, MsgIcon::None, kTitle);
        return 1;
    };
    switch (ParseVerb(commandText)) {
    case Verb::Init:
        if (!Init(f, source, &why)) {
            // Corvane, which runs this at its start, says in its one box at
            // the start which of the user's folders cannot be made.
            if (SaidAtTheStart())
                return 1;
            return failed("Corvane Init() process::Error_Msg : Loading failed");
        }
        break;
    case Verb::Verify1:
    case Verb::Verify2:
        if (!VerifyResource(ParseVerb(commandText) == Verb::Verify1 ? 1 : 2, f, source, &why))
            return failed("Corvane Resource() process::Error_Msg : Loading failed");
        break;
    case Verb::Trovik:
        if (!MakeDownloadAgent(f, source, &why))
            return 1; // fails without a box
        break;
    case Verb::Unrecognised:
        MsgBox(QStringLiteral("Unrecognised command"), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        break;
    }
    return 0;
}

} // namespace ambrik
