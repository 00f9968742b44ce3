#include "header/HeaderEditor.h"

namespace header {

namespace {

void call(const std::function<void()> &f)
{
    if (f)
        f();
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
    prerequisites.resetFields();
    info.load();
    names.updateLangTable();
    prerequisites.updateDependencyTable();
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
}

void HeaderEditor::updatePkg()
{
    updatePlatform2();
    call(m_hooks.saveUndo);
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
    call(m_hooks.compile);
    call(m_hooks.clearEditedStatement);
}

} // namespace header
