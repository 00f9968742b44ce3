/*
 * Checks how edits made in the header editor become statements of the package script again. Most
 * tests compile a script into a CompiledSession, call open() to load the pages, change some fields
 * and call close(), which regenerates the script and compiles it through the session's hook.
 * Statements already in the script are replaced in place, while absent ones wait in the held slots
 * until a compile inserts them. Other tests call the underlying functions directly on a hand-made
 * state, with no compile. Edits must come after open(), since that fills the pages from the state.
 */
#include "RegenerationSession.h"

#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

namespace {

// Ends the last statement with a line break too, so two lines a and b become "a\r\nb\r\n" and
// splitting the text again yields an empty last item.
QString script(const QStringList &lines)
{
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

} // namespace

TEST(ConvertString, CodesLeaveTheQuotes)
{
    // Each run of plain text gets its own quotes and a code such as <10> stands between them. No
    // empty pair of quotes is written next to a code or for an empty string, and double quotes and
    // line breaks inside the text are dropped.
    const struct { QString in, out; } cases[] = {
        {u"App"_s, u"\"App\""_s},
        {u"<169>Corp"_s, u"<169>\"Corp\""_s},
        {u"Corp<169>"_s, u"\"Corp\"<169>"_s},
        {u"A<10>B"_s, u"\"A\"<10>\"B\""_s},
        {u""_s, u""_s},
        {u"Say \"\"hi\"\""_s, u"\"Say hi\""_s},
        {u"Two\r\nLines"_s, u"\"TwoLines\""_s},
        {u"Name  "_s, u"\"Name  \""_s}, // the blanks are inside the quotes
        {u"<13><10>"_s, u"<13><10>"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(convertString(c.in), c.out) << c.in.toStdString();
}

TEST(Regeneration, PresentStatementsAreRewrittenWhereTheyStand)
{
    CompiledSession cs(0, script({u"&EN,FR"_s, u";#{\"App\",\"Appli\"}, (0x10000001),1,2,3,TYPE=SISAPP"_s,
                                   u"#{\"App\",\"Appli\"}, (0x10000001),1,2,3,TYPE=SISAPP"_s,
                                   u"(0x101F6F88),0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}"_s}));
    // The commented copy does not count as a header, although its text is the same.
    ASSERT_EQ(cs.s.state.HeaderCount, 1);
    cs.open();
    // Three edits on two pages: the UID, the first version field (1,2,3 becomes 4,2,3) and the
    // second language's name, whose code moves outside the quotes.
    cs.editor->info.setAppUid(u"0x2000ABCD"_s);
    cs.editor->info.setVersion(0, u"4"_s);
    cs.editor->names.setPackageName(1, u"Appli<169>"_s);
    cs.editor->close();

    // The whole close is one undo step, however many fields were changed.
    EXPECT_EQ(cs.undos, 1);
    EXPECT_FALSE(cs.s.IsSessionSaved);
    EXPECT_TRUE(cs.errors.isEmpty()) << cs.errors.join(u'\n').toStdString();
    const QString header = u"#{\"App\",\"Appli\"<169>}, (0x2000ABCD),4,2,3,TYPE=SISAPP"_s;
    const QStringList lines = cs.lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], u"&EN,FR"_s);
    // The copy inside the comment is replaced as well: whole-script replacement.
    EXPECT_EQ(lines[1], u';' + header);
    EXPECT_EQ(lines[2], header);
    EXPECT_EQ(lines[3], u"(0x101F6F88),0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}"_s);
    EXPECT_EQ(cs.s.state.AppUid, u"0x2000ABCD"_s);
    // The compile reads "Appli"<169> back as one name with the code in it, so the page would show
    // what was typed.
    EXPECT_EQ(cs.s.state.ComponentNames, (QStringList{u"App"_s, u"Appli<169>"_s}));
}

TEST(Regeneration, MissingStatementsComeInThroughTheCompile)
{
    // Languages only: the header (names from the default) and the product
    // line are held and inserted by the compile.
    CompiledSession cs(0, script({u"&EN,FR"_s}));
    cs.open();
    cs.editor->names.setPackageName(0, u"Typed"_s); // lost: no header yet
    cs.editor->close();
    EXPECT_TRUE(cs.errors.isEmpty());
    // The loaded page gives empty versions 0: the header stays valid.
    EXPECT_TRUE(cs.s.SessionScript.contains(u"#{\"Unnamed\",\"Unnamed\"}, (0x01000000),0,0,0,TYPE=SISAPP"_s))
        << cs.s.SessionScript.toStdString();
    // A product line built from the platform row joins its names with a comma and a blank, unlike
    // the hand-written lines in the other tests.
    EXPECT_TRUE(cs.lines().contains(u"(0x101F6F88),0,0,0,{\"Series60ProductID\", \"Series60ProductID\"}"_s))
        << cs.s.SessionScript.toStdString();
    EXPECT_EQ(cs.s.state.HeaderCount, 1);
    // Both flags must be down once the statements stand in the script.
    EXPECT_FALSE(cs.s.held.IsHeaderPending);
    EXPECT_FALSE(cs.s.held.IsProductIdPending);
    EXPECT_EQ(cs.s.state.ProductUid, u"0x101F6F88"_s);
}

TEST(Regeneration, EmptyScriptGetsLanguagesHeaderAndProductLine)
{
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        // For an empty script the constructor skips the compile, so the editor opens on a state
        // without languages, header or product line.
        CompiledSession cs(platform, {});
        cs.open();
        cs.editor->close();
        EXPECT_TRUE(cs.errors.isEmpty());
        const QStringList lines = cs.lines();
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], u"&EN"_s);
        // (A Symbian 9 compile writes the short form of the type.)
        EXPECT_EQ(lines[1], u"#{\"Unnamed\"}, (0x01000000),0,0,0,TYPE="_s + (platform ? u"SA"_s : u"SISAPP"_s));
        // The platform decides both the bracket and the default UID: round with 0x101F6F88 for 0,
        // square with 0x101F7961 for 1.
        EXPECT_TRUE(lines.contains(platform ? u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s
                                            : u"(0x101F6F88),0,0,0,{\"Series60ProductID\"}"_s));
        EXPECT_EQ(cs.s.state.LanguageCodes, QStringList{u"EN"_s});
        // The vendor list of a Symbian 9 session goes in through the compile.
        EXPECT_EQ(cs.s.SessionScript.contains(u"%{\"Vendor EN\"}"_s), platform == 1);
    }
}

