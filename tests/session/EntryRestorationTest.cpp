// Restoring entry-tree nodes from the PKG items of a package file.

#include "session/EntryRestoration.h"

#include <gtest/gtest.h>

using namespace session;
using namespace cv::compiler;

namespace {

// Node shape as "depth:statement" per node, in order.
QStringList shape(const EntryTree &tree)
{
    QStringList out;
    // Nodes are numbered from 1, so the loop takes in count() itself. An empty tree gives an empty
    // list.
    for (int i = 1; i <= tree.count(); ++i)
        out.append(QString::number(tree.depth(i)) + QLatin1Char(':') + tree.node(i).statement);
    return out;
}

// Each pair is a tag, then its statement, in the field order of CpfEntry. The literals are read as
// Latin-1, so a character outside that set can't be given here.
QList<CpfEntry> items(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QList<CpfEntry> out;
    for (auto &p : list)
        out.append(CpfEntry{QString::fromLatin1(p.first), QString::fromLatin1(p.second)});
    return out;
}

} // namespace

TEST(EntryRestoration, NestingFromConditionItems)
{
    struct Case {
        const char *name;
        QList<CpfEntry> in;
        QStringList shape;
    };
    // A condition line stands at the depth of the IF it belongs to, and its body one deeper. In
    // "elseif in nested block", IF b is at 1 inside IF a, ELSEIF c comes back to 1, its comment
    // goes to 2, and the two ENDIFs close at 1 and 0.
    const Case cases[] = {
        {"if-else-endif",
         items({{"IF", "IF a"}, {"Copy File", "\"a\"-\"b\""}, {"ELSE", "ELSE"}, {"Copy File", "\"c\"-\"d\""},
                {"ENDIF", "ENDIF"}, {"Comment", ";done"}}),
         {"0:IF a", "1:\"a\"-\"b\"", "0:ELSE", "1:\"c\"-\"d\"", "0:ENDIF", "0:;done"}},
        {"nested",
         items({{"IF", "IF a"}, {"IF", "IF b"}, {"Copy File", "x"}, {"ENDIF", "ENDIF"}, {"Copy File", "y"},
                {"ENDIF", "ENDIF"}}),
         {"0:IF a", "1:IF b", "2:x", "1:ENDIF", "0:y", "0:ENDIF"}},
        {"elseif in nested block",
         items({{"IF", "IF a"}, {"IF", "IF b"}, {"ELSEIF", "ELSEIF c"}, {"Comment", ";in"}, {"ENDIF", "ENDIF"},
                {"ENDIF", "ENDIF"}}),
         {"0:IF a", "1:IF b", "1:ELSEIF c", "2:;in", "1:ENDIF", "0:ENDIF"}},
        // Items out of nesting still give one node each, at the root.
        {"orphans",
         items({{"ENDIF", "ENDIF"}, {"ELSE", "ELSE"}, {"Comment", ";under else"}, {"ENDIF", "endif"},
                {"ELSEIF", "ELSEIF x"}, {"ENDIF", "ENDIF"}, {"Comment", ";root"}}),
         {"0:ENDIF", "0:ELSE", "1:;under else", "0:endif", "0:ELSEIF x", "0:ENDIF", "0:;root"}},
        {"unclosed", items({{"IF", "IF a"}, {"Comment", ";x"}}), {"0:IF a", "1:;x"}},
    };
    for (const Case &c : cases) {
        RestoredEntries r = restoreEntries(c.in, EntryColours{});
        EXPECT_EQ(shape(r.tree), c.shape) << c.name;
        // Node n is line n of the script.
        QString script;
        // Every statement ends in CRLF, the last one too, and depth adds no indent: "unclosed"
        // must give "IF a\r\n;x\r\n".
        for (const CpfEntry &e : c.in)
            script += e.statement + "\r\n";
        EXPECT_EQ(r.script, script) << c.name;
        // Nothing is made up to close an open IF: the two items of "unclosed" stay two nodes.
        EXPECT_EQ(r.tree.count(), c.in.size()) << c.name;
    }
}

