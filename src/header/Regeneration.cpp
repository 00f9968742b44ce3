/*
 * Rebuilds the header-type statements of a script from the parsed state and the face values, and
 * moves vendor and logo data between statements and the page. regenerateHeader works on copies: it
 * formats each statement, then swaps it for the old text found through the matching state slot.
 * Where there is no old text, the new one waits in a held or state slot, while an empty script
 * gets languages, header and product line appended at once. The vendor routines below change the
 * page, state or held statements they are given.
 */
#include "header/Regeneration.h"

#include "header/HeaderTables.h"
#include "header/ProductLine.h"

namespace header {

using namespace Qt::StringLiterals;
using cv::parsers::PackageState;

namespace {

const QString kCrLf = u"\r\n"_s;

// Only the full CR LF pair counts as a break; a lone line feed stays in the text.
QString withoutLineBreaks(QString s)
{
    return s.remove(kCrLf);
}

// The script holds no line break inside a statement, while a slot keeps
// the breaks its statement was written with: the search key loses them.
void replaceStatement(QString &script, const QString &old, const QString &now)
{
    // An empty slot gives an empty search key, for which replaceNoCase returns the script
    // unchanged, so callers need not test for it.
    script = replaceNoCase(script, withoutLineBreaks(old), now);
}

void removeStatement(QString &script, const QString &old)
{
    // Only the statement's text goes; the line break that ended it stays in the script.
    replaceStatement(script, old, QString());
}

void append(QString &script, const QString &statement)
{
    script += statement + kCrLf;
}

QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}

bool blank(const QString &s)
{
    return s.trimmed().isEmpty();
}

// The k-th quoted items of a statement, `count` of them; items that are
// missing are empty (the scan does not start again).
QStringList quotedItems(const QString &statement, int count)
{
    // For `%{"A","B"}` and a count of 3 this gives A, B and an empty item, so the result has
    // `count` items whatever the statement holds.
    QStringList items;
    qsizetype at = 0;
    for (int k = 0; k < count; ++k) {
        const qsizetype a = at < 0 ? -1 : statement.indexOf(u'"', at);
        const qsizetype b = a < 0 ? -1 : statement.indexOf(u'"', a + 1);
        if (b < 0) {
            items << QString();
            at = -1;
            continue;
        }
        items << statement.mid(a + 1, b - a - 1);
        at = b + 1;
    }
    return items;
}

} // namespace

