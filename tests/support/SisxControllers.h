#pragma once
// The main controller of a Symbian 9 SIS file as our reader's parser reads
// it (header-only; the test links cv_sisx and zlib), and its file
// descriptions with the chain of conditions each stands in: what tests
// compare field by field between a package and the one built again from it.

#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/SisxNames.h"
#include "sis/sisx/SisxParser.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <optional>
#include <vector>

#include <zlib.h>

namespace sisxtest {

// The independent checker's listing of a package (sisx_files.py --json
// beside the fixtures): nullopt when the checker or python is not at hand;
// a failed run gives an object whose "error" holds what it said.
inline std::optional<QJsonObject> checkerListing(const QString &path)
{
    const QString tool = cvtest::fixturesDir() + "/../tools/sisx_files.py";
    const QString python = QStandardPaths::findExecutable("python3");
    if (!QFileInfo::exists(tool) || python.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(python, {tool, "--json", path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QJsonObject{{"error", QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The compressed field a SIS file keeps its controller in (its algorithm
// word, size and bytes); nullopt when it is not found.
inline std::optional<sisx::FieldHeader> controllerField(const QByteArray &file)
{
    using sisx::FieldHeader;
    FieldHeader contents, h;
    if (!sisx::readFieldHeader(file, 16, file.size(), contents) || contents.type != sisx::TContents)
        return std::nullopt;
    qint64 p = contents.value;
    while (p < contents.valueEnd && sisx::readFieldHeader(file, p, contents.valueEnd, h)
           && h.type != sisx::TCompressed)
        p = sisx::align4(h.valueEnd);
    if (p >= contents.valueEnd || h.type != sisx::TCompressed || h.length < 12)
        return std::nullopt;
    return h;
}

// The controller field a SIS file keeps in its compressed field, inflated;
// nullopt when it cannot be read.
inline std::optional<QByteArray> storedController(const QByteArray &file)
{
    const std::optional<sisx::FieldHeader> field = controllerField(file);
    if (!field)
        return std::nullopt;
    const sisx::FieldHeader &h = *field;
    const quint32 algorithm = sisx::word32(file, h.value);
    const quint64 size = sisx::word64(file, h.value + 4);
    const QByteArray stored = file.mid(h.value + 12, qsizetype(h.length - 12));
    if (algorithm == 0)
        return stored;
    QByteArray raw(qsizetype(size), Qt::Uninitialized);
    uLongf n = uLongf(size);
    if (uncompress(reinterpret_cast<Bytef *>(raw.data()), &n, reinterpret_cast<const Bytef *>(stored.data()),
                   uLong(stored.size()))
            != Z_OK
        || n != size)
        return std::nullopt;
    return raw;
}

// The controller of a SIS file (or of a bare controller); nullopt when it
// cannot be read.
inline std::optional<sisx::Controller> controllerOf(const QByteArray &file)
{
    using sisx::FieldHeader;
    QByteArray raw = file;
    if (sisx::word32(file, 0) != sisx::TController) {
        const std::optional<QByteArray> stored = storedController(file);
        if (!stored)
            return std::nullopt;
        raw = *stored;
    }
    FieldHeader c;
    sisx::Controller out;
    sisx::ParseError error;
    if (!sisx::readFieldHeader(raw, 0, raw.size(), c) || c.type != sisx::TController
        || !sisx::parseController(raw, c.value, c.valueEnd, out, error))
        return std::nullopt;
    return out;
}

// A file description and the conditions of the blocks around it, outermost
// first ("else" for a last branch of NOT 0), in the controller path of its
// package ("0", "0.1", ...) and the data unit its package's files are in
// (1 for the main package, the parent's plus the stored data index for an
// embedded one).
struct PlacedFile
{
    QString package;
    int unit = 1;
    QStringList conditions;
    sisx::FileDescription file;
};

namespace detail {

inline void placeFiles(const sisx::InstallBlock &b, const QString &package, int unit, QStringList conditions,
                       std::vector<PlacedFile> &out);

inline void placeFiles(const sisx::Controller &c, const QString &package, int unit, std::vector<PlacedFile> &out)
{
    placeFiles(c.install, package, unit, {}, out);
}

inline QString conditionOf(const sisx::Expression &e, bool last)
{
    if (last && e.op == sisx::OpNot && e.children.size() == 1 && e.children[0].op == sisx::OpNumber
        && e.children[0].value == 0)
        return QStringLiteral("else");
    return sisx::conditionText(e).text.trimmed();
}

inline void placeFiles(const sisx::InstallBlock &b, const QString &package, int unit, QStringList conditions,
                       std::vector<PlacedFile> &out)
{
    for (const sisx::FileDescription &f : b.files)
        out.push_back({package, unit, conditions, f});
    int k = 0;
    for (const sisx::Controller &c : b.controllers)
        placeFiles(c, package + QLatin1Char('.') + QString::number(++k), unit + int(c.dataIndex), out);
    for (const sisx::IfBlock &i : b.ifs) {
        placeFiles(i.body, package, unit, conditions + QStringList{conditionOf(i.condition, false)}, out);
        for (std::size_t e = 0; e < i.elseIfs.size(); ++e)
            placeFiles(i.elseIfs[e].body, package, unit,
                       conditions + QStringList{conditionOf(i.elseIfs[e].condition, e + 1 == i.elseIfs.size())}, out);
    }
}

} // namespace detail

inline std::vector<PlacedFile> placedFiles(const sisx::Controller &main)
{
    std::vector<PlacedFile> out;
    detail::placeFiles(main, QStringLiteral("0"), 1, out);
    return out;
}

// Each package embedded in c, at any depth, in walk order (a block's own
// packages, each followed by those it embeds, then those of its condition
// blocks, branch by branch): "0x<uid> <major>.<minor>.<build>".
inline QStringList embeddedPackages(const sisx::InstallBlock &b)
{
    QStringList out;
    for (const sisx::Controller &c : b.controllers) {
        const sisx::Version &v = c.info.version;
        out << QStringLiteral("0x%1 %2.%3.%4").arg(c.info.uid, 8, 16, QLatin1Char('0')).arg(v.major).arg(v.minor).arg(v.build);
        out << embeddedPackages(c.install);
    }
    for (const sisx::IfBlock &i : b.ifs) {
        out << embeddedPackages(i.body);
        for (const sisx::ElseIfBranch &e : i.elseIfs)
            out << embeddedPackages(e.body);
    }
    return out;
}

inline QStringList embeddedPackages(const sisx::Controller &c)
{
    return embeddedPackages(c.install);
}

} // namespace sisxtest
