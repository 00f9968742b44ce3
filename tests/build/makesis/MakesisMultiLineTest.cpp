// Statements written over several lines, at each place a line break can
// stand in each kind (after a comma, before one, inside braces, between
// fields), through the open, makesis of the script's format and the save.
// A differential test: no form's outcome is written down here. What the
// open takes without naming a line as left out, makesis builds, and what
// the open names, makesis refuses; the file the save writes opens as the
// same session and builds to the same package as the file it was opened
// from.
#include "MakesisSupport.h"
#include "SessionTestSupport.h"
#include "SisxControllers.h"
#include "TestSupport.h"

#include "commands/extra/SaveCommands.h"
#include "session/PkgTextFile.h"

#include <QCryptographicHash>
#include <QDir>

using namespace mktest;

namespace {

// The package as built, less the build time a Symbian 9 controller
// carries (and the controller's checksum, which covers it): one script
// built twice gives one digest. Empty when the file
// cannot be read so.
QByteArray packageDigest(QByteArray sis, int platform)
{
    if (platform == 1) {
        std::optional<sisxtest::StoredController> c = sisxtest::storedController(sis);
        if (!c)
            return {};
        QByteArray &raw = c->raw;
        sisx::FieldHeader controller, info, h;
        if (!sisx::readFieldHeader(raw, 0, raw.size(), controller) || controller.type != sisx::TController
            || !sisx::readFieldHeader(raw, controller.value, controller.valueEnd, info) || info.type != sisx::TInfo)
            return {};
        bool timeFound = false;
        for (qint64 p = info.value; !timeFound && sisx::readFieldHeader(raw, p, info.valueEnd, h); p = sisx::align4(h.valueEnd))
            if (h.type == sisx::TDateTime) {
                raw.replace(h.value, qsizetype(h.length), QByteArray(qsizetype(h.length), '\0'));
                timeFound = true;
            }
        if (!timeFound)
            return {};
        // The controller's checksum goes with its time.
        sisx::FieldHeader contents;
        if (!sisx::readFieldHeader(sis, 16, sis.size(), contents))
            return {};
        for (qint64 p = contents.value; p < c->fieldStart && sisx::readFieldHeader(sis, p, contents.valueEnd, h);
             p = sisx::align4(h.valueEnd))
            if (h.type == sisx::TControllerChecksum)
                sis.replace(h.value, qsizetype(h.length), QByteArray(qsizetype(h.length), '\0'));
        sis = sis.left(c->fieldStart) + raw + sis.mid(c->fieldEnd);
    }
    return QCryptographicHash::hash(sis, QCryptographicHash::Sha256).toHex();
}

// Which statement of the script a form stands for; a body form comes
// after the others.
enum class Part { Languages, Header, Vendors, Body };

struct Form {
    const char *name;
    Part part;
    const char *text; // CR LF at its end added
    int platforms = 3; // 1 older format, 2 Symbian 9, 3 both
    int languages = 2;
};

// Each kind's own text, one per part: languages, header and vendor names
// for `n` languages, a file line for the body.
QString script(const Form &f, int platform)
{
    const QStringList codes{"EN", "FR", "GE"}, names{"\"A-EN\"", "\"A-FR\"", "\"A-GE\""},
        vendors{"\"V-EN\"", "\"V-FR\"", "\"V-GE\""};
    const int n = f.languages;
    auto part = [&](Part p, const QString &standard) {
        return f.part == p ? QString::fromLatin1(f.text) + "\r\n" : standard;
    };
    QString s = part(Part::Languages, "&" + codes.mid(0, n).join(',') + "\r\n");
    s += part(Part::Header, "#{" + names.mid(0, n).join(',') + "},(0x1000000F),1,2,3\r\n");
    if (platform == 1)
        s += part(Part::Vendors, "%{" + vendors.mid(0, n).join(',') + "}\r\n:\"V\"\r\n");
    s += "\"a.txt\"-\"!:\\data\\a.txt\"\r\n";
    if (f.part == Part::Body)
        s += QString::fromLatin1(f.text) + "\r\n";
    return s;
}

const Form kForms[] = {
    // The languages, as the edge cases of the parser name them and as real
    // scripts write them.
    {"languages, after a comma", Part::Languages, "&EN,\r\nFR"},
    {"languages, before a comma", Part::Languages, "&EN\r\n,FR"},
    {"languages, after the last comma but one", Part::Languages, "&EN,FR,\r\nGE", 3, 3},
    {"languages, TAB-indented", Part::Languages, "&\tEN,\r\n\tFR"},
    {"languages, a blank line between", Part::Languages, "&EN,\r\n\r\nFR"},
    {"languages, after the &", Part::Languages, "&\r\nEN,FR"},
    {"header names, after a comma", Part::Header, "#{\"A-EN\",\r\n\"A-FR\"},(0x1000000F),1,2,3"},
    {"header names, before a comma", Part::Header, "#{\"A-EN\"\r\n,\"A-FR\"},(0x1000000F),1,2,3"},
    {"header names, after the brace", Part::Header, "#{\r\n\"A-EN\",\"A-FR\"\r\n},(0x1000000F),1,2,3"},
    {"header, after the #", Part::Header, "#\r\n{\"A-EN\",\"A-FR\"},(0x1000000F),1,2,3"},
    {"header fields, after each comma", Part::Header, "#{\"A-EN\",\"A-FR\"},\r\n(0x1000000F),\r\n1,\r\n2,\r\n3"},
    {"header fields, before each comma", Part::Header, "#{\"A-EN\",\"A-FR\"}\r\n,(0x1000000F)\r\n,1\r\n,2\r\n,3"},
    {"header over four lines", Part::Header, "#{\"A-EN\",\r\n\"A-FR\"},\r\n(0x1000000F),\r\n1,2,3"},
    {"header options, after a comma", Part::Header, "#{\"A-EN\",\"A-FR\"},(0x1000000F),1,2,3,\r\nIU"},
    {"localized vendor names, after a comma", Part::Vendors, "%{\"V-EN\",\r\n\"V-FR\"}\r\n:\"V\"", 2},
    {"localized vendor names, before a comma", Part::Vendors, "%{\"V-EN\"\r\n,\"V-FR\"}\r\n:\"V\"", 2},
    {"dependency names, after a comma", Part::Body, "(0x10207777),1,0,0,{\"Dep-EN\",\r\n\"Dep-FR\"}"},
    {"dependency names, before a comma", Part::Body, "(0x10207777),1,0,0,{\"Dep-EN\"\r\n,\"Dep-FR\"}"},
    {"dependency, names on a line of their own", Part::Body, "(0x10207777),1,0,0,\r\n{\"Dep-EN\",\"Dep-FR\"}"},
    {"dependency fields, after each comma", Part::Body, "(0x10207777),\r\n1,\r\n0,\r\n0,\r\n{\"Dep-EN\",\"Dep-FR\"}"},
    {"dependency fields, before each comma", Part::Body, "(0x10207777)\r\n,1\r\n,0\r\n,0\r\n,{\"Dep-EN\",\"Dep-FR\"}"},
    {"product line, names on a line of their own", Part::Body, "[0x101F7961],0,0,0,\r\n{\"S60-EN\",\"S60-FR\"}", 2},
    {"product line fields, after each comma", Part::Body, "[0x101F7961],\r\n0,\r\n0,\r\n0,{\"S60-EN\",\"S60-FR\"}", 2},
    {"options, between the groups", Part::Body, "!({\"One\",\"Un\"},\r\n{\"Two\",\"Deux\"})"},
    {"options, inside a group", Part::Body, "!({\"One\",\r\n\"Un\"},{\"Two\",\"Deux\"})"},
    {"options, before a comma", Part::Body, "!({\"One\",\"Un\"}\r\n,{\"Two\",\"Deux\"})"},
    {"options, inside the parentheses", Part::Body, "!(\r\n{\"One\",\"Un\"},{\"Two\",\"Deux\"}\r\n)"},
    {"file options, after a comma", Part::Body, "\"run.exe\"-\"!:\\sys\\bin\\run.exe\",\r\nFR,RI"},
    {"file options, before a comma", Part::Body, "\"run.exe\"-\"!:\\sys\\bin\\run.exe\"\r\n,FR,RI"},
    {"file options, between options", Part::Body, "\"run.exe\"-\"!:\\sys\\bin\\run.exe\",FR,\r\nRI"},
    {"file, before the dash", Part::Body, "\"b.txt\"\r\n-\"!:\\data\\b.txt\""},
    {"file, after the dash", Part::Body, "\"b.txt\"-\r\n\"!:\\data\\b.txt\""},
    {"show text options, after a comma", Part::Body, "\"r.txt\"-\"\",\r\nFT,TC"},
    {"open file, the type on a line of its own", Part::Body, "\"d.html\"-\"!:\\data\\d.html\",FM,\r\n\"text/html\"", 2},
    {"language-dependent files without commas", Part::Body, "{\"en.txt\"\r\n\"fr.txt\"}-\"!:\\data\\l.txt\""},
    {"language-dependent files, after a comma", Part::Body, "{\"en.txt\",\r\n\"fr.txt\"}-\"!:\\data\\l.txt\""},
    {"language-dependent files, before the dash", Part::Body, "{\"en.txt\" \"fr.txt\"}\r\n-\"!:\\data\\l.txt\""},
    {"embedded package, the UID on a line of its own", Part::Body, "@\"sub.sis\",\r\n(0x10205555)"},
    {"properties, after a comma", Part::Body, "+(1=2,\r\n3=4)", 2},
    {"condition, after its keyword", Part::Body,
     "!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\nIF\r\noption1\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nENDIF"},
    {"condition, after AND", Part::Body,
     "!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\nIF option1 AND\r\noption2\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nENDIF"},
    {"condition, after (", Part::Body,
     "!({\"One\",\"Un\"},{\"Two\",\"Deux\"})\r\nIF (\r\noption1 OR option2)\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nENDIF"},
    {"condition, after =", Part::Body, "IF Language =\r\n2\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nENDIF"},
    {"ELSEIF condition, after its keyword", Part::Body,
     "IF Language = 1\r\n\"c.txt\"-\"!:\\data\\c.txt\"\r\nELSEIF\r\nLanguage = 2\r\n\"b.txt\"-\"!:\\data\\b.txt\"\r\nENDIF"},
};

session::SessionEnvironment environment()
{
    return sessiontest::compilingEnvironment(cvtest::testDir() + "/tool/");
}

// The file opened as Ctrl+O opens it, on the given platform.
session::PkgTextReadResult opened(const QString &path, int platform)
{
    return session::readPkgTextFile(path, session::SessionState{}, environment(),
                                    [platform](int) { return std::optional<int>(platform); });
}

} // namespace