QString convertString(const QString &name)
{
    // The outer quotes come first so that a code at either end leaves an empty pair to remove:
    // `<13>B` becomes `""<13>"B"`, then `<13>"B"`. An empty name ends as no text at all, without
    // quotes.
    QString s = quoted(name);
    s.replace(u"<"_s, u"\"<"_s);
    s.replace(u">"_s, u">\""_s);
    s.remove(u"\"\""_s);
    s.remove(kCrLf);
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

Regenerated regenerateHeader(const RegenerationInput &in)
{
    Regenerated out{in.script, in.state, in.held};
    QString &script = out.script;
    PackageState &st = out.state;
    cv::compiler::HeldStatements &held = out.held;

    // Taken before anything is appended: the script stops being empty after the language line, yet
    // the later steps must still know how it began.
    const bool emptyScript = script.isEmpty();
    if (emptyScript)
        st.LanguageCount = 0;

    // An empty script also lands here, whatever languages the state listed. The mark is left alone
    // for it because its language line is appended below.
    if (st.LanguageCount == 0) {
        st.LanguageStatement.clear();
        st.LanguageCount = 1;
        st.LanguageCodes = {u"EN"_s};
        st.LanguageNames = {u"British English"_s};
        st.ComponentNames = {in.defaultPackageName};
        if (!emptyScript)
            held.IsLanguagePending = true;
    }
    // Without a header there are no names to keep, so each language gets the default one.
    if (st.HeaderCount == 0) {
        st.ComponentNames.clear();
        for (int i = 0; i < st.LanguageCount; ++i)
            st.ComponentNames << in.defaultPackageName;
    }

    // Languages.
    QStringList codes;
    // PackageState::row is asked with numbers from 1, unlike the lists' own indexes.
    for (int i = 1; i <= st.LanguageCount; ++i)
        codes << PackageState::row(st.LanguageCodes, i);
    const QString languages = u'&' + codes.join(u',');
    if (!st.LanguageStatement.isEmpty()) {
        replaceStatement(script, st.LanguageStatement, languages);
        held.PendingLanguageStatement.clear();
    } else {
        held.PendingLanguageStatement = languages;
        if (!emptyScript)
            held.IsLanguagePending = true;
    }
    if (emptyScript)
        append(script, languages);

    // Header.
    QStringList names;
    for (int i = 1; i <= st.LanguageCount; ++i)
        names << convertString(PackageState::row(st.ComponentNames, i));
    // One language with the name App, UID 0x1234 and version 1.0.2 gives `#{"App"},
    // (0x1234),1,0,2`.
    QString header = u"#{"_s + names.join(u',') + u"}, ("_s + st.AppUid + u"),"_s + st.VersionMajor + u','
        + st.VersionMinor + u',' + st.VersionBuild;
    // mid() takes a length of -1 as "to the end", so a negative count is raised to 0 to yield no
    // options.
    const QStringList options = st.HeaderOptions.mid(0, std::max(st.HeaderOptionCount, 0));
    if (!options.isEmpty())
        header += u',' + options.join(u',');
    if (st.HeaderCount == 0) {
        held.PendingHeaderStatement = header;
        if (!emptyScript)
            held.IsHeaderPending = true;
    }
    replaceStatement(script, st.HeaderStatement, header);
    if (emptyScript)
        append(script, header);

    // Product line.
    st.ProductIdStatement = substituteVersionFields(st.ProductIdStatement, in.face.productFields);
    // A text that no longer stands in the script cannot be replaced; clearing it sends the new
    // line down the pending path instead.
    if (!script.contains(withoutLineBreaks(st.LastPlatformStatement), Qt::CaseInsensitive))
        st.LastPlatformStatement.clear();
    const QString product = withoutLineBreaks(st.ProductIdStatement);
    if (!st.LastPlatformStatement.isEmpty()) {
        replaceStatement(script, st.LastPlatformStatement, product);
        // The line just put in is found again and its brackets turned: `(0x1234),1,0,0` becomes
        // `[0x1234],1,0,0`.
        if (in.targetPlatform == 1) {
            QString square = product;
            square.replace(u'(', u'[').replace(u')', u']');
            replaceStatement(script, product, square);
        }
    } else {
        held.PendingProductIdStatement = st.ProductIdStatement;
        if (!emptyScript)
            held.IsProductIdPending = true;
    }
    if (emptyScript)
        append(script, product);

    // Signature: a new one goes in through the compile only.
    if (st.SignatureCount != 0) {
        // The KEY part is written only with a password; without one the statement ends after the
        // certificate, as in `*"a.key","a.cer"`.
        QString signature = u'*' + quoted(st.KeyFile) + u',' + quoted(st.CertificateFile);
        if (!st.KeyPassword.isEmpty())
            signature += u",KEY="_s + quoted(st.KeyPassword);
        if (!st.SignatureStatement.isEmpty()) {
            replaceStatement(script, st.SignatureStatement, signature);
        } else {
            st.SignatureStatement = signature;
            st.SignatureCount = 1;
        }
    } else {
        held.IsSignaturePending = false;
        removeStatement(script, st.SignatureStatement);
        st.SignatureStatement.clear();
    }

    // Vendor and logo slots pass through untouched for platform 0, even when they hold text.
    if (in.targetPlatform == 0)
        return out;

    // Unique vendor.
    if (blank(in.face.uniqueVendor)) {
        removeStatement(script, st.UniqueVendorStatement);
        st.UniqueVendorStatement.clear();
    } else {
        const QString unique = u':' + quoted(in.face.uniqueVendor);
        if (!st.UniqueVendorStatement.isEmpty()) {
            replaceStatement(script, st.UniqueVendorStatement, unique);
        } else {
            // The script is not touched here: the slot carries the text and the mark says it still
            // has to go in.
            st.UniqueVendorStatement = unique;
            held.IsUniqueVendorPending = true;
        }
    }

    // Localized vendors.
    const QStringList &rows = in.face.vendorNames;
    // One filled name is enough to write the statement; blank rows then stay as `""` so that later
    // names keep their language's position.
    const bool anyName = std::any_of(rows.begin(), rows.end(), [](const QString &n) { return !blank(n); });
    if (!anyName) {
        removeStatement(script, st.LocalizedVendorStatement);
        st.LocalizedVendorStatement.clear();
    } else {
        QStringList items;
        // From two languages on, every row is written without regard to the count, so the list
        // must already hold one row per language, in language order.
        for (const QString &n : st.LanguageCount < 2 ? rows.mid(0, 1) : rows)
            items << quoted(n);
        const QString localized = u"%{"_s + items.join(u',') + u'}';
        if (!st.LocalizedVendorStatement.isEmpty()) {
            replaceStatement(script, st.LocalizedVendorStatement, localized);
        } else {
            st.LocalizedVendorStatement = localized;
            held.IsLocalVendorPending = true;
        }
    }

    // Logo.
    if (blank(in.face.logoFile) || blank(in.face.mimeType)) {
        removeStatement(script, st.LogoStatement);
        st.LogoStatement.clear();
    } else {
        // The target may be blank and is then written as `""`; file and MIME type may not.
        const QString logo = u'=' + quoted(in.face.logoFile) + u", "_s + quoted(in.face.mimeType) + u", "_s
            + quoted(in.face.logoTarget);
        if (!st.LogoStatement.isEmpty()) {
            replaceStatement(script, st.LogoStatement, logo);
        } else {
            st.LogoStatement = logo;
            held.IsLogoPending = true;
        }
    }
    return out;
}

// productFields stay empty. The caller has to fill them, or regenerateHeader puts empty version
// fields into a product line that has the commas for them.
FaceValues vendorFaceValues(const VendorLogoPage &page)
{
    FaceValues f;
    f.uniqueVendor = page.uniqueVendor;
    for (const VendorRow &r : page.vendors)
        f.vendorNames << r.name;
    f.logoFile = page.logoFile;
    f.mimeType = page.mimeType;
    f.logoTarget = page.logoTarget;
    return f;
}

void setupVendorLogoPage(VendorLogoPage &page, const PackageState &state)
{
    const QStringList names = quotedItems(state.LocalizedVendorStatement, std::max(state.LanguageCount, 0));
    const QStringList unique = quotedItems(state.UniqueVendorStatement, 1);
    if (state.UniqueVendorStatement.count(u'"') >= 2)
        page.setUniqueVendor(unique.first());
    // Each value needs its complete pair of quotes; a missing one leaves the page's earlier text
    // in place.
    const int quotes = int(state.LogoStatement.count(u'"'));
    const QStringList logo = quotedItems(state.LogoStatement, 3);
    if (quotes >= 2)
        page.setLogoFile(logo[0]);
    // Must follow setLogoFile, which may choose a MIME type by the file's ending; the type written
    // in the statement then wins.
    if (quotes >= 4)
        page.setMimeType(logo[1]);
    if (quotes >= 6)
        page.setLogoTarget(logo[2]);
    page.vendors.clear();
    for (int k = 1; k <= state.LanguageCount; ++k)
        page.vendors << VendorRow{names.value(k - 1), PackageState::row(state.LanguageNames, k),
                                  PackageState::row(state.LanguageCodes, k)};
}

void updateVenderTable(VendorLogoPage &page, const PackageState &state)
{
    // Starts with defaults for the session's languages and lays the listed rows over them. With EN
    // "Acme" and FR listed and a session of EN and DE, EN keeps "Acme", DE gets "Vendor DE" and
    // the FR row is dropped.
    QStringList languages, vendors;
    for (int k = 1; k <= state.LanguageCount; ++k) {
        languages << PackageState::row(state.LanguageNames, k);
        vendors << u"Vendor "_s + PackageState::row(state.LanguageCodes, k);
    }
    // A language number without a code has no name of its own to find its
    // row by (all such numbers share one): its number stands in for it.
    for (const VendorRow &r : std::as_const(page.vendors)) {
        const QString shown = shownLanguage(r.code, r.language);
        for (int k = 0; k < languages.size(); ++k) {
            const QString language = shownLanguage(PackageState::row(state.LanguageCodes, k + 1),
                                                   PackageState::row(state.LanguageNames, k + 1));
            if (shown.compare(language, Qt::CaseInsensitive) == 0) {
                languages[k] = r.language;
                vendors[k] = r.name;
                break;
            }
        }
    }
    // Cleared only now, since the loop above reads the old rows.
    page.vendors.clear();
    for (int k = 0; k < languages.size(); ++k)
        page.vendors << VendorRow{vendors[k], languages[k], PackageState::row(state.LanguageCodes, k + 1)};
}

bool autoFill(PackageState &state, cv::compiler::HeldStatements &held, int targetPlatform, bool sessionViewVisible)
{
    if (!sessionViewVisible)
        return false;
    if (targetPlatform != 0) {
        // Only an empty slot is filled, so existing vendor texts survive.
        if (state.UniqueVendorStatement.isEmpty()) {
            state.UniqueVendorStatement = u":\"Vendor\""_s;
            held.IsUniqueVendorPending = true;
        }
        if (state.LocalizedVendorStatement.isEmpty()) {
            QStringList items;
            for (int k = 1; k <= state.LanguageCount; ++k)
                items << quoted(u"Vendor "_s + PackageState::row(state.LanguageCodes, k));
            // Without languages one default name keeps the braces from being empty.
            if (items.isEmpty())
                items << quoted(u"Vendor EN"_s);
            state.LocalizedVendorStatement = u"%{"_s + items.join(u',') + u'}';
            held.IsLocalVendorPending = true;
        }
    }
    // True also when nothing was filled in, platform 0 included.
    return true;
}

} // namespace header
