#include "entryeditor/TargetTemplates.h"

namespace entryeditor {

namespace {

// Targets use "%b" for the base name and "%u" for the UID folder.
struct TemplateRow {
    const char *caption;
    const char *target;
};

// The phone looks for these files in the folder itself, never in a folder
// below it: the loader for executables and DLLs in \sys\bin, the
// application framework for registration files and application resources,
// the plug-in loader for ECom resources. Those rows have no folder of the
// package's own; only the application's private folder has one.
const TemplateRow kSymbian9[] = {
    {"Binaries", "!:\\sys\\bin\\"},
    {"Application private files", "!:\\private\\%u\\%b\\"},
    {"Registration files", "!:\\private\\10003a3f\\apps\\"},
    {"Application resource / bitmap files", "!:\\resource\\apps\\"},
    {"ECom registration resource files", "!:\\resource\\plugins\\"},
    {"Help files", "!:\\resource\\help\\"},
    {"Temp files", "!:\\private\\%u\\temp\\"},
    {"Import files(no capability restrictions)", "!:\\private\\10003a3f\\import\\apps\\"},
    {"FEP resources", "!:\\resource\\fep\\"},
};

const TemplateRow kOlder[] = {
    {"Application program (*.app)", "!:\\System\\Apps\\%b\\"},
    {"Application information file (*.aif)", "!:\\System\\Apps\\%b\\"},
    {"Resource file (*.r??)", "!:\\System\\Apps\\%b\\"},
    {"Application-specific dll (*.dll)", "!:\\System\\Apps\\%b\\"},
    {"Application ini file (*.ini)", "!:\\System\\Apps\\%b\\"},
    {"None document application file (*.*)", "C:\\System\\Apps\\%b\\"},
    {"Java application command line  file (*.txt)", "!:\\System\\Apps\\%b\\"},
    {"Application specific java class file (*.class)", "!:\\System\\Apps\\%b\\"},
    {"Application java achive file (*.jar)", "!:\\System\\Apps\\%b\\"},
    {"Application specific java properties file (*.properties)", "!:\\System\\Apps\\%b\\"},
    {"Shares dll file (*.dll)", "!:\\System\\Libs\\"},
    {"Shared exe file (*.exe)", "!:\\System\\Programs\\"},
    {"Shared java class file (*.class)", "!:\\System\\Java\\classes\\"},
    {"Shared jar file (*.jar)", "!:\\System\\Java\\ext\\"},
    {"Document file (*.*)", "!:\\Documents\\"},
    {"None document(system) file (*.*)", "!:\\System\\"},
    {"Undefined", "!:\\"},
};

template <size_t N>
QStringList captionsOf(const TemplateRow (&rows)[N])
{
    QStringList out;
    for (const TemplateRow &r : rows)
        out << QString::fromLatin1(r.caption);
    return out;
}

// Detection order and the folder each row is found by; "%u" as above.
struct DetectRow {
    int row;
    const char *folder;
};

const DetectRow kDetectSymbian9[] = {
    {0, "\\sys\\bin\\"},
    {7, "\\private\\10003a3f\\import\\apps\\"},
    {6, "\\private\\%u\\temp\\"},
    {1, "\\private\\%u\\"},
    {2, "\\private\\10003a3f\\apps\\"},
    {3, "\\resource\\apps\\"},
    {4, "\\resource\\plugins\\"},
    {5, "\\resource\\help\\"},
    {8, "\\resource\\fep\\"},
};

const DetectRow kDetectOlder[] = {
    {0, "\\System\\Apps\\"},
    {10, "\\System\\Libs\\"},
    {11, "\\System\\Programs\\"},
    {12, "\\System\\Java\\classes\\"},
    {13, "\\System\\Java\\ext\\"},
    {14, "\\Documents\\"},
    {15, "\\System\\"},
};

} // namespace

QString OutputBaseName(const QString &outputSisPath)
{
    QString name = outputSisPath;
    if (outputSisPath.startsWith(QLatin1Char('/')))
        name = outputSisPath.mid(outputSisPath.lastIndexOf(QLatin1Char('/')) + 1);
    else if (outputSisPath.contains(QStringLiteral(":\\")))
        name = outputSisPath.mid(outputSisPath.lastIndexOf(QLatin1Char('\\')) + 1);
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString UidFolder(const QString &appUid) { return appUid.mid(2, 8).toLower(); }

QStringList targetTypeCaptions(int targetPlatform)
{
    return targetPlatform == 1 ? captionsOf(kSymbian9) : captionsOf(kOlder);
}

int defaultTargetTypeRow(int targetPlatform) { return targetPlatform == 1 ? 1 : 16; }

std::optional<QString> targetTemplate(int targetPlatform, int row, const QString &base, const QString &uid)
{
    const TemplateRow *rows = targetPlatform == 1 ? kSymbian9 : kOlder;
    const int count = targetPlatform == 1 ? int(std::size(kSymbian9)) : int(std::size(kOlder));
    if (row < 0 || row >= count)
        return std::nullopt;
    QString t = QString::fromLatin1(rows[row].target);
    t.replace(QStringLiteral("%b"), base);
    t.replace(QStringLiteral("%u"), uid);
    return t;
}

TargetTypeDetection detectTargetType(const QString &editedTargetPath, int targetPlatform, const QString &appUid)
{
    TargetTypeDetection d;
    if (editedTargetPath.isEmpty())
        return d;
    const bool symbian9Table = targetPlatform != 0;
    const QString u = appUid.mid(2).toLower();
    auto scan = [&](const auto &table) {
        for (const DetectRow &r : table) {
            QString folder = QString::fromLatin1(r.folder);
            folder.replace(QStringLiteral("%u"), u);
            if (editedTargetPath.contains(folder, Qt::CaseInsensitive)) {
                d.outcome = TargetTypeDetection::Outcome::Row;
                d.row = r.row;
                return true;
            }
        }
        return false;
    };
    if (symbian9Table) {
        if (!scan(kDetectSymbian9))
            d.outcome = TargetTypeDetection::Outcome::Others;
    } else {
        scan(kDetectOlder);
    }
    return d;
}

} // namespace entryeditor