TEST(MakesisMultiLine, TheOpenMakesisAndTheSaveAgreeOnEveryForm)
{
    int taken = 0;
    for (const Form &form : kForms) {
        for (int platform : {0, 1}) {
            if (!(form.platforms & (1 << platform)))
                continue;
            const QString text = script(form, platform);
            SCOPED_TRACE(QStringLiteral("%1, platform %2:\n%3").arg(QLatin1String(form.name)).arg(platform).arg(text).toStdString());
            const QString dir = workDir() + QStringLiteral("form%1/").arg(platform);
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            writeStandIns(text, platform, dir);
            cvtest::writeFile(dir + "app.pkg", text.toLatin1());

            const session::PkgTextReadResult open = opened(dir + "app.pkg", platform);
            ASSERT_EQ(open.status, session::PkgTextReadResult::Status::Ok);
            const bool openTakes = open.compile.refusedLineCount == 0;
            const ToolRun built = run(platform, {"app.pkg", "app.sis"}, dir);
            EXPECT_EQ(built.exitCode == 0, openTakes)
                << "the open names " << qPrintable(open.compile.refusedLineList()) << "\nmakesis says "
                << qPrintable(built.out);
            if (!openTakes || built.exitCode != 0)
                continue;
            ++taken;
            const QByteArray digest = packageDigest(cvtest::readFile(dir + "app.sis"), platform);
            ASSERT_FALSE(digest.isEmpty());

            // Ctrl+S writes the session over the file it came from.
            session::SessionState s = open.candidate;
            ASSERT_TRUE(commands::saveSession(s, commands::SaveCommand::Save, "1.0").written);
            const session::PkgTextReadResult again = opened(dir + "app.pkg", platform);
            EXPECT_EQ(again.compile.refusedLineCount, 0);
            EXPECT_EQ(again.compile.SessionScript, open.compile.SessionScript);
            const ToolRun rebuilt = run(platform, {"app.pkg", "saved.sis"}, dir);
            ASSERT_EQ(rebuilt.exitCode, 0) << qPrintable(rebuilt.out);
            EXPECT_EQ(packageDigest(cvtest::readFile(dir + "saved.sis"), platform), digest)
                << "the saved script:\n" << qPrintable(cvtest::readFile(dir + "app.pkg"));
        }
    }
    // The forms are statements, not faults: most build.
    EXPECT_GT(taken, int(std::size(kForms)));
}
