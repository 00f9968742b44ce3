// Files that are not SIS files, damaged controllers, cut data areas, huge
// lengths, deep nesting and zlib bombs: no crash, no hang, the right outcome.

#include "SisxTestHelpers.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace sisxtest;

namespace {

w::Package smallPackage()
{
    w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
    for (int i = 0; i < 3; ++i)
        w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\f%1.txt").arg(i),
                   QByteArray(200, char('a' + i)));
    IfBlock b;
    b.condition = w::option(1);
    w::addFile(b.body, pkg.unit(0), QStringLiteral("!:\\opt.txt"), "optional");
    pkg.controller.install.ifs.push_back(b);
    return pkg;
}

// The controller of a file written with a stored controller, and its
// offset in the file.
qint64 controllerOffset(const QByteArray &file)
{
    const int at = file.indexOf(QByteArray("\x0D\0\0\0", 4), 16);
    return at;
}

// A SIS file whose compressed controller holds `stream` and claims `size`.
QByteArray withControllerStream(const QByteArray &stream, quint64 size)
{
    const QByteArray compressed = w::field(TCompressed, w::u32(1) + w::u64(size) + stream);
    const QByteArray contents = w::field(TContents, compressed + w::encodeData({}));
    return w::u32(0x10201A7A) + w::u32(0) + w::u32(1) + w::u32(w::uidChecksum(0x10201A7A, 0, 1)) + contents;
}

QByteArray deflate(const QByteArray &raw)
{
    uLongf len = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(len), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), 9);
    out.resize(qsizetype(len));
    return out;
}

} // namespace

TEST(SisxDamage, FilesThatAreNoSisFiles)
{
    const QByteArray cases[] = {
        QByteArray(), QByteArray("\x7A\x1A\x20", 3), QByteArray("plain text, not a package"),
        QByteArray("\x7A\x1A\x20\x10\0\0\0\0", 8), QByteArray(64, '\0'),
    };
    for (const QByteArray &c : cases) {
        const SisxReadResult r = read(c, [](SisxReadInput &in) { in.explore = false; });
        EXPECT_EQ(r.outcome, SisxOutcome::NotSis) << c.toHex().constData();
        EXPECT_TRUE(r.rebuiltScript.isEmpty());
        EXPECT_TRUE(r.headerLines.isEmpty());
        EXPECT_EQ(r.targetPlatform, 0);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].text, QLatin1String(kNotValidSisMessage));
    }
}

TEST(SisxDamage, EveryCutOfAFileEndsCleanly)
{
    const w::Package pkg = smallPackage();
    const QByteArray file = w::encodeSisx(pkg);
    const SisxReadResult whole = read(file);
    ASSERT_EQ(whole.outcome, SisxOutcome::Read);
    const qint64 dataStart = file.indexOf(QByteArray("\x1E\0\0\0", 4), 40);
    ASSERT_GT(dataStart, 0);
    for (int len = 0; len < file.size(); ++len) {
        const SisxReadResult r = read(file.left(len));
        if (len < 16) {
            EXPECT_EQ(r.outcome, SisxOutcome::NotSis) << len;
        } else if (len < dataStart - 3) {
            // The controller is cut (the last 3 bytes before the data
            // area may be padding): damaged, and no script.
            EXPECT_EQ(r.outcome, SisxOutcome::Damaged) << len;
            EXPECT_TRUE(r.rebuiltScript.isEmpty()) << len;
            EXPECT_TRUE(r.fileTable.empty()) << len;
            ASSERT_FALSE(r.messages.empty());
            EXPECT_EQ(r.messages.back().text, QLatin1String(kDamagedMessage));
        }
    }
    // A cut inside the data area keeps the script and the table, with a
    // warning; rows before the cut keep their data.
    const SisxReadResult r = read(file.left(file.size() - 20));
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    EXPECT_EQ(r.tabScripts, whole.tabScripts);
    ASSERT_EQ(r.fileTable.size(), 4u);
    EXPECT_FALSE(r.fileTable[0].offset.isEmpty());
    EXPECT_TRUE(r.fileTable[3].offset.isEmpty());
    ASSERT_EQ(r.warnings.size(), 1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, r.warnings[0]);
    EXPECT_EQ(r.messages[0].icon, SisxMessage::Icon::Exclamation);
    // Cut at the data area's start: every row lacks data.
    const SisxReadResult none = read(file.left(dataStart));
    ASSERT_EQ(none.outcome, SisxOutcome::Read);
    for (const SisxFileRow &row : none.fileTable)
        EXPECT_TRUE(row.offset.isEmpty());
    EXPECT_FALSE(none.warnings.isEmpty());
}

