// The open of a SIS file of either format with a read that fails: at
// whichever read the system refuses, the open says that read failure,
// naming the file and the system's reason, and judges nothing from what it
// read (no "not a SIS file", no damage, no listing).

#include "explorer/OpenSis.h"
#include "sis/common/ByteSource.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "TestSupport.h"

#include <QDir>

#include <cstring>

#include <gtest/gtest.h>

using namespace explorer;

namespace {

struct Host : ExtractionHost {
    QStringList messages;
    MsgAnswer message(const QString &text, MsgIcon, MsgButtons) override
    {
        messages << text;
        return MsgAnswer::Ok;
    }
};

QByteArray legacyPackage()
{
    namespace lw = sis::legacy::writer;
    lw::Package p;
    p.languages = {1};
    p.componentNames = {QStringLiteral("Game")};
    for (int i = 0; i < 3; ++i) {
        lw::FileRecord f;
        f.source = QStringLiteral("C:\\src\\file%1.dat").arg(i);
        f.target = QStringLiteral("!:\\System\\Apps\\Game\\file%1.dat").arg(i);
        f.blocks = {QByteArray(6000, char('a' + i))};
        p.records.push_back(f);
    }
    return lw::writeLegacySis(p);
}

QByteArray sisxPackage()
{
    namespace xw = sisx::writer;
    xw::Package pkg = xw::basicPackage(0x20001234, QStringLiteral("Big"));
    for (int i = 0; i < 3; ++i)
        xw::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\private\\20001234\\f%1.dat").arg(i),
                    QByteArray(6000, char('a' + i)));
    return xw::encodeSisx(pkg);
}

OpenSisResult openAt(const QString &path, Host &host)
{
    OpenSisRequest rq;
    rq.path = path;
    rq.outputFolder = cvtest::testDir() + QStringLiteral("/out/");
    return OpenSISFile(rq, host);
}

struct FaultOff {
    ~FaultOff() { sis::testing::setReadFault({}); }
};

} // namespace

TEST(OpenReadFailure, EachReadOfTheOpenThatFailsIsSaidAsARead)
{
    const FaultOff off;
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    struct Case {
        const char *name;
        QString path;
    };
    std::vector<Case> cases;
    const QString dir = cvtest::testDir();
    ASSERT_TRUE(cvtest::writeFile(dir + QStringLiteral("/old.sis"), legacyPackage()));
    ASSERT_TRUE(cvtest::writeFile(dir + QStringLiteral("/new.sis"), sisxPackage()));
    cases.push_back({"old format", dir + QStringLiteral("/old.sis")});
    cases.push_back({"sisx", dir + QStringLiteral("/new.sis")});
    // Real files, when the fixtures are there.
    for (const char *fixture : {"sisx/eka2l1-ifblock.sis", "sis/er6-appv11.sis"}) {
        const QString path = cvtest::fixture(QLatin1String(fixture));
        if (!path.isEmpty())
            cases.push_back({fixture, path});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        sis::testing::setReadFault([&reads](int) {
            ++reads;
            return 0;
        });
        Host clean;
        const OpenSisResult opened = openAt(c.path, clean);
        ASSERT_TRUE(opened.readable()) << clean.messages.join(QLatin1Char('\n')).toStdString();
        ASSERT_GT(reads, 1);
        for (int at = 0; at < reads; ++at) {
            SCOPED_TRACE(::testing::Message() << "EIO at read " << at << " of " << reads);
            sis::testing::setReadFault([at](int call) { return call == at ? EIO : 0; });
            Host host;
            const OpenSisResult r = openAt(c.path, host);
            sis::testing::setReadFault({});
            EXPECT_EQ(r.outcome, OpenOutcome::OpenFailed);
            EXPECT_TRUE(r.SisOpenFailed);
            EXPECT_FALSE(r.readable());
            EXPECT_TRUE(r.RebuiltScript.isEmpty());
            EXPECT_EQ(r.ExtractableFileCount, 0);
            ASSERT_EQ(host.messages.size(), 1) << host.messages.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(host.messages[0], QStringLiteral("Cannot read %1: %2").arg(c.path, eio));
        }
    }
}

// After a good open, the extraction's look whether the package is still the
// one read: a read that fails there is said as it is, not as a change.
TEST(OpenReadFailure, TheCheckBeforeAnExtractionSaysAReadThatFails)
{
    const FaultOff off;
    const QString path = cvtest::testDir() + QStringLiteral("/new.sis");
    ASSERT_TRUE(cvtest::writeFile(path, sisxPackage()));
    Host host;
    const OpenSisResult r = openAt(path, host);
    ASSERT_TRUE(r.readable());
    EXPECT_EQ(pathChanged(r.package.identity, r.package.source), QString());
    sis::testing::setReadFault([](int) { return EIO; });
    EXPECT_EQ(pathChanged(r.package.identity, r.package.source),
              QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EIO))));
}