// Each case takes one session through three rounds: signing on, changing the key file and signing
// off. The editor is opened anew for every round so that its pages show the state left by the
// compile before.
TEST(Regeneration, SignatureOnOffAndPassword)
{
    const QString base = script({u"&EN"_s, u"#{\"App\"}, (0x10000001),1,0,0,TYPE=SISAPP"_s,
                                  u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s, u"%{\"Acme\"}"_s, u":\"Acme\""_s});
    // With an empty password the KEY= part is left out altogether, not written as an empty value.
    // The brackets, comma and exclamation mark in the file name and password must arrive
    // unchanged.
    const struct { QString password, line; } cases[] = {
        {u"p(w),!"_s, u"*\"my (key),1!.key\",\"c.cer\",KEY=\"p(w),!\""_s},
        {{}, u"*\"my (key),1!.key\",\"c.cer\""_s},
    };
    for (const auto &c : cases) {
        CompiledSession cs(1, base);
        cs.open();
        cs.editor->info.setKeyFile(u"my (key),1!.key"_s);
        cs.editor->info.setCertificateFile(u"c.cer"_s);
        cs.editor->info.setKeyPassword(c.password);
        cs.editor->info.userSetSign(true);
        cs.editor->close();
        EXPECT_TRUE(cs.errors.isEmpty()) << cs.errors.join(u'\n').toStdString();
        EXPECT_TRUE(cs.lines().contains(c.line)) << cs.s.SessionScript.toStdString();
        EXPECT_EQ(cs.s.state.SignatureCount, 1);

        // Signed already: a change of the key is written in place.
        cs.open();
        cs.editor->info.setKeyFile(u"other.key"_s);
        cs.editor->close();
        // Only the key file name is swapped in the expected line, so the certificate and the
        // password part must survive the edit.
        QString changed = c.line;
        changed.replace(u"my (key),1!.key"_s, u"other.key"_s);
        EXPECT_TRUE(cs.lines().contains(changed)) << cs.s.SessionScript.toStdString();

        // Signing off removes the statement; the values stay.
        cs.open();
        cs.editor->info.userSetSign(false);
        cs.editor->close();
        // No other statement of this script holds an asterisk, so searching the whole text is
        // enough.
        EXPECT_FALSE(cs.s.SessionScript.contains(u'*')) << cs.s.SessionScript.toStdString();
        EXPECT_EQ(cs.s.state.SignatureCount, 0);
        EXPECT_TRUE(cs.s.state.SignatureStatement.isEmpty());
        EXPECT_FALSE(cs.s.held.IsSignaturePending);
    }
}