TEST(EntryRestoration, KindsImagesColoursAndKeys)
{
    // The checks below name nodes by their position in this list, so a new item belongs at the
    // end, with the expected count raised.
    QList<CpfEntry> in = items({{"IF", "IF a"}, {"Copy File", "x"}, {"ENDIF", "ENDIF"},
                                {"Comment", ";{extra}"}, {"Comment", ";[two]"}, {"Comment", ";[mixed}"},
                                {"copy file", "lower"}, {"Languages", "&EN"}});
    EntryColours colours;
    RestoredEntries r = restoreEntries(in, colours);
    const EntryTree &t = r.tree;
    // Stops the test here on a wrong count, because the checks below read nodes up to 8.
    ASSERT_EQ(t.count(), 8);
    EXPECT_EQ(t.node(1).kind, EntryKind::If);
    EXPECT_EQ(t.node(1).image, ImagePlus);
    // Condition lines take a fixed colour; the other colours checked here come from the
    // EntryColours passed in.
    EXPECT_EQ(t.node(1).foreColour, ConditionNodeColour);
    EXPECT_EQ(t.node(1).key, "1-1");
    EXPECT_EQ(t.node(2).kind, EntryKind::CopyFile);
    EXPECT_EQ(t.node(2).image, ImageFile);
    EXPECT_EQ(t.node(2).foreColour, parseColour(colours.CopyFileColor));
    EXPECT_EQ(t.node(3).image, ImageButton2);
    EXPECT_TRUE(t.node(3).key.isEmpty());
    EXPECT_EQ(t.node(4).foreColour, parseColour(colours.ExtraComment1Color));
    EXPECT_EQ(t.node(4).backColour, parseColour(colours.ExtraComment1HilightColor));
    EXPECT_EQ(t.node(5).foreColour, parseColour(colours.ExtraComment2Color));
    EXPECT_EQ(t.node(5).backColour, parseColour(colours.ExtraComment2HilightColor));
    // An extra colour pair needs matching brackets: {} gives the first, [] the second. The mixed
    // "[...}" falls back to the plain comment colour and has no background at all.
    EXPECT_EQ(t.node(6).foreColour, parseColour(colours.CommentColor));
    EXPECT_FALSE(t.node(6).backColour.has_value());
    // A tag in other letter case is no known kind: kept as it stands, no colour.
    EXPECT_EQ(t.node(7).kind, EntryKind::Other);
    EXPECT_EQ(t.node(7).otherId, "copy file");
    EXPECT_FALSE(t.node(7).foreColour.has_value());
    EXPECT_EQ(t.entry(7).id, "copy file");
    EXPECT_EQ(t.node(8).foreColour, parseColour(colours.LangColor));

    // Line breaks inside a statement go, so the script keeps one line per node.
    RestoredEntries broken = restoreEntries(items({{"Comment", ";a\r\nb"}, {"Comment", " ;c\n"}}), colours);
    // The blank before ";c" goes as well as the line breaks.
    EXPECT_EQ(broken.script, ";ab\r\n;c\r\n");
    // An escape split by a line break is decoded, so a later write keeps it.
    RestoredEntries split = restoreEntries(items({{"Languages", "{\r\n%amp;}EN"}}), colours);
    // The break has to go before decoding: "{\r\n%amp;}EN" becomes "{%amp;}EN", then "&EN".
    // Decoded first, the split escape would not be recognised.
    EXPECT_EQ(split.script, "&EN\r\n");
}

TEST(EntryRestoration, SignatureFields)
{
    struct Case {
        const char *statement;
        // nullopt means the field was not found, which differs from a field found empty.
        std::optional<QString> key, cert, password;
    };
    // Each field counts only when its quotes are complete. With the closing quote of "c.cer
    // missing, the key file is still taken but the certificate is not; without quotes nothing is.
    // The KEY= word matches in either letter case.
    const Case cases[] = {
        {"*\"k.key\",\"c.cer\",KEY=\"pw\"", "k.key", "c.cer", "pw"},
        {"*\"k.key\",\"c.cer\",key=\"lower\"", "k.key", "c.cer", "lower"},
        {"*\"k.key\",\"c.cer\"", "k.key", "c.cer", std::nullopt},
        {"*\"k.key\",\"c.cer", "k.key", std::nullopt, std::nullopt},
        {"*k.key", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        RestoredEntries r = restoreEntries({CpfEntry{"Digital Signature", QString::fromLatin1(c.statement)}},
                                           EntryColours{});
        EXPECT_EQ(r.keyFile, c.key) << c.statement;
        EXPECT_EQ(r.certificateFile, c.cert) << c.statement;
        EXPECT_EQ(r.keyPassword, c.password) << c.statement;
    }
}
