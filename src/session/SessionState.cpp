/*
 * Moves data between the live session and what surrounds it: the Info values of a package file,
 * the compiler, and the candidates that readers build. compileInto gathers its input from the
 * session and writes the outcome back only when the compile ran to its end. adoptCandidate
 * replaces the live session as a whole or not at all. Together they keep a failed read or compile
 * from leaving a half-changed session.
 */
#include "session/SessionState.h"

#include "platform/UserInteraction.h"

namespace session {

namespace {

// Calls fn(value, field) for every Info value and the session field it
// stands for: one list serves both directions.
template <typename Values, typename State, typename Fn>
void forEachInfoField(Values &v, State &s, Fn fn)
{
    // Both parameter types are deduced, so the session can be const when values are read from it
    // and mutable when they are put back. The function passed in decides the direction, and a pair
    // added here is both saved and restored.
    fn(v.targetPlatform, s.TargetPlatform);
    fn(v.languageCount, s.state.LanguageCount);
    fn(v.languageStatement, s.state.LanguageStatement);
    fn(v.languageCodes, s.state.LanguageCodes);
    fn(v.languageNames, s.state.LanguageNames);
    fn(v.componentNames, s.state.ComponentNames);
    fn(v.headerOptionCount, s.state.HeaderOptionCount);
    fn(v.headerOptions, s.state.HeaderOptions);
    fn(v.headerStatement, s.state.HeaderStatement);
    fn(v.headerCount, s.state.HeaderCount);
    fn(v.versionMajor, s.state.VersionMajor);
    fn(v.versionMinor, s.state.VersionMinor);
    fn(v.versionBuild, s.state.VersionBuild);
    fn(v.productIdStatement, s.state.ProductIdStatement);
    fn(v.productUid, s.state.ProductUid);
    fn(v.dependencyCount, s.state.DependencyCount);
    fn(v.dependencyStatements, s.state.DependencyStatements);
    fn(v.signatureCount, s.state.SignatureCount);
    // Kept beside the parsed state and not in it, so a compile, which replaces s.state whole,
    // leaves this value alone.
    fn(v.signatureAlgorithm, s.SignatureAlgorithm);
    fn(v.isStubSis, s.IsStubSis);
    fn(v.lastBuilt, s.LastBuilt);
    fn(v.projectName, s.ProjectName);
    fn(v.projectDescription, s.ProjectDescription);
    fn(v.appUid, s.state.AppUid);
    fn(v.projectOwner, s.ProjectOwner);
    fn(v.fileSoftMajor, s.FileSoftMajor);
    fn(v.fileSoftMinor, s.FileSoftMinor);
    fn(v.fileSoftBuild, s.FileSoftBuild);
    fn(v.keyFile, s.state.KeyFile);
    fn(v.certificateFile, s.state.CertificateFile);
    fn(v.keyPassword, s.state.KeyPassword);
}

} // namespace

PackageInfoValues infoValuesOf(const SessionState &s)
{
    PackageInfoValues v;
    forEachInfoField(v, s, [](auto &value, const auto &field) { value = field; });
    return v;
}

// Session fields without a pair in the list, such as the tree, the script and TargetSisFile, keep
// what they held.
void applyInfoValues(const PackageInfoValues &v, SessionState *s)
{
    forEachInfoField(v, *s, [](const auto &value, auto &field) { field = value; });
}

QList<CpfEntry> entriesOf(const cv::compiler::EntryTree &tree)
{
    QList<CpfEntry> out;
    out.reserve(tree.count());
    // Tree entries count from 1 and the list from 0: a tree of three nodes is read as entries 1, 2
    // and 3, which land at positions 0, 1 and 2.
    for (int i = 1; i <= tree.count(); ++i) {
        cv::compiler::EntryRecord r = tree.entry(i);
        out.append(CpfEntry{r.id, statementLine(r.statement)});
    }
    return out;
}

bool compileInto(SessionState &s, const QString &script, const SessionEnvironment &env,
                 cv::compiler::CompileResult *result)
{
    // With neither a compiler nor a hook there is nothing to run, and *result is left as the
    // caller passed it.
    if (!env.compiler && !env.compileHook)
        return false;
    cv::compiler::CompileInput in;
    in.script = script;
    in.TargetPlatform = s.TargetPlatform;
    in.filters = env.filters;
    in.colours = env.colours;
    // The compile starts from what the last one held and parsed, so a caller switching to another
    // session must clear both first, as resetSessionState does.
    in.held = s.held;
    in.state = s.state;
    in.SelectedNodeIndex = s.SelectedNodeIndex;
    in.ScriptLengthBaseline = s.ScriptLengthBaseline;
    // The hook wins when both are set, and compiler may then be null.
    cv::compiler::CompileResult r = env.compileHook ? env.compileHook(in) : env.compiler->compile(in);
    const bool done = r.status == cv::compiler::CompileStatus::Done;
    // These fields change together or not at all, so the tree, script and selection always come
    // from the same compile.
    if (done) {
        s.tree = r.tree;
        s.SessionScript = r.SessionScript;
        s.state = r.state;
        s.held = r.held;
        s.SelectedNodeIndex = r.SelectedNodeIndex;
        s.ScriptLengthBaseline = r.ScriptLengthBaseline;
        s.CompileReport = r.statusText;
    }
    // Filled on failure too, so the caller can show the error texts. The move has to follow the
    // copies above, since it empties r.
    if (result)
        *result = std::move(r);
    return done;
}

// After success the candidate has been moved from and should not be read again; after failure it
// is untouched. An empty message fails silently, which suits a compile that was stopped before its
// end.
bool adoptCandidate(SessionState &live, bool ok, const QString &message, SessionState &candidate)
{
    if (!ok) {
        if (!message.isEmpty())
            MsgBox(message, MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Corvane"));
        return false;
    }
    live = std::move(candidate);
    return true;
}

// Any value other than 0 counts as 3rd Edition, the same test that selects ".sisx" and the longer
// new session script.
QString platformCaptionFor(int targetPlatform)
{
    return targetPlatform != 0 ? QStringLiteral("Series60 3rd Edition")
                               : QStringLiteral("Series60 1st and 2nd Edition");
}

} // namespace session