// The first block edits the vendor and logo statements, the second empties them, and the third
// calls regenerateHeader directly for an older-format state.
TEST(Regeneration, SymbianNineVendorAndLogoWrittenOrRemoved)
{
    const QString base = script({u"&EN,FR"_s, u"#{\"App\",\"Appli\"}, (0x10000001),1,0,0,TYPE=SISAPP"_s,
                                  u"[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}"_s,
                                  u"%{\"Acme EN\",\"Acme FR\"}"_s, u":\"Acme\""_s,
                                  u"=\"logo.mbm\", \"image/x-mbm\", \"\""_s});
    {
        CompiledSession cs(1, base);
        cs.open();
        EXPECT_EQ(cs.editor->vendor.uniqueVendor, u"Acme"_s);
        EXPECT_EQ(cs.editor->vendor.logoFile, u"logo.mbm"_s);
        ASSERT_EQ(cs.editor->vendor.vendors.size(), 2);
        EXPECT_EQ(cs.editor->vendor.vendors[1].name, u"Acme FR"_s);
        cs.editor->vendor.setUniqueVendor(u" Acme Ltd "_s); // written with its blanks
        // Only the first language's vendor changes; the second must come back as it was.
        cs.editor->vendor.setVendorName(0, u"Acme (UK)"_s);
        cs.editor->vendor.setLogoTarget(u"c:\\logo.mbm"_s);
        cs.editor->close();
        EXPECT_TRUE(cs.errors.isEmpty()) << cs.errors.join(u'\n').toStdString();
        const QStringList lines = cs.lines();
        EXPECT_TRUE(lines.contains(u"%{\"Acme (UK)\",\"Acme FR\"}"_s)) << cs.s.SessionScript.toStdString();
        EXPECT_TRUE(lines.contains(u":\" Acme Ltd \""_s));
        EXPECT_TRUE(lines.contains(u"=\"logo.mbm\", \"image/x-mbm\", \"c:\\logo.mbm\""_s));
    }
    {
        CompiledSession cs(1, base);
        cs.open();
        // A value of blanks alone counts as empty and removes its statement, whereas " Acme Ltd "
        // above keeps its outer blanks.
        cs.editor->vendor.setUniqueVendor(u"   "_s);
        // The logo file is still set: an empty MIME type alone is enough to take the logo
        // statement out.
        cs.editor->vendor.setMimeType({});
        for (int i = 0; i < 2; ++i)
            cs.editor->vendor.setVendorName(i, u" "_s);
        cs.editor->close();
        EXPECT_TRUE(cs.errors.isEmpty());
        // Vendor and logo statements are known by their first character, so no line may still
        // begin with one of the three.
        for (const QString &line : cs.lines()) {
            for (const QChar c : {u':', u'%', u'='})
                EXPECT_FALSE(line.startsWith(c)) << cs.s.SessionScript.toStdString();
        }
        EXPECT_TRUE(cs.s.state.UniqueVendorStatement.isEmpty());
        EXPECT_TRUE(cs.s.state.LogoStatement.isEmpty());
    }
    {
        // An older-format session leaves whatever vendor text it has alone.
        RegenerationInput in;
        // No compile fills this state, so the statements in it must be spelled exactly as in the
        // script.
        in.script = u"&EN\r\n:\"Acme\"\r\n"_s;
        in.state.LanguageCount = 1;
        in.state.LanguageCodes = {u"EN"_s};
        in.state.LanguageStatement = u"&EN"_s;
        in.state.UniqueVendorStatement = u":\"Acme\""_s;
        const Regenerated out = regenerateHeader(in);
        EXPECT_TRUE(out.script.contains(u"\r\n:\"Acme\"\r\n"_s));
        EXPECT_EQ(out.state.UniqueVendorStatement, u":\"Acme\""_s);
    }
}

