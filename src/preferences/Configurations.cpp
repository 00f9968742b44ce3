/*
 * Turns the Configurations controls into settings and back. configurationsContent() fills a face
 * from the store and the values in memory; planOk() checks an edited face and returns the ordered
 * writes and new values as data, which applyWrites() then stores. The session-filter rows tie a
 * caption, a stored key and a flag together by position, so both directions walk the same list.
 * The text filters clean single boxes, and the last functions clear the build log and associate
 * file types.
 */
#include "preferences/Configurations.h"

#include "packaging/SisTargetName.h"
#include "pkg/parsers/StatementTables.h"
#include "platform/UserInteraction.h"
#include "platform/files/FileWriter.h"
#include "shell/MainSettings.h"
#include "shell/Module1.h"
#include "shell/SettingsTable.h"
#include "shell/desktop/FileTypes.h"
#include "shell/desktop/OpenWith.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <functional>
#include <limits>

namespace preferences {

using cv::compiler::SessionFilters;

namespace {

const QString kGeneral = QStringLiteral("general");
const QString kFilter = QStringLiteral("filter");

QString flagText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

// Applies one pass until it changes nothing more (the box's change event
// runs again after every change the filter makes).
QString untilStable(const QString &text, const std::function<QString(const QString &)> &pass)
{
    QString t = text;
    // There is no limit on rounds, so a pass must reach a text it leaves unchanged; one that
    // swapped between two texts would never return.
    for (;;) {
        const QString next = pass(t);
        if (next == t)
            return t;
        t = next;
    }
}

// Matches in any letter case and inside words: removing abc from xABCy leaves xy. An empty piece
// is skipped.
void removeAll(QString &t, const QString &what)
{
    if (!what.isEmpty())
        t.remove(what, Qt::CaseInsensitive);
}

std::optional<double> numberOf(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// The row position is also the index into filterTicks and the argument of filterCaption(), so
// moving a row affects all three. The member pointer lets callers read and set a flag by row
// number.
const QList<FilterRow> &filterRows()
{
    static const QList<FilterRow> rows{
        {QStringLiteral("Languages"), QStringLiteral("language"), &SessionFilters::IsLanguageCompiled},
        {QStringLiteral("Header"), QStringLiteral("header"), &SessionFilters::IsHeaderCompiled},
        {QStringLiteral("Capabilities"), QStringLiteral("capabilities"), &SessionFilters::IsCapabilityCompiled},
        {QStringLiteral("Dependency"), QStringLiteral("dependency"), &SessionFilters::IsDependencyCompiled},
        {QStringLiteral("Embedded SIS File"), QStringLiteral("embeddedsis"), &SessionFilters::IsEmbeddedSisCompiled},
        {QStringLiteral("Condition block"), QStringLiteral("conditionblock"), &SessionFilters::IsConditionCompiled},
        {QStringLiteral("Copy/Execute File"), QStringLiteral("file"), &SessionFilters::IsFileCompiled},
        {QStringLiteral("Digital Signature"), QStringLiteral("key"), &SessionFilters::IsSignatureCompiled},
        {QStringLiteral("Option List"), QStringLiteral("option"), &SessionFilters::IsOptionCompiled},
        {QStringLiteral("Removed File"), QStringLiteral("remove"), &SessionFilters::IsRemoveFileCompiled},
        {QStringLiteral("Text File"), QStringLiteral("text"), &SessionFilters::IsTextFileCompiled},
        {QStringLiteral("Comment"), QStringLiteral("comment"), &SessionFilters::IsCommentCompiled},
        {QStringLiteral("Unique Vendor Name (v9.x)"), QStringLiteral("uniquevendor"),
         &SessionFilters::IsUniqueVendorCompiled},
        {QStringLiteral("Localize Vendor Name (v9.x)"), QStringLiteral("localvendor"),
         &SessionFilters::IsLocalVendorCompiled},
        {QStringLiteral("Logo (v9.x)"), QStringLiteral("logo"), &SessionFilters::IsLogoCompiled},
    };
    return rows;
}

QString filterCaption(int row, int targetPlatform)
{
    if (row == 2 && targetPlatform == 1)
        return QStringLiteral("Properties");
    return row >= 0 && row < filterRows().size() ? filterRows().at(row).caption : QString();
}

// Must hold the same keys as filterRows(): a key left out here would keep a stored True after its
// row is unticked. The order differs only in localvendor coming before uniquevendor.
const QStringList &filterResetOrder()
{
    static const QStringList order{
        QStringLiteral("language"), QStringLiteral("header"),  QStringLiteral("capabilities"),
        QStringLiteral("dependency"), QStringLiteral("embeddedsis"), QStringLiteral("conditionblock"),
        QStringLiteral("file"),     QStringLiteral("key"),     QStringLiteral("option"),
        QStringLiteral("remove"),   QStringLiteral("text"),    QStringLiteral("comment"),
        QStringLiteral("localvendor"), QStringLiteral("uniquevendor"), QStringLiteral("logo")};
    return order;
}

QString filterSessionName(const QString &text)
{
    return untilStable(text, [](const QString &in) {
        QString t = in;
        cv::compiler::RepText(t);
        for (const char *c : {"\r", ":", "\\", "/", "*", "?", "<", ">", "|", "\"", "\n"})
            removeAll(t, QString::fromLatin1(c));
        removeAll(t, QStringLiteral("."));
        const auto &tokens = cv::parsers::StatementTokens();
        // Entry 0 is left alone, and the table must have at least 23 entries for index 22 to be
        // valid.
        for (int i = 1; i <= 22; ++i)
            removeAll(t, tokens.at(i));
        // These go after the tokens, so a token they split is found only in the next round: with a
        // token AB, A+B becomes AB here and is removed then.
        for (const char *c : {")", "{", "}", "+", "(", "&", ",", "'", ";"})
            removeAll(t, QString::fromLatin1(c));
        removeAll(t, QStringLiteral(":"));
        return t;
    });
}

QString filterUndoLimit(const QString &text)
{
    return untilStable(text, [](const QString &in) {
        QString t = in;
        cv::compiler::RepText(t);
        const std::optional<double> v = numberOf(t);
        if (!v)
            return QStringLiteral("1");
        // A value below 1 goes to the upper bound as well: 0 and 300 both give 255, while text
        // that is no number gave 1 above. A fraction such as 12.5 passes and is rounded in
        // planOk().
        if (*v > 255 || *v < 1)
            return QStringLiteral("255");
        return t;
    });
}

QString filterSisOutputPath(const QString &text, int targetPlatform)
{
    return untilStable(text, [targetPlatform](const QString &in) {
        return build::normalizeSisTargetName(in, targetPlatform == 0 ? 0 : 1);
    });
}

// Stores nothing itself; the caller applies the result. When validation fails, writes is empty and
// values equals current. Otherwise a field without a usable input keeps its current value:
// UndoLimit when its text is no number, BuildLogLimit when no row is chosen.
OkPlan planOk(const ConfigurationsFace &face, const PreferenceValues &current)
{
    OkPlan plan;
    plan.values = current;
    if (face.Option4 && face.Combo4 < 0) {
        plan.outcome = OkOutcome::NeedLanguageName;
        plan.message = QStringLiteral("Please Select Language Name");
        return plan;
    }
    if (face.Option2 && face.extensionRows.isEmpty()) {
        plan.outcome = OkOutcome::NeedExtension;
        plan.message = QStringLiteral("Please add source file extension");
        return plan;
    }
    PreferenceValues &v = plan.values;
    auto write = [&plan](const QString &section, const QString &key, const QString &value) {
        plan.writes.append({section, key, value});
    };

    v.DefaultPackageName = face.Text23;
    write(kGeneral, QStringLiteral("defaultname"), face.Text23);

    // Stored as typed, while the value in memory is rounded: 12.5 is written as 12.5 and UndoLimit
    // becomes 12. The clamp comes before the conversion to int, which is undefined for a double
    // out of range.
    write(kGeneral, QStringLiteral("undo"), face.Text24);
    if (const std::optional<double> n = numberOf(face.Text24)) {
        // Whole number, halves to even, kept inside 32 bits.
        const double r = std::nearbyint(std::clamp(*n, double(std::numeric_limits<qint32>::min()),
                                                   double(std::numeric_limits<qint32>::max())));
        v.UndoLimit = int(r);
    }

    // Everything is switched off first and the ticked rows are switched on below. A ticked key is
    // therefore written twice, and the writes must stay in order for True to win: with only Header
    // ticked there are fifteen False writes and then one True.
    v.filters = SessionFilters::allOff();
    for (const QString &key : filterResetOrder())
        write(kFilter, key, QStringLiteral("False"));

    write(kGeneral, QStringLiteral("autosign"), flagText(face.Check9));
    write(kGeneral, QStringLiteral("id"), face.Check17 ? QStringLiteral("1") : QStringLiteral("0"));
    write(kGeneral, QStringLiteral("loadform"), QString::number(qMax(0, face.Combo6)));

    for (int i = 0; i < filterRows().size() && i < face.filterTicks.size(); ++i) {
        if (!face.filterTicks.at(i))
            continue;
        v.filters.*(filterRows().at(i).flag) = true;
        write(kFilter, filterRows().at(i).key, QStringLiteral("True"));
    }

    v.OutputSisPath = face.Text28;

    write(kGeneral, QStringLiteral("splash"), flagText(face.Check6));
    write(kGeneral, QStringLiteral("drag"), flagText(face.Check7));
    v.IsDragEnabled = face.Check7;
    write(kGeneral, QStringLiteral("recompile"), flagText(face.Check8));
    write(kGeneral, QStringLiteral("extractalltoone"), flagText(face.Check13));
    write(kGeneral, QStringLiteral("asksavesis"), flagText(face.Check16));
    write(kGeneral, QStringLiteral("exportoffset"), flagText(face.Check11));
    write(kGeneral, QStringLiteral("clearlogexit"), flagText(face.Check10));
    write(kGeneral, QStringLiteral("exportinfo"), flagText(face.Check12));

    // Stored as the row plus one, which leaves 0 for no choice: row 2 is written as 3 and takes
    // entry 2 of kBuildLogLimits.
    if (face.Combo5 >= 0 && face.Combo5 < kBuildLogLimits.size()) {
        write(kGeneral, QStringLiteral("builtlog"), QString::number(face.Combo5 + 1));
        v.BuildLogLimit = kBuildLogLimits.at(face.Combo5);
    } else {
        write(kGeneral, QStringLiteral("builtlog"), QStringLiteral("0"));
    }

    QString folder = face.Text25;
    // Blank text, spaces included, takes the default before the slash is checked. Other text is
    // not trimmed: /data/out becomes /data/out/.
    if (folder.trimmed().isEmpty())
        folder = defaultExtractionFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    plan.extractionFolder = folder;
    write(kGeneral, QStringLiteral("extpath"), folder);

    plan.shortcut = face.Check4;
    write(kGeneral, QStringLiteral("shortcut"), flagText(face.Check4));

    // Row 0 is stored as 1, so 0 can mean that the option is off. Combo4 is not negative here when
    // the option is on, because validation has returned already.
    v.SourceNameStyle = face.Option4 ? face.Combo4 + 1 : 0;
    write(kGeneral, QStringLiteral("RepName"), QString::number(v.SourceNameStyle));

    if (face.Option2) {
        v.SourceExtensions = face.extensionRows;
        write(kGeneral, QStringLiteral("RepExt"), joinRepExt(face.extensionRows));
    } else {
        // With the option off the stored list is overwritten by an empty value; skipping the write
        // would leave the old extensions in the store.
        v.SourceExtensions.clear();
        write(kGeneral, QStringLiteral("RepExt"), QString());
    }
    return plan;
}

std::optional<QString> applyWrites(const QList<SettingWrite> &writes)
{
    // Writes made before a failure stay in the store. The result is set exactly when a write
    // failed, so callers test whether it has a value, not whether the text is empty.
    for (const SettingWrite &w : writes) {
        QString why;
        if (!Module1::WriteSetting(kSettingsApp, w.section, w.key, w.value, &why))
            return why;
    }
    return std::nullopt;
}

bool settingTicks(const QString &text)
{
    return shell::toFlag(text).value_or(true);
}

ConfigurationsFace configurationsContent(
    const std::function<QString(const QString &, const QString &, const QString &)> &read,
    const PreferenceValues &current)
{
    ConfigurationsFace f;
    // filterTicks starts with fifteen entries and is not resized here, so filterRows() must not
    // grow beyond that.
    for (int i = 0; i < filterRows().size(); ++i)
        f.filterTicks[i] = current.filters.*(filterRows().at(i).flag);
    const QString loadform = read(kGeneral, QStringLiteral("loadform"), QStringLiteral("0"));
    f.Combo6 = loadform == QLatin1String("1") ? 1 : loadform == QLatin1String("2") ? 2 : 0;
    // The order of this table is the order in which these settings are read, and read() may store
    // a default as it goes.
    const struct
    {
        bool ConfigurationsFace::*box;
        const char *key, *def;
    } checks[] = {
        {&ConfigurationsFace::Check6, "splash", "True"},       {&ConfigurationsFace::Check7, "drag", "True"},
        {&ConfigurationsFace::Check10, "clearlogexit", "True"}, {&ConfigurationsFace::Check13, "extractalltoone", "False"},
        {&ConfigurationsFace::Check8, "recompile", "True"},     {&ConfigurationsFace::Check11, "exportoffset", "True"},
        {&ConfigurationsFace::Check12, "exportinfo", "True"},   {&ConfigurationsFace::Check16, "asksavesis", "True"},
    };
    for (const auto &c : checks)
        f.*c.box = settingTicks(read(kGeneral, QLatin1String(c.key), QLatin1String(c.def)));
    f.Text28 = current.OutputSisPath;
    f.Text24 = QString::number(current.UndoLimit);
    f.Text25 = read(kGeneral, QStringLiteral("extpath"), defaultExtractionFolder());
    f.Text23 = current.DefaultPackageName;
    return f;
}

QString defaultExtractionFolder()
{
    // Qt returns an empty path when it cannot determine the folder; the home folder is used then.
    // Nothing is created on disk here.
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return docs + QStringLiteral("/Corvane/");
}

std::optional<QString> clearBuildLogFile(const QString &windowsFolder)
{
    // windowsFolder must end in a separator, as the name is appended directly. A missing log
    // counts as success and is not created.
    const QString path = windowsFolder + QStringLiteral("built_log.txt");
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    // On failure the old file stays.
    if (const fileid::WriteResult w = fileid::replaceFile(path, "\r\n"); !w)
        return w.message();
    return std::nullopt;
}

AssociateRoutines AssociateRoutines::system()
{
    AssociateRoutines r;
    r.openWithApp = [] {
        Module1::GetSisOpenWithApp();
        return Module1::SisOpenWithApp();
    };
    r.associate = &Module1::AssociateFileType;
    r.notify = &Module1::NotifyAssociationsChanged;
    return r;
}

void associateSisFiles(const AssociateRoutines &routines, const QString &programFolder, const QString &windowsFolder)
{
    const QString app = routines.openWithApp ? routines.openWithApp() : QString();
    // An existing association does not skip the work below: both types are registered again and
    // only the closing message is left out.
    const bool already = app.compare(QStringLiteral("Corvane"), Qt::CaseInsensitive) == 0;
    if (already)
        MsgBox(QStringLiteral("SIS files (.sis and .sisx) are currently associated to Corvane."), MsgButtons::Ok,
               MsgIcon::Information, QStringLiteral("Corvane"));
    // programFolder is expected without a trailing slash, while windowsFolder needs one for the
    // icon paths.
    const QString program = programFolder + QStringLiteral("/Corvane");
    const QString description = QStringLiteral("Symbian Application Installer File");
    int failed = 0;
    if (routines.associate) {
        // Combined with |= so that both types are tried and a non-zero result from either is kept.
        failed |= routines.associate(QStringLiteral(".sis"), program, QStringLiteral("sis_ext"), description,
                                     windowsFolder + QStringLiteral("sis.ico"));
        failed |= routines.associate(QStringLiteral(".sisx"), program, QStringLiteral("sisx_ext"), description,
                                     windowsFolder + QStringLiteral("sisx.ico"));
    }
    if (routines.notify)
        routines.notify();
    if (already)
        return;
    if (failed != 0)
        MsgBox(QStringLiteral("Files association fail!"), MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Corvane"));
    else
        MsgBox(QStringLiteral("SIS files (.sis and .sisx) are ready associated to Corvane."), MsgButtons::Ok,
               MsgIcon::Information, QStringLiteral("Corvane"));
}

} // namespace preferences