TEST(SisxDamage, PreinstalledPackageWithoutDataIsNotDamaged)
{
    w::Package pkg = smallPackage();
    pkg.controller.info.installType = 3;
    pkg.withData = false;
    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    EXPECT_TRUE(r.warnings.isEmpty());
    EXPECT_EQ(lines(r)[3], QStringLiteral("#{\"Main\"}, (0x10000001),1, 0, 0, IU,TYPE=PA"));
}

// The install type and flags follow the date and time after its padding,
// whether its length counts its time's padding (24 bytes, as real signers
// write it) or not (23): read at the unpadded end, the padding byte passed
// for the install type, and a preinstalled package lacked its data.
TEST(SisxDamage, TheInstallTypeFollowsTheDateAndTimesPadding)
{
    for (const quint8 type : {quint8(3), quint8(2)}) {
        for (const quint32 length : {24u, 23u}) {
            SCOPED_TRACE(testing::Message() << int(type) << ", " << length);
            w::Package pkg = smallPackage();
            pkg.controller.info.installType = type;
            pkg.compressController = false;
            pkg.data[0].files.clear();
            QByteArray file = w::encodeSisx(pkg);
            const QByteArray dateTime = w::u32(TDateTime) + w::u32(24) + w::u32(TDate);
            const qsizetype at = file.indexOf(dateTime);
            ASSERT_GT(at, 0);
            file.replace(at + 4, 4, w::u32(length));
            const SisxReadResult r = read(file);
            ASSERT_EQ(r.outcome, SisxOutcome::Read);
            EXPECT_EQ(lines(r)[3].toStdString(), "#{\"Main\"}, (0x10000001),1, 0, 0, NC,TYPE="
                                                     + std::string(type == 3 ? "PA" : "PU"));
            // Only the preinstalled package may lack its files' data.
            EXPECT_EQ(r.warnings.isEmpty(), type == 3) << r.warnings.join('\n').toStdString();
        }
    }
}

// A preinstalled package embedded in an ordinary one carries no data
// either (its files are on the phone already): the builder embeds it so,
// and the package stays whole; an ordinary embedded package without its
// data is still damage.
TEST(SisxDamage, EmbeddedPreinstalledPackageWithoutDataIsNotDamaged)
{
    for (const quint8 type : {quint8(3), quint8(4), quint8(0)}) {
        SCOPED_TRACE(int(type));
        w::Package pkg = smallPackage();
        Controller emb = w::basicController(0x10000002, QStringLiteral("Sub"));
        emb.info.installType = type;
        emb.dataIndex = 1;
        w::addFile(emb.install, pkg.unit(1), QStringLiteral("e:\\sub.txt"), "sub");
        pkg.controller.install.controllers.push_back(emb);
        pkg.data.resize(1);
        const QByteArray file = w::encodeSisx(pkg);
        for (const bool checkData : {false, true}) {
            const SisxReadResult r = read(file, [&](SisxReadInput &in) { in.checkFileData = checkData; });
            ASSERT_EQ(r.outcome, SisxOutcome::Read);
            EXPECT_EQ(r.dataAreaDamaged, type == 0) << qPrintable(r.warnings.join('\n'));
        }
    }
}