TEST(Regeneration, SymbianNineProductLineGetsSquareBrackets)
{
    // An older session switched to Symbian 9: its line in parentheses is
    // found and written with square brackets.
    CompiledSession cs(0, script({u"&EN"_s, u"#{\"App\"}, (0x10000001),1,0,0,TYPE=SISAPP"_s,
                                  u"(0x101F7961),0,0,0,{\"Series60ProductID\"}"_s}));
    // The platform changes after the compile and before open(), so the state still holds the
    // statement in parentheses when the editor loads it.
    cs.s.TargetPlatform = 1;
    cs.open();
    cs.editor->info.setProductField(0, u"3"_s);
    cs.editor->close();
    EXPECT_TRUE(cs.lines().contains(u"[0x101F7961],3,0,0,{\"Series60ProductID\"}"_s)) << cs.s.SessionScript.toStdString();
    // One language means one name per product line, so a count of 1 shows that the old line was
    // replaced and no second one added.
    EXPECT_EQ(cs.s.SessionScript.count(u"ProductID"_s), 1);
}

TEST(Regeneration, StatementsWrittenOverSeveralLinesAreFound)
{
    // The slots keep the line breaks their statement had, the compiled
    // script does not: the edit must still reach the statement, and no
    // second product line may appear.
    CompiledSession cs(1, u"&EN\r\n#{\"App\"}, (0x10000001),1,0,0,TYPE=SISAPP\r\n"
                          u"[0x101F7961],0,0,0,\r\n{\"Series60ProductID\"}\r\n"
                          u"%{\"Acme\"}\r\n:\r\n\"Acme\"\r\n=\"a.mbm\",\r\n\"image/x-mbm\", \"\"\r\n"_s);
    // Product line, unique vendor and logo statement each have a line break inside, and each gets
    // one edit below.
    cs.open();
    cs.editor->info.setProductField(2, u"7"_s);
    cs.editor->vendor.setUniqueVendor(u"Other"_s);
    cs.editor->vendor.setLogoTarget(u"t"_s);
    cs.editor->close();
    EXPECT_EQ(cs.s.SessionScript.count(u"ProductID"_s), 1) << cs.s.SessionScript.toStdString();
    // Either layout is accepted: what matters is that the 7 landed in the third version field.
    EXPECT_TRUE(cs.s.SessionScript.contains(u",7,{\"Series60ProductID\"}"_s) ||
                cs.s.SessionScript.contains(u",7,\r\n{\"Series60ProductID\"}"_s)) << cs.s.SessionScript.toStdString();
    // Acme stood twice, in the vendor list and as the unique vendor. Once the latter becomes
    // Other, only the one in the list may remain.
    EXPECT_EQ(cs.s.SessionScript.count(u"Acme"_s), 1) << cs.s.SessionScript.toStdString();
    EXPECT_TRUE(cs.s.SessionScript.contains(u"\"Other\""_s));
    EXPECT_TRUE(cs.s.SessionScript.contains(u"\"t\""_s));
}

