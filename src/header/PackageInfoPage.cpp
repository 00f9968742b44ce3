/*
 * Keeps the values of the Package Info page in step with the session. Loading fills the page from
 * the session; afterwards a changed text is filtered, kept on the page and, product version and
 * product UID aside, written to the session at once. The type and option boxes all end in one save
 * step that rebuilds the session's whole option list. Platform and product UID changes are handed
 * to HeaderRoutines after the page's own fields are set, since those routines work from them.
 */
#include "header/PackageInfoPage.h"

#include "header/HeaderTables.h"
#include "platform/UserInteraction.h"

namespace header {

using namespace Qt::StringLiterals;

namespace {

// "SIS File (.sis)|*.sis" as a Qt filter; the patterns are offered in both
// letter cases, since names such as "APP.SIS" are common.
QString qtFilter(const QString &namePatterns)
{
    const QString name = namePatterns.section(u'|', 0, 0);
    QStringList patterns;
    // "Certificate File (.cer)|*.cer;*.p7c" ends as "Certificate File (.cer) (*.cer *.CER *.p7c
    // *.P7C)". A pattern without letters, such as "*.*", is listed once.
    for (const QString &p : namePatterns.section(u'|', 1).split(u';', Qt::SkipEmptyParts)) {
        patterns << p.toLower();
        if (p.toUpper() != p.toLower())
            patterns << p.toUpper();
    }
    return name + u" ("_s + patterns.join(u' ') + u')';
}

std::optional<QString> pick(FileDialogRequest::Mode mode, const QString &title,
                            const QString &filter, const QString &fileName)
{
    FileDialogRequest r;
    r.mode = mode;
    r.title = title;
    r.filter = qtFilter(filter);
    r.fileName = fileName;
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
    // A cancelled dialog gives no value, and the callers then leave field and session as they are.
    if (!a.accepted || a.paths.isEmpty())
        return std::nullopt;
    return a.paths.first();
}

} // namespace

PackageInfoPage::PackageInfoPage(session::SessionState &session, HeaderRoutines &routines)
    : m_s(session), m_routines(routines)
{
}

void PackageInfoPage::load()
{
    auto &st = m_s.state;
    // Read before updatePlatform2() runs below, because that routine rewrites the product line
    // these numbers come from.
    if (const auto v = cutProductStatement(st.ProductIdStatement)) {
        setProductField(0, v->major);
        setProductField(1, v->minor);
        setProductField(2, v->build);
    }

    // These setters write the filtered text back, so loading alone can change values in the
    // session.
    setSisFile(m_s.OutputSisPath);
    setAppUid(st.AppUid);
    setVersion(0, st.VersionMajor);
    setVersion(1, st.VersionMinor);
    setVersion(2, st.VersionBuild);
    setKeyFile(st.KeyFile);
    setCertificateFile(st.CertificateFile);
    setKeyPassword(st.KeyPassword);
    setStub(m_s.IsStubSis);

    // Set directly: userSetSign() would also write the signature count and mark a signature as
    // pending merely because the page was loaded.
    sign = st.SignatureCount != 0;
    signingEnabled = sign;

    const int platform = m_s.TargetPlatform;
    platformRows.clear();
    platformRow = -1;
    for (const auto &row : devicePlatformRows(platform))
        platformRows << shownText(row);

    if (st.ProductUid.isEmpty())
        st.ProductUid = defaultProductUid(platform);
    productUidText = st.ProductUid;

    const int found = findDevicePlatformRow(platform, st.ProductUid);
    if (found >= 0) {
        // Row and text are set before the call, since the routine takes the UID of the chosen row.
        platformRow = found;
        platformText = platformRows[found];
        m_routines.updatePlatform2();
    } else if (st.ProductIdStatement.isEmpty()) {
        platformText = u"UndefinedProductID"_s;
    } else {
        // For an unlisted UID the first quoted name in the braces is shown: {"MyID","MyID"} gives
        // MyID, the 2 stepping over brace and quote.
        const qsizetype open = st.ProductIdStatement.indexOf(u"{\""_s);
        const qsizetype close = open < 0 ? -1 : st.ProductIdStatement.indexOf(u'"', open + 2);
        if (close >= 0)
            platformText = st.ProductIdStatement.mid(open + 2, close - open - 2);
    }

    typeRows.clear();
    for (const auto &t : packageTypes(platform))
        typeRows << t.shownText;
    // Type and compression start afresh so that nothing stays from an earlier load: an old typeRow
    // may count in another platform's table, and compression is on unless the options say
    // NOCOMPRESS.
    OptionBoxes start = boxes;
    start.typeRow = -1;
    start.keptType.clear();
    start.compress = true;
    boxes = readHeaderOptions(st.HeaderOptions, platform, start);
    saveSisOption();
}

void PackageInfoPage::saveSisOption()
{
    // Row 0 is the fallback only when there is neither a row nor a kept type; testing the row
    // alone would replace a kept type.
    if (boxes.typeRow < 0 && boxes.keptType.isEmpty())
        boxes.typeRow = 0;
    // The namespace is required here: the bare name would find this member function instead.
    m_s.state.HeaderOptions = header::saveSisOption(boxes, m_s.TargetPlatform);
    m_s.state.HeaderOptionCount = int(m_s.state.HeaderOptions.size());
}

void PackageInfoPage::setSisFile(const QString &text)
{
    sisFile = filterSisFile(text, m_s.TargetPlatform);
    m_s.OutputSisPath = sisFile;
}

void PackageInfoPage::setAppUid(const QString &text)
{
    appUid = filterAppUid(text);
    m_s.state.AppUid = appUid;
}

void PackageInfoPage::setVersion(int which, const QString &text)
{
    if (which < 0 || which > 2)
        return;
    versions[which] = filterVersion(text);
    // The order must match the page's array: 0 major, 1 minor, 2 build. The check above keeps the
    // index within these three.
    QString *values[] = {&m_s.state.VersionMajor, &m_s.state.VersionMinor, &m_s.state.VersionBuild};
    *values[which] = versions[which];
}

// Changes the page alone; unlike setVersion() it writes nothing to the session.
void PackageInfoPage::setProductField(int which, const QString &text)
{
    if (which < 0 || which > 2)
        return;
    // An emptied box stands for 0, as the loader gives an empty field: the
    // product line needs a number in each of its places.
    productFields[which] = filterPunctuation(text);
    if (productFields[which].trimmed().isEmpty())
        productFields[which] = QStringLiteral("0");
}

void PackageInfoPage::setKeyFile(const QString &text)
{
    keyFile = filterQuotedBox(text);
    m_s.state.KeyFile = keyFile;
}

void PackageInfoPage::setCertificateFile(const QString &text)
{
    certificateFile = filterQuotedBox(text);
    m_s.state.CertificateFile = certificateFile;
}

void PackageInfoPage::setKeyPassword(const QString &text)
{
    keyPassword = filterQuotedBox(text);
    m_s.state.KeyPassword = keyPassword;
}

void PackageInfoPage::setUnicode(bool ticked)
{
    boxes.unicode = ticked;
    saveSisOption();
}

void PackageInfoPage::setStub(bool ticked)
{
    stub = ticked;
    m_s.IsStubSis = ticked;
}

void PackageInfoPage::chooseType(int row)
{
    // The limit depends on the platform: row 4 is valid for the older ones and ignored for Symbian
    // 9, which has three types.
    if (row < 0 || row >= packageTypes(m_s.TargetPlatform).size())
        return;
    boxes.typeRow = row;
    boxes.keptType.clear();
    saveSisOption();
}

void PackageInfoPage::chooseAlgorithm(int row)
{
    if (row == 0 || row == 1)
        m_s.SignatureAlgorithm = row;
}

void PackageInfoPage::keyUpProductUid(const QString &text)
{
    // Stored before the call because the routine looks up the typed UID.
    productUidText = filterPunctuation(text);
    m_routines.updatePlatform();
}

void PackageInfoPage::clickProductUid()
{
    m_routines.updatePlatform();
}

void PackageInfoPage::choosePlatformRow(int row)
{
    if (row < 0 || row >= platformRows.size())
        return;
    platformRow = row;
    platformText = platformRows[row];
    m_routines.updatePlatform2();
}

void PackageInfoPage::userSetCloseApp(bool ticked)
{
    boxes.closeApp = ticked;
    saveSisOption();
}

void PackageInfoPage::userSetCompress(bool ticked)
{
    boxes.compress = ticked;
    saveSisOption();
}

void PackageInfoPage::userSetSign(bool ticked)
{
    sign = ticked;
    signingEnabled = ticked;
    if (ticked) {
        // Unticking resets only the count and leaves files and password in place; ticking writes
        // the page's copies to the session again.
        m_s.state.KeyFile = keyFile;
        m_s.state.CertificateFile = certificateFile;
        m_s.state.KeyPassword = keyPassword;
        m_s.state.SignatureCount = 1;
        m_s.held.IsSignaturePending = true;
    } else {
        m_s.state.SignatureCount = 0;
    }
}

void PackageInfoPage::pickSisFile()
{
    // The types of the build's own dialog: a Symbian 9 package may be
    // named ".sisx", which the dialog keeps instead of adding ".sis".
    const QString types = m_s.TargetPlatform == 1 ? u"SIS File (.sis,.sisx)|*.sis;*.sisx"_s : u"SIS File (.sis)|*.sis"_s;
    // The chosen path goes through setSisFile(), so it is filtered just like typed text.
    if (const auto path = pick(FileDialogRequest::Mode::Save, u"Save SIS File As"_s, types, sisFile))
        setSisFile(*path);
}

void PackageInfoPage::pickKeyFile()
{
    if (const auto path = pick(FileDialogRequest::Mode::Open, u"Choose Key File"_s,
                               u"Key File (.key)|*.key"_s, {}))
        setKeyFile(*path);
}

void PackageInfoPage::pickCertificateFile()
{
    if (const auto path = pick(FileDialogRequest::Mode::Open, u"Choose Certificate File"_s,
                               u"Certificate File (.cer)|*.cer;*.p7c"_s, {}))
        setCertificateFile(*path);
}

} // namespace header
