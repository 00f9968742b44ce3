// Strict reading of a controller, as the signing tools read it: conditions
// by the format's rules, hashes by theirs, fields padded inside what holds
// them; and the same hash rule where the reader checks the files' data.
#include "SisxTestHelpers.h"

#include "sis/sisx/SisxParser.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace sisxtest;
using namespace sisx::writer;

namespace {

Expression withText(Expression e, const QString &text)
{
    e.hasText = true;
    e.text = text;
    return e;
}

struct Parsed
{
    bool ok = false;
    QString what;
};

Parsed parse(const QByteArray &controllerField, bool strict)
{
    FieldHeader top;
    EXPECT_TRUE(readFieldHeader(controllerField, 0, controllerField.size(), top));
    Controller c;
    ParseError error;
    ParseLimits limits;
    limits.strict = strict;
    Parsed p;
    p.ok = parseController(controllerField, top.value, top.valueEnd, c, error, limits);
    p.what = error.what;
    return p;
}

// A package whose one If block tests `condition`; in an embedded package
// when `embedded`.
QByteArray withCondition(const Expression &condition, bool embedded)
{
    w::Package pkg = w::basicPackage(0xA0000001, QStringLiteral("Outer"));
    IfBlock block;
    block.condition = condition;
    if (embedded) {
        Controller inner = w::basicController(0xA0000002, QStringLiteral("Inner"));
        inner.install.ifs.push_back(block);
        pkg.controller.install.controllers.push_back(inner);
    } else {
        pkg.controller.install.ifs.push_back(block);
    }
    return w::encodeController(pkg.controller);
}

} // namespace

// Every condition a package can hold reads strictly; one that breaks the
// format's rules (an operator it does not give, a text where it takes none
// or none where it takes one, operands of another count or kind) is
// refused, naming the condition and the package it is in. The lenient
// reading of a listing still takes them all.
TEST(SisxStrict, ConditionsAreReadByTheFormatsRules)
{
    const Expression language = languageIs(2);
    const struct
    {
        const char *name;
        Expression e;
        const char *fault; // "" when it reads
    } cases[] = {
        {"language", language, ""},
        {"else: not 0", negate(number(0)), ""},
        {"not exists", negate(exists(QStringLiteral("c:\\a.txt"))), ""},
        {"option alone", option(1), ""},
        {"and of comparisons", logical(OpAnd, language, compare(OpLess, variable(0x1000), number(9))), ""},
        {"property compared", compare(OpGreater, op(OpAppProperty, {number(0x1000), number(4)}), number(1)), ""},
        {"package", op(OpPackage, {number(0xA0000003)}), ""},
        {"text compared", compare(OpEqual, text(QStringLiteral("x")), variable(0)), ""},
        // makesis compares conditions in parentheses: (a = 1) = (b = 2).
        {"comparison of comparisons", compare(OpEqual, language, compare(OpEqual, variable(0), number(1))), ""},
        {"comparison of an exists", compare(OpEqual, exists(QStringLiteral("a")), number(0)), ""},
        {"operator 0", op(0), "operator 0, which the format does not give"},
        {"operator 226", op(226, {number(1), number(2)}), "operator 226, which the format does not give"},
        {"operator 67108880", op(67108880), "operator 67108880, which"},
        {"operator 17", op(17), "operator 17, which"},
        {"operator 0 below a not", negate(op(0)), "operator 0, which"},
        {"exists with a number in place of its text", op(OpExists, {number(1)}), "operator 10 (EXISTS) without its text"},
        {"not of two operands", op(OpNot, {number(0), number(1)}), "operator 9 (NOT) with 2 operands, not 1"},
        {"not of none", op(OpNot), "with 0 operands, not 1"},
        {"and of one", op(OpAnd, {language}), "operator 7 (AND) with 1 operands, not 2"},
        {"comparison of one", op(OpLessEqual, {number(1)}), "operator 6 (<=) with 1 operands, not 2"},
        {"comparison of three", op(OpEqual, {number(1), number(2), number(3)}), "more than two operands"},
        {"number with a text", withText(number(1), QStringLiteral("x")), "operator 16 (number) with a text"},
        {"variable with an operand", op(OpVariable, {number(1)}, 0x1000), "operator 15 (variable) with 1 operands, not 0"},
        {"property of a variable", op(OpAppProperty, {variable(0), number(1)}), "operator 11 (APPPROP) whose operand 1"},
        {"package of a text", op(OpPackage, {text(QStringLiteral("x"))}), "operator 12 (PACKAGE) whose operand 1"},
    };
    for (const auto &c : cases)
        for (const bool embedded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (embedded ? " (embedded)" : ""));
            const QByteArray controller = withCondition(c.e, embedded);
            const Parsed strict = parse(controller, true);
            EXPECT_EQ(strict.ok, !*c.fault) << strict.what.toStdString();
            if (*c.fault) {
                EXPECT_TRUE(strict.what.contains(QLatin1String(c.fault))) << strict.what.toStdString();
                EXPECT_TRUE(strict.what.startsWith(QStringLiteral("the If condition at byte "))) << strict.what.toStdString();
                EXPECT_TRUE(strict.what.contains(embedded ? QStringLiteral("(in embedded controller 1)")
                                                          : QStringLiteral("(in the controller)")))
                    << strict.what.toStdString();
            }
            EXPECT_TRUE(parse(controller, false).ok) << "a listing reads it";
        }

    // An ElseIf's condition, after a sound If in the package, is named as such.
    w::Package pkg = w::basicPackage(0xA0000001, QStringLiteral("Outer"));
    IfBlock block = w::languageBlock({1, 2}, true);
    block.elseIfs.back().condition = op(OpNot, {number(0), number(0)});
    pkg.controller.install.ifs.push_back(block);
    const Parsed branch = parse(w::encodeController(pkg.controller), true);
    EXPECT_FALSE(branch.ok);
    EXPECT_TRUE(branch.what.startsWith(QStringLiteral("the ElseIf condition at byte "))) << branch.what.toStdString();
}

