#pragma once
// The build of one package, shared by the files that make it: the checks
// and the walk over the compiled script (PackageBuilder.cpp), the Symbian 9
// package (SisxBuild.cpp) and the older-format one (LegacyBuild.cpp). Not
// for use outside makesis's library: buildPackage() is its entry.

#include "packaging/makesis/BuildLimits.h"
#include "packaging/makesis/MakesisCondition.h"
#include "packaging/makesis/PackageBuilder.h"
#include "packaging/makesis/StatementText.h"
#include "packaging/makesis/TargetRule.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "platform/files/FileStamp.h"
#include "sis/common/Deflate.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace makesis {

namespace lw = sis::legacy::writer;

// The errors in line order, the first kMaxKeptErrors of them.
void keepFirstErrors(BuildOutput &out);

// The nodes of a stored Symbian 9 condition, as the reader counts them.
qint64 expressionNodes(const sisx::Expression &e);
// The condition nodes a Symbian 9 node of the script is stored with.
qint64 storedConditionNodes(EntryKind kind, const QString &statement, qint64 copies);

// What the reader counts over a whole file.
struct ReaderCounts
{
    qint64 controllers = 0, files = 0, expressionNodes = 0;
};

// A node as the compile made it: kind, statement (in the build's nodeText)
// and parent.
using Node = cv::compiler::BuildNode;

class Builder
{
public:
    Builder(const BuildInput &in, BuildOutput &out) : in(in), out(out) {}
    void run();

private:
    void error(int node, const QString &message) { addError({lineOf(node), message}); }
    // A script of a million faulty lines keeps the first errors only (by
    // line: the list is cut back whenever it doubles), and counts the rest.
    void addError(BuildError e)
    {
        ++out.errorCount;
        out.errors.push_back(std::move(e));
        if (out.errors.size() >= 2 * kMaxKeptErrors)
            keepFirstErrors(out);
    }
    // The first line from the node's own on that holds the word: a statement
    // can run over several lines, and an error in one word is best shown
    // where that word is.
    int lineHolding(int node, const QString &word) const
    {
        const int from = lineOf(node);
        qsizetype next = from > 0 && from <= sourceLines.count() ? sourceLines.startOf(from - 1) : 0;
        for (int l = std::max(from, 1); from > 0 && l <= sourceLines.count() && l < from + 50; ++l)
            if (sourceLines.next(next).contains(word, Qt::CaseInsensitive))
                return l;
        return from;
    }
    int lineOf(int node) const { return node >= 1 && node <= nodeCount() ? nodes[std::size_t(node - 1)].line : 0; }

    bool fits(int node, qint64 value, FieldWidth width, const QString &what);
    bool dependencyFits(int node, const DependencyFields &f, FieldWidth version, FieldWidth build);
    bool checkShape();
    // The children of each node, found once the compile is done.
    void findChildren();
    void checkBlocks();
    void readHeader();
    std::optional<QByteArray> readSource(int node, const QString &source);
    bool listedAsBefore(const QString &path, const fileid::Stamp &listed);
    bool sourceFits(int node, const QString &source, qint64 size);
    bool checkName(int node, const QString &name);
    bool checkTarget(int node, PhoneTargetKind kind, const QString &target);
    bool checkTarget(int node, const FileStatement &f);
    // A file statement as the build reads it; nullopt, with the error
    // said, when it cannot be read or holds an option no makesis knows.
    std::optional<FileStatement> readFileStatement(const Node &n, bool languageDependent);
    // An embedded package's statement: its files (one per language, or
    // one) and the UID it names; nullopt, with the error said, without
    // either or with a UID wider than its field.
    struct EmbeddedStatement
    {
        QStringList sources;
        quint32 uid = 0;
    };
    std::optional<EmbeddedStatement> readEmbeddedStatement(const Node &n);

    // Symbian 9
    void buildSisx();
    void sisxBlock(std::span<const int> items, QByteArray &into);
    void sisxCondition(const sisx::Expression &e, QByteArray &into);
    void sisxFile(const Node &n, sisx::InstallBlock &block);
    void sisxEmbedded(const Node &n, sisx::InstallBlock &block);
    // The stored forms and hashes of the block's files (and of the files of
    // the blocks inside it) that are still being packed, waited for.
    void takePacked(sisx::InstallBlock &block);
    void takePacked(sisx::FileDescription &d);
    bool checkReaderCounts(const sisx::Controller &c);
    // older format
    void buildLegacy();
    // The records of the items in script order: a condition line by its
    // node (a number above 0), any other record by -(its place in
    // `records`).
    void legacyRecords(std::span<const int> items, std::vector<int> &order, std::vector<lw::Record> &records);
    lw::Record legacyRecord(int entry, const std::vector<lw::Record> &records) const;
    void legacyFile(const Node &n, std::vector<lw::Record> &records);

    std::optional<CondNode> condition(const Node &n);
    void packed() { ++out.fileCount; if (in.progress) in.progress(out.fileCount, totalFiles); }
    // What only the walk over the tree reads (a few bytes a node), let go
    // before the package is written; the nodes and their statements stay.
    void releaseWalk()
    {
        childStart = {};
        childList = {};
        blocks = {};
    }

    const BuildInput &in;
    BuildOutput &out;
    bool v9 = false;
    // The compile's nodes, node i at i - 1, and what the build finds out
    // for each: how many condition blocks stand around it (up to one past
    // the bound) and its children, node i's (0: the root's) at childList
    // from childStart[i] up to childStart[i + 1]. A few bytes a node: a
    // script of condition lines is mostly nodes.
    std::vector<Node> nodes;
    QString nodeText; // their statements
    QString statementOf(const Node &n) const { return nodeText.mid(n.start, n.length); }
    std::vector<quint8> blocks;
    std::vector<int> childStart, childList;
    int nodeCount() const { return int(nodes.size()); }
    const Node &node(int i) const { return nodes[std::size_t(i - 1)]; }
    int indexOf(const Node &n) const { return int(&n - nodes.data()) + 1; }
    std::span<const int> children(int i) const
    {
        return std::span<const int>(childList).subspan(std::size_t(childStart[std::size_t(i)]),
                                                       std::size_t(childStart[std::size_t(i) + 1] - childStart[std::size_t(i)]));
    }
    ScriptLines sourceLines; // of in.text
    int totalFiles = 0;
    quint64 legacySourceBytes = 0; // every source read so far, for the older format's 32-bit sizes
    // Each source as first listed, by its name and by the file it is: a
    // source read again is read as that version or not at all.
    std::map<QString, fileid::Stamp> listedNames;
    std::map<std::pair<quint64, quint64>, fileid::Stamp> listedFiles;

    // Header values.
    std::vector<quint32> languages;
    QStringList names;
    quint32 uid = 0;
    qint64 major = 0, minor = 0, build = 0;
    QStringList headerOptions;
    QString type = QStringLiteral("SA");
    bool unicodeNames = false, noCompress = false, shutdown = false;
    int headerNode = 0;
    // A header line was refused with a message of its own: the header is
    // not missing as well.
    bool headerLineRefused = false;

    sisx::writer::Package sisxPackage;
    // Packs the Symbian 9 files on the machine's cores while the walk goes
    // on; the ticket of each file of unit 1 still being packed, by its
    // index (kNoTicket once taken).
    std::unique_ptr<sis::FilePacker> packer;
    static constexpr std::size_t kNoTicket = std::size_t(-1);
    std::vector<std::size_t> tickets;
    // What the reader counts over the blocks written so far.
    ReaderCounts written;
    lw::Package legacyPackage;
};

} // namespace makesis
