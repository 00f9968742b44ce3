// Statements holding one text per language follow the session's languages:
// a kept language keeps its text, a new one copies the first language's, a
// removed one takes its text along, and the compile under the new languages
// keeps every statement.
#include "header/LanguageCarry.h"

#include "RegenerationSession.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;
using cv::compiler::EntryKind;

TEST(LanguageCarry, EachListFollowsTheLanguages)
{
    const QStringList enFr{u"EN"_s, u"FR"_s};
    // The lower-case "fr" has to match the "FR" of enFr. Were case to count, French would pass for
    // a new language and get "Acme" in place of its own "Acme SA".
    const QStringList enFrDa{u"EN"_s, u"fr"_s, u"DA"_s};
    const QStringList frEn{u"FR"_s, u"EN"_s};
    const QStringList en{u"EN"_s};
    const struct {
        const char *name;
        // The kind decides which braces hold language texts. In an option list it is each inner
        // group, in a file list the leading braces but not the destination after them. Braces
        // inside quotes, as in "b{1}.txt", do not end a list.
        EntryKind kind;
        QString statement;
        // The text at position i belongs to language i of before. From EN,FR to FR,EN the French
        // text at position 1 is therefore written first, giving "Acme SA","Acme". Three texts
        // against two languages cannot be matched up this way, and such a list comes back
        // untouched.
        QStringList before, after;
        // The whole statement is compared, so separators count too: vendor names are joined by
        // commas, files by a blank, embedded packages by their "@" alone.
        QString expected;
    } rows[] = {
        {"vendor, added", EntryKind::LocalizedVendor, u"%{\"Acme\",\"Acme SA\"}"_s, enFr, enFrDa,
         u"%{\"Acme\",\"Acme SA\",\"Acme\"}"_s},
        {"vendor, removed", EntryKind::LocalizedVendor, u"%{\"Acme\",\"Acme SA\"}"_s, enFr, en, u"%{\"Acme\"}"_s},
        {"vendor, moved", EntryKind::LocalizedVendor, u"%{\"Acme\",\"Acme SA\"}"_s, enFr, frEn,
         u"%{\"Acme SA\",\"Acme\"}"_s},
        {"file list keeps its line breaks and blanks", EntryKind::CopyLangFile,
         u"{\"a.txt\" \"b{1}.txt\"} - \"!:\\x.txt\", FF"_s, enFr, enFrDa,
         u"{\"a.txt\" \"b{1}.txt\" \"a.txt\"} - \"!:\\x.txt\", FF"_s},
        {"file list of one language", EntryKind::CopyLangFile, u"{\"a.txt\"}-\"!:\\x.txt\""_s, en, enFr,
         u"{\"a.txt\" \"a.txt\"}-\"!:\\x.txt\""_s},
        {"every option of a list", EntryKind::OptionList, u"!({\"One\",\"Un\"},{\"Two\",\"Deux\"})"_s, enFr, frEn,
         u"!({\"Un\",\"One\"},{\"Deux\",\"Two\"})"_s},
        {"option list of one language", EntryKind::OptionList, u"!({\"One\"},{\"Two\"})"_s, en, enFr,
         u"!({\"One\",\"One\"},{\"Two\",\"Two\"})"_s},
        {"dependency", EntryKind::Dependency, u"(0x10001234),1,0,0,{\"Lib\",\"Lib FR\"}"_s, enFr, en,
         u"(0x10001234),1,0,0,{\"Lib\"}"_s},
        {"product line", EntryKind::ProductId, u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s, en, enFr,
         u"[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}"_s},
        {"embedded SIS per language", EntryKind::LangEmbeddedSis, u"{@\"a.sis\"},(0x10000003)"_s, en, enFr,
         u"{@\"a.sis\"@\"a.sis\"},(0x10000003)"_s},
        {"a list of another count stays", EntryKind::LocalizedVendor, u"%{\"A\",\"B\",\"C\"}"_s, enFr, en,
         u"%{\"A\",\"B\",\"C\"}"_s},
        {"the header is written anew elsewhere", EntryKind::Header, u"#{\"App\",\"Appli\"}, (0x1),1,0,0"_s, enFr, en,
         u"#{\"App\",\"Appli\"}, (0x1),1,0,0"_s},
        {"same languages, other letter case", EntryKind::LocalizedVendor, u"%{\"A\",\"B\"}"_s, enFr,
         {u"en"_s, u"fr"_s}, u"%{\"A\",\"B\"}"_s},
    };
    for (const auto &r : rows)
        EXPECT_EQ(carryLanguageItems(r.statement, r.kind, r.before, r.after), r.expected) << r.name;
}