TEST(SisxDamage, LengthsPastTheirParentAndHugeLengths)
{
    w::Package pkg = smallPackage();
    pkg.compressController = false;
    const QByteArray file = w::encodeSisx(pkg);
    const qint64 ctrl = controllerOffset(file);
    ASSERT_GT(ctrl, 0);
    // Patch the length word of the first field of every kind found inside
    // the controller: each overrun must give the damaged outcome.
    const quint32 types[] = {TInfo, TString, TSupportedOptions, TSupportedLanguages, TProperties, TInstallBlock,
                             TExpression, THash, TDataIndex};
    const quint32 lengths[] = {0x7FFFFFF0u, 0x00100000u};
    for (quint32 type : types) {
        const qint64 at = file.indexOf(w::u32(type), ctrl + 8);
        ASSERT_GT(at, 0) << type;
        for (quint32 len : lengths) {
            QByteArray bad = file;
            bad.replace(at + 4, 4, w::u32(len));
            const SisxReadResult r = read(bad);
            EXPECT_EQ(r.outcome, SisxOutcome::Damaged) << "type " << type << " length " << len;
            EXPECT_TRUE(r.tabScripts.join(QString()).trimmed().isEmpty());
        }
    }
    // A long-form length of 2^40 and a controller claiming 2^40 bytes.
    QByteArray longLen = file;
    longLen.replace(ctrl + 4, 4, w::u32(0x80000000u));
    longLen.insert(ctrl + 8, w::u32(0x100));
    EXPECT_EQ(read(longLen).outcome, SisxOutcome::Damaged);
    EXPECT_EQ(read(withControllerStream(deflate("abc"), 1ull << 40)).outcome, SisxOutcome::Damaged);
}

TEST(SisxDamage, ZlibBombsAndBrokenStreams)
{
    const w::Package pkg = smallPackage();
    const QByteArray controller = w::encodeController(pkg.controller);
    // The real stream reads.
    EXPECT_EQ(read(withControllerStream(deflate(controller), quint64(controller.size()))).outcome,
              SisxOutcome::Read);
    // A stream that inflates to far more than it claims.
    const QByteArray bomb = deflate(controller + QByteArray(8 << 20, '\0'));
    EXPECT_EQ(read(withControllerStream(bomb, quint64(controller.size()))).outcome, SisxOutcome::Damaged);
    // A claim above the 64 MiB cap.
    EXPECT_EQ(read(withControllerStream(bomb, (64ull << 20) + 1)).outcome, SisxOutcome::Damaged);
    // A stream shorter than claimed, and a broken stream.
    EXPECT_EQ(read(withControllerStream(deflate(controller), quint64(controller.size()) + 100)).outcome,
              SisxOutcome::Damaged);
    QByteArray broken = deflate(controller);
    broken[broken.size() / 2] = char(broken[broken.size() / 2] ^ 0x55);
    broken[2] = char(0xFF);
    EXPECT_EQ(read(withControllerStream(broken, quint64(controller.size()))).outcome, SisxOutcome::Damaged);
}

// The controller's stream ends where its compressed field ends: bytes
// after it are covered by no check, the signing tools refuse them, and a
// copy of the package would carry them on.
TEST(SisxDamage, BytesAfterTheControllersStreamAreDamage)
{
    const QByteArray controller = w::encodeController(smallPackage().controller);
    const QByteArray stream = deflate(controller);
    const quint64 size = quint64(controller.size());
    ASSERT_EQ(read(withControllerStream(stream, size)).outcome, SisxOutcome::Read);
    const struct
    {
        const char *what;
        QByteArray stored;
    } cases[] = {
        {"one zero byte", stream + QByteArray(1, '\0')},
        {"the stream twice", stream + stream},
        {"a field", stream + w::field(TDataIndex, w::u32(0))},
    };
    for (const auto &c : cases) {
        const SisxReadResult r = read(withControllerStream(c.stored, size));
        EXPECT_EQ(r.outcome, SisxOutcome::Damaged) << c.what;
        EXPECT_EQ(r.damage, QStringLiteral("the controller does not inflate to its stated size")) << c.what;
    }
}