TEST(VendorTable, FollowsAddedRemovedAndReorderedLanguages)
{
    cv::parsers::PackageState st;
    st.LanguageCount = 2;
    st.LanguageCodes = {u"EN"_s, u"FR"_s};
    st.LanguageNames = {u"British English"_s, u"French"_s};
    // The items carry no language code; they belong to the languages by position, so the second
    // one is the French vendor.
    st.LocalizedVendorStatement = u"%{\"Acme\",\"Acme SA\"}"_s;
    VendorLogoPage page;
    setupVendorLogoPage(page, st);
    ASSERT_EQ(page.vendors.size(), 2);
    EXPECT_EQ(page.vendors[1].name, u"Acme SA"_s);

    // FR first, GE added, EN removed.
    st.LanguageCount = 2;
    st.LanguageCodes = {u"FR"_s, u"GE"_s};
    st.LanguageNames = {u"FRENCH"_s, u"German"_s};
    // The update goes by language and not by position: the French row moves from index 1 to 0 with
    // its vendor, FRENCH matching French regardless of case. The new language gets a default made
    // from its code, and the row for EN goes away.
    updateVenderTable(page, st);
    ASSERT_EQ(page.vendors.size(), 2);
    EXPECT_EQ(page.vendors[0].name, u"Acme SA"_s);
    EXPECT_EQ(page.vendors[0].language, u"French"_s); // the row's own spelling
    EXPECT_EQ(page.vendors[1].name, u"Vendor GE"_s);
    EXPECT_EQ(page.vendors[1].language, u"German"_s);

    // Fewer items than languages: the missing ones are empty, not repeated.
    st.LanguageCount = 3;
    st.LanguageCodes = {u"EN"_s, u"FR"_s, u"GE"_s};
    st.LanguageNames = {u"British English"_s, u"French"_s, u"German"_s};
    st.LocalizedVendorStatement = u"%{\"Acme\"}"_s;
    // Setting up reads the statement afresh, so the default "Vendor GE" from the update before
    // does not survive.
    setupVendorLogoPage(page, st);
    ASSERT_EQ(page.vendors.size(), 3);
    EXPECT_EQ(page.vendors[0].name, u"Acme"_s);
    EXPECT_EQ(page.vendors[1].name, QString());
    EXPECT_EQ(page.vendors[2].name, QString());
}

TEST(VendorTable, LogoItemsFillTheirBoxesAndAMissingOneKeepsItsText)
{
    cv::parsers::PackageState st;
    st.LogoStatement = u"=\"pic.gif\", \"image/own\", \"\""_s;
    VendorLogoPage page;
    page.logoTarget = u"kept"_s;
    setupVendorLogoPage(page, st);
    EXPECT_EQ(page.logoFile, u"pic.gif"_s);
    EXPECT_EQ(page.mimeType, u"image/own"_s); // the statement's type wins over the ending
    // The third item is present but empty, so it clears the box; "kept" would stay only if the
    // item were absent.
    EXPECT_EQ(page.logoTarget, QString());

    // With a single item there is no type in the statement, so the file ending supplies it and
    // replaces the earlier image/own.
    st.LogoStatement = u"=\"pic.png\""_s;
    page.logoTarget = u"kept"_s;
    setupVendorLogoPage(page, st);
    EXPECT_EQ(page.mimeType, u"image/png"_s);
    EXPECT_EQ(page.logoTarget, u"kept"_s);
}