// The format gives SHA-1 alone, stored as 20 bytes or not at all: any
// other algorithm (an empty hash too) or length matches no content, where
// the reader checks the files' data, of a file that stores none too.
TEST(SisxStrict, HashesAreSha1OfTwentyBytesOrNone)
{
    const struct
    {
        quint32 algorithm;
        int length;
        bool sound;
    } cases[] = {{1, 20, true}, {1, 0, true}, {1, 19, false}, {1, 21, false}, {1, 32, false},
                 {2, 0, false}, {0, 0, false}, {5, 20, false}, {0xFFFFFFFF, 0, false}};
    for (const auto &c : cases)
        for (const bool stored : {true, false}) {
            SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << ", " << c.length << " bytes"
                                            << (stored ? "" : ", a file made on the phone"));
            EXPECT_EQ(!hashFault(c.algorithm, QByteArray(c.length, 'h')).has_value(), c.sound);

            w::Package pkg = w::basicPackage(0xA0000001, QStringLiteral("Hashed"));
            w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\kept.txt"), QByteArray("kept"));
            FileDescription &f = w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\a.txt"),
                                            QByteArray("content"), stored ? 1 : 8);
            if (!stored) {
                pkg.unit(0).files.pop_back();
                f.length = f.uncompressedLength = 0;
            }
            f.hashAlgorithm = c.algorithm;
            if (c.length != 20)
                f.hash = QByteArray(c.length, 'h');
            SisxReadInput in;
            in.bytes = w::encodeSisx(pkg);
            in.checkFileData = true;
            const SisxReadResult r = readSisx(in);
            EXPECT_EQ(r.outcome, SisxOutcome::Read);
            EXPECT_EQ(r.dataAreaDamaged, !c.sound) << r.warnings.join(QLatin1Char('\n')).toStdString();
            if (!c.sound) {
                EXPECT_TRUE(r.warnings.join(QLatin1Char('\n')).contains(QStringLiteral("!:\\a.txt")))
                    << r.warnings.join(QLatin1Char('\n')).toStdString();
            }
            in.checkFileData = false;
            EXPECT_FALSE(readSisx(in).dataAreaDamaged) << "a listing does not read the data";
        }
}

// A field's padding lies inside what holds it, as real writers count it:
// a parent that ends one to three bytes before its last member's padded
// end is refused when read strictly (a listing takes it).
TEST(SisxStrict, PaddingLiesInsideItsParent)
{
    w::Package pkg = w::basicPackage(0xA0000001, QStringLiteral("Padded"));
    IfBlock block;
    block.condition = exists(QStringLiteral("abc")); // a 6-byte text, padded to 8
    pkg.controller.install.ifs.push_back(block);
    const QByteArray controller = w::encodeController(pkg.controller);
    ASSERT_TRUE(parse(controller, true).ok);
    // The expression's length word: the text field (6 bytes) is its last member.
    const qsizetype text = controller.indexOf(w::string(QStringLiteral("abc")));
    ASSERT_GT(text, 0);
    const qsizetype expression = text - 16;
    ASSERT_EQ(word32(controller, expression), quint32(TExpression));
    for (const int shorter : {1, 2}) {
        SCOPED_TRACE(shorter);
        QByteArray cut = controller;
        qToLittleEndian<quint32>(word32(controller, expression + 4) - quint32(shorter), cut.data() + expression + 4);
        const Parsed strict = parse(cut, true);
        EXPECT_FALSE(strict.ok);
        EXPECT_TRUE(strict.what.contains(QStringLiteral("padding runs %1 bytes past what holds it").arg(shorter)))
            << strict.what.toStdString();
        EXPECT_TRUE(parse(cut, false).ok);
    }
}