TEST(SisxDamage, NestingDepthsAndPackageCounts)
{
    // Embedded packages: 20 levels read, 40 levels are damage.
    auto chain = [](int levels) {
        w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
        Controller inner = w::basicController(0x20000000u + quint32(levels), QStringLiteral("L"));
        for (int i = levels - 1; i >= 1; --i) {
            Controller outer = w::basicController(0x20000000u + quint32(i), QStringLiteral("L%1").arg(i));
            outer.install.controllers.push_back(inner);
            inner = outer;
        }
        pkg.controller.install.controllers.push_back(inner);
        return pkg;
    };
    SisxReadResult r = read(chain(20));
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    EXPECT_EQ(r.sisxPackageCount, 21);
    EXPECT_EQ(r.packageTree.back().depth, 21);
    EXPECT_EQ(read(chain(40)).outcome, SisxOutcome::Damaged);

    // If blocks: 60 levels read, 70 are damage.
    auto ifs = [](int levels) {
        w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
        IfBlock b;
        b.condition = w::option(quint32(levels));
        for (int i = levels - 1; i >= 1; --i) {
            IfBlock outer;
            outer.condition = w::option(quint32(i));
            outer.body.ifs.push_back(b);
            b = outer;
        }
        pkg.controller.install.ifs.push_back(b);
        return pkg;
    };
    r = read(ifs(60));
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    EXPECT_EQ(body(r).count(QStringLiteral("EndIf ")), 60);
    EXPECT_EQ(read(ifs(70)).outcome, SisxOutcome::Damaged);

    // Blocks inside packages inside blocks count together: 20 packages
    // each inside 2 blocks read, each inside 4 blocks are damage.
    auto mixed = [](int levels, int blocks) {
        w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
        Controller inner = w::basicController(0x30000000u, QStringLiteral("L"));
        for (int i = 0; i < levels; ++i) {
            IfBlock b;
            b.condition = w::option(1);
            b.body.controllers.push_back(inner);
            for (int k = 1; k < blocks; ++k) {
                IfBlock outer;
                outer.condition = w::option(quint32(k + 1));
                outer.body.ifs.push_back(b);
                b = outer;
            }
            Controller c = w::basicController(0x30000001u + quint32(i), QStringLiteral("M%1").arg(i));
            c.install.ifs.push_back(b);
            inner = c;
        }
        pkg.controller.install.controllers.push_back(inner);
        return pkg;
    };
    r = read(mixed(20, 2));
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    EXPECT_EQ(r.sisxPackageCount, 22);
    EXPECT_EQ(read(mixed(20, 4)).outcome, SisxOutcome::Damaged);

    // Conditions: 50 nested NOTs read, 100 are damage.
    auto nots = [](int levels) {
        w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
        Expression e = w::option(1);
        for (int i = 0; i < levels; ++i)
            e = w::negate(e);
        IfBlock b;
        b.condition = e;
        pkg.controller.install.ifs.push_back(b);
        return pkg;
    };
    r = read(nots(50));
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    EXPECT_EQ(body(r)[0], QStringLiteral("If  ") + QStringLiteral("NOT ").repeated(50) + QStringLiteral("Option1"));
    EXPECT_EQ(read(nots(100)).outcome, SisxOutcome::Damaged);

    // More than 51 packages read; more than the cap are damage.
    auto wide = [](int count) {
        w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
        for (int i = 0; i < count; ++i)
            pkg.controller.install.controllers.push_back(
                w::basicController(0x20000000u + quint32(i), QStringLiteral("P%1").arg(i)));
        return pkg;
    };
    r = read(wide(60));
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    EXPECT_EQ(r.tabScripts.size(), 61);
    EXPECT_EQ(r.packageNames[60], QStringLiteral("P59"));
    EXPECT_EQ(read(wide(1000)).outcome, SisxOutcome::Damaged);
}

