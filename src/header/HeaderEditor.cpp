#include "header/HeaderEditor.h"

#include "header/LanguageCarry.h"
#include "platform/UserInteraction.h"

namespace header {

namespace {

void call(const std::function<void()> &f)
{
    if (f)
        f();
}

// The languages a package state holds (as the last compile read them, or
// as the Package Name page has them now).
QStringList languagesOf(const cv::parsers::PackageState &st)
{
    return st.LanguageCodes.mid(0, std::max(st.LanguageCount, 0));
}

// The script as the session's compile would take it, on its own: the
// statements of lines typed since the last compile are known too.
cv::compiler::CompileResult trialCompile(const QString &script, int targetPlatform)
{
    cv::compiler::ScriptCompiler compiler;
    cv::compiler::CompileInput in;
    in.script = script;
    in.TargetPlatform = targetPlatform;
    in.filters = cv::compiler::SessionFilters::allOn();
    return compiler.compile(in);
}

// The lines `after` refuses that `before` took: what a change of the
// languages would drop. Named as every refused-lines message names them.
QString newlyRefused(const cv::compiler::CompileResult &before, const cv::compiler::CompileResult &after)
{
    QStringList old = before.refusedLines;
    cv::compiler::CompileResult lost;
    for (const QString &line : after.refusedLines)
        if (!old.removeOne(line))
            lost.refusedLines << line;
    const int unnamedBefore = before.refusedLineCount - int(before.refusedLines.size());
    const int unnamedAfter = after.refusedLineCount - int(after.refusedLines.size());
    lost.refusedLineCount = int(lost.refusedLines.size()) + std::max(0, unnamedAfter - unnamedBefore);
    return lost.refusedLineCount > 0 ? lost.refusedLineList() : QString();
}

} // namespace

HeaderEditor::HeaderEditor(session::SessionState &session, QString defaultPackageName, HeaderEditorHooks hooks)
    : info(session, *this),
      names(session.state, defaultPackageName),
      prerequisites(session, {hooks.saveUndo, hooks.compile}),
      m_s(session),
      m_defaultPackageName(std::move(defaultPackageName)),
      m_hooks(std::move(hooks))
{
}

void HeaderEditor::setUp()
{
    m_compiledLanguages = languagesOf(m_s.state);
    prerequisites.resetFields();
    info.load();
    names.updateLangTable();
    prerequisites.updateDependencyTable();
    markUnedited();
}

HeaderEditor::Values HeaderEditor::values() const
{
    Values v;
    v.texts = {info.sisFile, info.appUid, info.versions[0], info.versions[1], info.versions[2],
               info.productFields[0], info.productFields[1], info.productFields[2], info.productUidText,
               info.platformText, info.keyFile, info.certificateFile, info.keyPassword,
               vendor.uniqueVendor, vendor.logoFile, vendor.mimeType, vendor.logoTarget};
    v.boxes = info.boxes;
    v.stub = info.stub;
    v.sign = info.sign;
    v.platformRow = info.platformRow;
    v.languages = names.supported;
    v.vendors = vendor.vendors;
    v.dependencies = prerequisites.unplaced;
    return v;
}

void HeaderEditor::markUnedited()
{
    m_loaded = values();
}

bool HeaderEditor::edited() const
{
    return m_loaded && values() != *m_loaded;
}

void HeaderEditor::place()
{
    if (edited())
        close();
}

void HeaderEditor::placeOnto(QString &script)
{
    if (!edited())
        return;
    m_s.SessionScript = script;
    prerequisites.writeUnplacedInto(m_s.SessionScript);
    names.saveHeader();
    updateVenderTable();
    regenerate();
    script = m_s.SessionScript;
}

void HeaderEditor::close()
{
    names.saveHeader();
    updateVenderTable();
    updatePkg();
}

ProductLine HeaderEditor::productLine() const
{
    ProductLine line;
    line.text6 = info.productUidText;
    line.row = info.platformRow;
    line.comboText = info.platformText;
    for (int i = 0; i < 3; ++i)
        line.fields[i] = info.productFields[i];
    line.statement = m_s.state.ProductIdStatement;
    line.productUid = m_s.state.ProductUid;
    line.languageCount = m_s.state.LanguageCount;
    line.targetPlatform = m_s.TargetPlatform;
    return line;
}

void HeaderEditor::takeProductLine(const ProductLine &line)
{
    info.productUidText = line.text6;
    info.platformRow = line.row;
    info.platformText = line.comboText;
    m_s.state.ProductIdStatement = line.statement;
    m_s.state.ProductUid = line.productUid;
}

void HeaderEditor::updatePlatform()
{
    ProductLine line = productLine();
    header::updatePlatform(line);
    takeProductLine(line);
}

void HeaderEditor::updatePlatform2()
{
    ProductLine line = productLine();
    header::updatePlatform2(line);
    takeProductLine(line);
}

void HeaderEditor::updateVenderTable()
{
    header::updateVenderTable(vendor, m_s.state);
}

void HeaderEditor::setupVendorLogoPage()
{
    header::setupVendorLogoPage(vendor, m_s.state);
    markUnedited();
}

void HeaderEditor::updatePkg()
{
    // The session as the pages found it, for the undo step (see the end).
    const session::SessionState old = m_s;
    regenerate();
    call(m_hooks.compile);
    // An undo step only when the compiled script changed: a look at the
    // pages without an edit leaves the undo history as it was. (The
    // regenerated text alone does not tell: the compile writes some header
    // options in their short form again.)
    if (m_s.SessionScript != old.SessionScript && m_hooks.saveUndoAfter)
        m_hooks.saveUndoAfter(old);
    m_compiledLanguages = languagesOf(m_s.state);
    call(m_hooks.clearEditedStatement);
    prerequisites.unplaced.clear();
    markUnedited();
}

void HeaderEditor::regenerate()
{
    // Languages added, removed or moved on the Package Name page: the
    // statements holding one text per language follow them, or the compile
    // would refuse them and they would leave the script.
    auto &st = m_s.state;
    const QStringList before = m_compiledLanguages;
    const QStringList now = languagesOf(st);
    const bool carry = !m_s.SessionScript.isEmpty() && languagesChanged(before, now);
    // The script is compiled as it stands now, not as the session last
    // compiled it: lines typed in the PKG view and placed with these edits
    // are carried like the others.
    cv::compiler::CompileResult compiledBefore;
    if (carry)
        compiledBefore = trialCompile(m_s.SessionScript, m_s.TargetPlatform);
    if (carry)
        st.ProductIdStatement = carryLanguageItems(st.ProductIdStatement, cv::compiler::EntryKind::ProductId, before, now);
    updatePlatform2();
    if (carry) {
        m_s.SessionScript = carryLanguages(m_s.SessionScript, compiledBefore.tree, before, now);
        // The slots are the regeneration's search keys: they follow the script.
        st.LastPlatformStatement =
            carryLanguageItems(st.LastPlatformStatement, cv::compiler::EntryKind::ProductId, before, now);
        st.LocalizedVendorStatement =
            carryLanguageItems(st.LocalizedVendorStatement, cv::compiler::EntryKind::LocalizedVendor, before, now);
    }
    // The localized vendor list follows the languages on every path, not
    // only when its own tab is chosen.
    updateVenderTable();
    RegenerationInput in;
    in.script = m_s.SessionScript;
    in.state = m_s.state;
    in.held = m_s.held;
    in.targetPlatform = m_s.TargetPlatform;
    in.defaultPackageName = m_defaultPackageName;
    in.face = vendorFaceValues(vendor);
    for (int i = 0; i < 3; ++i)
        in.face.productFields[i] = info.productFields[i];
    Regenerated out = regenerateHeader(in);
    m_s.SessionScript = std::move(out.script);
    m_s.state = std::move(out.state);
    m_s.held = out.held;
    m_s.IsSessionSaved = false;
    // A statement the carry could not follow the languages with (one
    // written over several lines, a list of another count) is refused by
    // the compile that comes: the user is told which, never left to find
    // it gone.
    if (carry) {
        const QString lost = newlyRefused(compiledBefore, trialCompile(m_s.SessionScript, m_s.TargetPlatform));
        if (!lost.isEmpty())
            UserInteraction::instance().message(
                {QStringLiteral("These statements cannot follow the package's new languages as written; they are "
                                "left out of the session:\r\n\r\n")
                     + lost,
                 MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Corvane"), 0});
    }
}

} // namespace header