namespace {

// Counts the nodes of each kind so that two trees can be compared as maps. A kind that does not
// occur has no key, so a statement that is lost altogether makes the maps differ just as a lower
// count does. The order and text of the statements are not covered.
QMap<EntryKind, int> kindCounts(const cv::compiler::EntryTree &tree)
{
    QMap<EntryKind, int> counts;
    for (const auto &n : tree.nodes())
        ++counts[n.kind];
    return counts;
}

} // namespace

// Without the carry the compile refuses every one of these once the
// languages statement names three languages: they would leave the script.
TEST(LanguageCarry, TheCompileUnderTheNewLanguagesKeepsEveryStatement)
{
    // Each list holds two texts to match "&EN,FR". One file list spans several lines and another
    // sits inside an IF block, so the carry has to reach nested statements as well.
    const QString script = u"&EN,FR\r\n"
                           "#{\"App\",\"Appli\"}, (0x10000001),1,2,3,TYPE=SISAPP\r\n"
                           "%{\"Acme\",\"Acme SA\"}\r\n"
                           ":\"Acme\"\r\n"
                           "[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}\r\n"
                           "(0x10001234),1,0,0,{\"Lib\",\"Lib FR\"}\r\n"
                           "!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\n"
                           "{\r\n\"lang_en.txt\"\r\n\"lang_fr.txt\"\r\n} - \"!:\\t\\lang.txt\"\r\n"
                           "IF option1\r\n"
                           "{\"a_en.txt\" \"a_fr.txt\"}-\"!:\\t\\a.txt\"\r\n"
                           "ENDIF\r\n"_s;
    CompiledSession cs(1, script);
    // This map is separate from the tree and still holds the first compile's counts after
    // cs.compile() below.
    const auto before = kindCounts(cs.s.tree);
    // Without these two checks the test could pass for nothing: statements already lost in the
    // first compile would be missing from both counts.
    ASSERT_EQ(before.value(EntryKind::OptionList), 1);
    ASSERT_EQ(before.value(EntryKind::CopyLangFile), 2);

    const QStringList old{u"EN"_s, u"FR"_s};
    const QStringList now{u"EN"_s, u"FR"_s, u"DA"_s};
    QString carried = carryLanguages(cs.s.SessionScript, cs.s.tree, old, now);
    // The carry leaves the languages statement and the header alone, so both are changed by hand
    // here. All three must agree on three languages before the compile.
    carried.replace(u"&EN,FR"_s, u"&EN,FR,DA"_s);
    carried.replace(u"#{\"App\",\"Appli\"}"_s, u"#{\"App\",\"Appli\",\"App DA\"}"_s);
    cs.compile(carried);
    EXPECT_EQ(kindCounts(cs.s.tree), before) << cs.s.SessionScript.toStdString();
    // DA is new and copies the text of EN, the first language, hence "Acme" again after "Acme SA".
    EXPECT_TRUE(cs.s.SessionScript.contains(u"%{\"Acme\",\"Acme SA\",\"Acme\"}"_s));

    // And back: the script of two languages again, exactly.
    QString back = carryLanguages(cs.s.SessionScript, cs.s.tree, now, old);
    back.replace(u"&EN,FR,DA"_s, u"&EN,FR"_s);
    back.replace(u"#{\"App\",\"Appli\",\"App DA\"}"_s, u"#{\"App\",\"Appli\"}"_s);
    // The comparison is with what a compile makes of the script, not with the raw text, so changes
    // made by the compile itself do not count as differences.
    const QString twoLanguages = CompiledSession(1, script).s.SessionScript;
    cs.compile(back);
    EXPECT_EQ(cs.s.SessionScript, twoLanguages);
}