TEST(AutoFill, DefaultVendorsOnlyForAVisibleSymbianNineSession)
{
    cv::parsers::PackageState st;
    st.LanguageCount = 2;
    st.LanguageCodes = {u"EN"_s, u"FR"_s};
    cv::compiler::HeldStatements held;
    // The last argument says whether the session is visible. When it is false the call returns
    // false and adds nothing, even for platform 1.
    EXPECT_FALSE(autoFill(st, held, 1, false));
    EXPECT_TRUE(st.UniqueVendorStatement.isEmpty());

    EXPECT_TRUE(autoFill(st, held, 1, true));
    EXPECT_EQ(st.UniqueVendorStatement, u":\"Vendor\""_s);
    EXPECT_EQ(st.LocalizedVendorStatement, u"%{\"Vendor EN\",\"Vendor FR\"}"_s);
    // The flags mark the new statements for insertion by the next compile.
    EXPECT_TRUE(held.IsUniqueVendorPending && held.IsLocalVendorPending);

    // Existing statements stay; no language gives "Vendor EN"; older format adds nothing.
    st.UniqueVendorStatement = u":\"Own\""_s;
    EXPECT_TRUE(autoFill(st, held, 1, true));
    EXPECT_EQ(st.UniqueVendorStatement, u":\"Own\""_s);
    cv::parsers::PackageState none;
    cv::compiler::HeldStatements h2;
    autoFill(none, h2, 1, true);
    EXPECT_EQ(none.LocalizedVendorStatement, u"%{\"Vendor EN\"}"_s);
    cv::parsers::PackageState old;
    cv::compiler::HeldStatements h3;
    // The result is true although nothing was added, so it does not tell whether there are new
    // statements.
    EXPECT_TRUE(autoFill(old, h3, 0, true));
    EXPECT_TRUE(old.UniqueVendorStatement.isEmpty());
    EXPECT_FALSE(h3.IsUniqueVendorPending);
}

TEST(AutoFill, CompileInsertsTheDefaultVendors)
{
    CompiledSession cs(1, script({u"&EN,FR"_s, u"#{\"App\",\"Appli\"}, (0x10000001),1,0,0,TYPE=SISAPP"_s}));
    // autoFill is given the state and the held slots but not the script, so the vendor lines can
    // only enter the text through the compile that follows. The script passed to it is the
    // unchanged one.
    ASSERT_TRUE(autoFill(cs.s.state, cs.s.held, 1, true));
    cs.compile(cs.s.SessionScript);
    EXPECT_TRUE(cs.lines().contains(u"%{\"Vendor EN\",\"Vendor FR\"}"_s)) << cs.s.SessionScript.toStdString();
    EXPECT_TRUE(cs.lines().contains(u":\"Vendor\""_s));
}

TEST(HeaderEditor, PackageInfoProductControlsRewriteTheProductLine)
{
    CompiledSession cs(1, script({u"&EN"_s, u"#{\"App\"}, (0x10000001),1,0,0,TYPE=SISAPP"_s,
                                  u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s}));
    cs.open();
    EXPECT_EQ(cs.editor->info.platformRow, 0);
    // Choosing a row rewrites the statement in the state at once: UID and name change, while the
    // version fields keep their zeros.
    cs.editor->info.choosePlatformRow(6); // "     Nokia N73"
    EXPECT_EQ(cs.editor->info.productUidText, u"0x200005FB"_s);
    EXPECT_EQ(cs.s.state.ProductIdStatement, u"[0x200005FB],0,0,0,{\"NokiaN73ProductID\"}"_s);
    // Typed punctuation goes; an unknown UID keeps its text and names nothing known.
    cs.editor->info.keyUpProductUid(u"0x1234(5678"_s);
    EXPECT_EQ(cs.editor->info.productUidText, u"0x12345678"_s);
    EXPECT_EQ(cs.editor->info.platformRow, -1);
    EXPECT_EQ(cs.editor->info.platformText, u"UndefinedProductID"_s);
    EXPECT_EQ(cs.s.state.ProductIdStatement, u"[0x12345678],0,0,0,{\"UndefinedProductID\"}"_s);
    // Until here only the state held the new product line; closing brings it into the script.
    cs.editor->close();
    EXPECT_TRUE(cs.lines().contains(u"[0x12345678],0,0,0,{\"UndefinedProductID\"}"_s)) << cs.s.SessionScript.toStdString();
}
