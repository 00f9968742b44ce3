#include "session/SessionState.h"

namespace session {

PackageInfoValues infoValuesOf(const SessionState &s)
{
    PackageInfoValues v;
    v.targetPlatform = s.TargetPlatform;
    v.languageCount = s.state.LanguageCount;
    v.languageStatement = s.state.LanguageStatement;
    v.languageCodes = s.state.LanguageCodes;
    v.languageNames = s.state.LanguageNames;
    v.componentNames = s.state.ComponentNames;
    v.headerOptionCount = s.state.HeaderOptionCount;
    v.headerOptions = s.state.HeaderOptions;
    v.headerStatement = s.state.HeaderStatement;
    v.headerCount = s.state.HeaderCount;
    v.versionMajor = s.state.VersionMajor;
    v.versionMinor = s.state.VersionMinor;
    v.versionBuild = s.state.VersionBuild;
    v.productIdStatement = s.state.ProductIdStatement;
    v.productUid = s.state.ProductUid;
    v.dependencyCount = s.state.DependencyCount;
    v.dependencyStatements = s.state.DependencyStatements;
    v.signatureCount = s.state.SignatureCount;
    v.signatureAlgorithm = s.SignatureAlgorithm;
    v.isStubSis = s.IsStubSis;
    v.lastBuilt = s.LastBuilt;
    v.projectName = s.ProjectName;
    v.projectDescription = s.ProjectDescription;
    v.appUid = s.state.AppUid;
    v.projectOwner = s.ProjectOwner;
    v.fileSoftMajor = s.FileSoftMajor;
    v.fileSoftMinor = s.FileSoftMinor;
    v.fileSoftBuild = s.FileSoftBuild;
    v.keyFile = s.state.KeyFile;
    v.certificateFile = s.state.CertificateFile;
    v.keyPassword = s.state.KeyPassword;
    return v;
}

void applyInfoValues(const PackageInfoValues &v, SessionState *s)
{
    s->TargetPlatform = v.targetPlatform;
    s->state.LanguageCount = v.languageCount;
    s->state.LanguageStatement = v.languageStatement;
    s->state.LanguageCodes = v.languageCodes;
    s->state.LanguageNames = v.languageNames;
    s->state.ComponentNames = v.componentNames;
    s->state.HeaderOptionCount = v.headerOptionCount;
    s->state.HeaderOptions = v.headerOptions;
    s->state.HeaderStatement = v.headerStatement;
    s->state.HeaderCount = v.headerCount;
    s->state.VersionMajor = v.versionMajor;
    s->state.VersionMinor = v.versionMinor;
    s->state.VersionBuild = v.versionBuild;
    s->state.ProductIdStatement = v.productIdStatement;
    s->state.ProductUid = v.productUid;
    s->state.DependencyCount = v.dependencyCount;
    s->state.DependencyStatements = v.dependencyStatements;
    s->state.SignatureCount = v.signatureCount;
    s->SignatureAlgorithm = v.signatureAlgorithm;
    s->IsStubSis = v.isStubSis;
    s->LastBuilt = v.lastBuilt;
    s->ProjectName = v.projectName;
    s->ProjectDescription = v.projectDescription;
    s->state.AppUid = v.appUid;
    s->ProjectOwner = v.projectOwner;
    s->FileSoftMajor = v.fileSoftMajor;
    s->FileSoftMinor = v.fileSoftMinor;
    s->FileSoftBuild = v.fileSoftBuild;
    s->state.KeyFile = v.keyFile;
    s->state.CertificateFile = v.certificateFile;
    s->state.KeyPassword = v.keyPassword;
}

QList<CpfEntry> entriesOf(const cv::compiler::EntryTree &tree)
{
    QList<CpfEntry> out;
    out.reserve(tree.count());
    for (int i = 1; i <= tree.count(); ++i) {
        cv::compiler::EntryRecord r = tree.entry(i);
        out.append(CpfEntry{r.id, statementLine(r.statement)});
    }
    return out;
}

bool compileInto(SessionState &s, const QString &script, const SessionEnvironment &env,
                 cv::compiler::CompileResult *result)
{
    if (!env.compiler)
        return false;
    cv::compiler::CompileInput in;
    in.script = script;
    in.TargetPlatform = s.TargetPlatform;
    in.filters = env.filters;
    in.colours = env.colours;
    in.held = s.held;
    in.state = s.state;
    in.SelectedNodeIndex = s.SelectedNodeIndex;
    in.ScriptLengthBaseline = s.ScriptLengthBaseline;
    cv::compiler::CompileResult r = env.compiler->compile(in);
    const bool done = r.status == cv::compiler::CompileStatus::Done;
    if (done) {
        s.tree = r.tree;
        s.SessionScript = r.SessionScript;
        s.state = r.state;
        s.held = r.held;
        s.SelectedNodeIndex = r.SelectedNodeIndex;
        s.ScriptLengthBaseline = r.ScriptLengthBaseline;
    }
    if (result)
        *result = std::move(r);
    return done;
}

QString platformCaptionFor(int targetPlatform)
{
    return targetPlatform != 0 ? QStringLiteral("Series60 3rd Edition")
                               : QStringLiteral("Series60 1st and 2nd Edition");
}

} // namespace session