TEST(SisxDamage, LongLengthFormsReadLikeShortOnes)
{
    const w::Package pkg = smallPackage();
    const SisxReadResult shortForm = read(pkg);
    QByteArray file;
    {
        w::LongLengths scope;
        file = w::encodeSisx(pkg);
    }
    const SisxReadResult longForm = read(file);
    ASSERT_EQ(longForm.outcome, SisxOutcome::Read) << longForm.damage.toStdString();
    EXPECT_EQ(longForm.tabScripts, shortForm.tabScripts);
    ASSERT_EQ(longForm.fileTable.size(), shortForm.fileTable.size());
    for (const SisxFileRow &row : longForm.fileTable)
        EXPECT_FALSE(row.offset.isEmpty());
}

TEST(SisxDamage, RandomByteFlipsNeverCrashOrHang)
{
    const w::Package pkg = smallPackage();
    w::Package stored = pkg;
    stored.compressController = false;
    const QByteArray files[] = {w::encodeSisx(pkg), w::encodeSisx(stored), w::encodeController(pkg.controller)};
    QRandomGenerator rng(20260512);
    int read_ = 0;
    for (const QByteArray &file : files) {
        for (int round = 0; round < 600; ++round) {
            QByteArray bad = file;
            const int flips = 1 + int(rng.bounded(4));
            for (int i = 0; i < flips; ++i) {
                const int at = int(rng.bounded(bad.size()));
                bad[at] = char(rng.bounded(256));
            }
            const SisxReadResult r = read(bad);
            if (r.outcome == SisxOutcome::Read)
                ++read_;
        }
    }
    EXPECT_GT(read_, 0);
}

// A description whose stored file is missing from its data unit, or whose
// data does not match it, is damage; whether zlib data inflates and
// matches its hash is checked only when asked (the tools that sign or
// embed a package ask).
TEST(SisxDamage, DescriptionsWithoutTheirDataAreDamage)
{
    const struct
    {
        const char *what;
        std::function<void(w::Package &)> tamper;
        bool damagedUnchecked; // without checkFileData
    } cases[] = {
        {"whole", [](w::Package &) {}, false},
        {"no unit", [](w::Package &p) { p.data.clear(); }, true},
        {"an empty unit", [](w::Package &p) { p.data[0].files.clear(); }, true},
        {"one file of the unit missing", [](w::Package &p) { p.data[0].files.pop_back(); }, true},
        {"a stored length that is not the description's",
         [](w::Package &p) { p.data[0].files[1].storedBytes += "xyz"; }, true},
        {"zlib data that does not inflate",
         [](w::Package &p) {
             QByteArray &s = p.data[0].files[0].storedBytes;
             for (qsizetype i = 2; i < s.size(); ++i)
                 s[i] = char(0xFF);
         },
         false},
        {"zlib data of other content",
         [](w::Package &p) {
             QByteArray &s = p.data[0].files[0].storedBytes;
             s = deflate(QByteArray(200, 'z'));
             p.controller.install.files[0].length = quint64(s.size());
         },
         false},
        {"raw data of other content", [](w::Package &p) { p.data[0].files[4].bytes[0] = 'X'; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        w::Package pkg = smallPackage();
        w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\raw.txt"), "raw content", 1, 0, false);
        c.tamper(pkg);
        const QByteArray file = w::encodeSisx(pkg);
        const SisxReadResult plain = read(file);
        ASSERT_EQ(plain.outcome, SisxOutcome::Read);
        EXPECT_EQ(plain.dataAreaDamaged, c.damagedUnchecked) << qPrintable(plain.warnings.join('\n'));
        const SisxReadResult checked = read(file, [](SisxReadInput &in) { in.checkFileData = true; });
        ASSERT_EQ(checked.outcome, SisxOutcome::Read);
        const bool whole = QByteArray(c.what) == "whole";
        EXPECT_EQ(checked.dataAreaDamaged, !whole) << qPrintable(checked.warnings.join('\n'));
        if (!whole) {
            ASSERT_FALSE(checked.warnings.isEmpty());
            EXPECT_TRUE(checked.warnings.front().contains("!:\\")) << qPrintable(checked.warnings.front());
        }
    }
}
