#include "packaging/makesis/PackageBuilder.h"

#include "packaging/makesis/BlockBalance.h"
#include "packaging/makesis/Builder.h"
#include "platform/TextCodec.h"
#include "sis/sisx/SisxParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace makesis {

// The errors in line order, the first kMaxKeptErrors of them.
void keepFirstErrors(BuildOutput &out)
{
    std::stable_sort(out.errors.begin(), out.errors.end(),
                     [](const BuildError &a, const BuildError &b) { return a.line < b.line; });
    if (out.errors.size() > kMaxKeptErrors)
        out.errors.resize(kMaxKeptErrors);
}

namespace {

// ---- the builder --------------------------------------------------------

// Why a line is not taken. A header, dependency or embedded package whose
// UID is wider than 32 bits is no statement the compiler takes either, but
// the one fault is the UID: that is said.
QString notUnderstood(QStringView line)
{
    const QStringView t = line.trimmed();
    const bool uidStatement = t.startsWith(u'#') || t.startsWith(u'(') || t.startsWith(u'[') || t.startsWith(u'@');
    const qsizetype open = t.indexOf(u'(', t.startsWith(u'#') ? std::max<qsizetype>(t.indexOf(u'}'), 0) : 0);
    const qsizetype close = open < 0 ? -1 : t.indexOf(u')', open);
    if (uidStatement && close > open) {
        const QString written = t.mid(open + 1, close - open - 1).trimmed().toString();
        if (const auto uid = number(written); uid && !fitsField(*uid, FieldWidth::Unsigned32))
            return QStringLiteral("the UID %1 does not fit its field (%2)")
                .arg(written, fieldRange(FieldWidth::Unsigned32));
    }
    return QStringLiteral("this line is no statement makesis understands");
}

enum class DiskRead { Read, Unreadable, Changed };

// A source from the disk: a regular file only (a pipe or a device would
// block or never end), read in one buffer of the size it was listed with.
// The file read must be the one listed, as listed, to the end of its read:
// one replaced, cut, grown or written meanwhile is Changed, never packed as
// whatever part of it the read met. Throws std::bad_alloc when the buffer
// cannot be had.
DiskRead readDiskFile(const QString &path, const fileid::Stamp &listed, QByteArray &bytes,
                      const std::function<void(const QString &)> &whileReading, QString &why)
{
    const auto failed = [&why](int err) {
        why = QString::fromLocal8Bit(std::strerror(err));
        return DiskRead::Unreadable;
    };
    // A look that fails is no change of the file: it is said as it is.
    const auto compare = [&](const fileid::Stamp &now) {
        if (now.lookError) {
            failed(now.lookError);
            why = QStringLiteral("cannot look at it: ") + why;
            return DiskRead::Unreadable;
        }
        return now == listed ? DiskRead::Read : DiskRead::Changed;
    };
    // O_NONBLOCK: a pipe put in the file's place must not hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(errno);
    // Closed on every way out, a buffer that cannot be had included.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (const DiskRead d = compare(fileid::stampOfOpen(fd)); d != DiskRead::Read)
        return d;
    if (whileReading)
        whileReading(path);
    bytes = QByteArray(qsizetype(listed.size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < listed.size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(listed.size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        if (n == 0)
            return DiskRead::Changed; // cut
        got += n;
    }
    char more = 0;
    ssize_t after = 0;
    do
        after = ::read(fd, &more, 1);
    while (after < 0 && errno == EINTR);
    if (after < 0)
        return failed(errno);
    if (after != 0)
        return DiskRead::Changed;
    if (const DiskRead d = compare(fileid::stampOfOpen(fd)); d != DiskRead::Read)
        return d;
    return compare(fileid::stampOf(path));
}

QString changedWhileReadMessage(const QString &source)
{
    return QStringLiteral("source changed while read: \"%1\"").arg(source);
}

// A source named twice, or by two spellings, must be the same version at
// each read: the package would hold two versions of one file.
} // namespace

bool Builder::listedAsBefore(const QString &path, const fileid::Stamp &listed)
{
    const auto byName = listedNames.try_emplace(path, listed);
    const auto byFile = listedFiles.try_emplace({listed.device, listed.inode}, listed);
    return byName.first->second == listed && byFile.first->second == listed;
}

bool Builder::sourceFits(int node, const QString &source, qint64 size)
{
    if (v9)
        return true;
    // The older format stores each file's length, offset and the installed
    // space in 32-bit fields.
    constexpr quint64 kField = std::numeric_limits<quint32>::max();
    if (quint64(size) > kField) {
        error(node, QStringLiteral("the source file \"%1\" is larger than an older-format package holds (4 GiB)")
                        .arg(source));
        return false;
    }
    legacySourceBytes += quint64(size);
    if (legacySourceBytes > kField) {
        error(node, QStringLiteral("the files of the package are larger together than an older-format package "
                                   "holds (4 GiB)"));
        return false;
    }
    return true;
}

std::optional<QByteArray> Builder::readSource(int node, const QString &source)
{
    if (source.isEmpty()) {
        error(node, QStringLiteral("a source file name is missing"));
        return std::nullopt;
    }
    const QString path = resolveSource(in.pkgFolder, source);
    out.sources << path;
    // The listing: which file the source is and its size, checked before
    // anything is read.
    std::optional<qint64> size;
    fileid::Stamp listed;
    if (!in.readFile) {
        listed = fileid::stampOf(path);
        if (listed.lookError) {
            error(node, QStringLiteral("cannot look at the source file \"%1\": %2")
                            .arg(source, QString::fromLocal8Bit(std::strerror(listed.lookError))));
            return std::nullopt;
        }
        if (listed.present) {
            if (!listedAsBefore(path, listed)) {
                error(node, changedWhileReadMessage(source));
                return std::nullopt;
            }
            size = listed.size;
        }
    }
    if (in.fileSize)
        size = in.fileSize(path);
    if (size && !sourceFits(node, source, *size))
        return std::nullopt;
    std::optional<QByteArray> bytes;
    QString unreadable;
    try {
        if (in.readFile) {
            bytes = in.readFile(path);
        } else if (listed.present) {
            QByteArray read;
            switch (readDiskFile(path, listed, read, in.whileReading, unreadable)) {
            case DiskRead::Read:
                bytes = std::move(read);
                break;
            case DiskRead::Changed:
                error(node, changedWhileReadMessage(source));
                return std::nullopt;
            case DiskRead::Unreadable:
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        error(node, QStringLiteral("the source file \"%1\" does not fit in memory").arg(source));
        return std::nullopt;
    }
    if (!bytes) {
        error(node, unreadable.isEmpty() ? QStringLiteral("cannot read the source file \"%1\"").arg(source)
                                         : QStringLiteral("cannot read the source file \"%1\": %2").arg(source, unreadable));
        return std::nullopt;
    }
    if (!size && !sourceFits(node, source, bytes->size()))
        return std::nullopt;
    return bytes;
}

bool Builder::checkName(int node, const QString &name)
{
    if (v9 || unicodeNames)
        return true;
    bool ok = true;
    cp1252::encode(name, &ok);
    if (!ok)
        error(node, QStringLiteral("a name holds characters the 8-bit code page cannot store; add IU to the header"));
    return ok;
}

// Every target a statement names goes through the phone's rule for its
// kind: a file lands only where its target names a drive and a file; a
// null record may name a folder or files by a wildcard name; a text shown
// during installation and the logo may have none.
bool Builder::checkTarget(int node, PhoneTargetKind kind, const QString &target)
{
    if (target.isEmpty() && kind != PhoneTargetKind::ShownFile) {
        error(node, QStringLiteral("the target file name is missing"));
        return false;
    }
    if (const QString fault = targetFault(kind, target); !fault.isEmpty()) {
        error(node, fault);
        return false;
    }
    return true;
}

std::optional<FileStatement> Builder::readFileStatement(const Node &n, bool languageDependent)
{
    FileStatement f = fileStatement(statementOf(n), languageDependent);
    if (!f.ok) {
        error(indexOf(n), QStringLiteral("the file statement cannot be read"));
        return std::nullopt;
    }
    if (!f.options.bad.isEmpty()) {
        addError({lineHolding(indexOf(n), f.options.bad), QStringLiteral("unknown file option")});
        return std::nullopt;
    }
    return f;
}

std::optional<Builder::EmbeddedStatement> Builder::readEmbeddedStatement(const Node &n)
{
    const QStringList sources = quotedTexts(n.kind == EntryKind::LangEmbeddedSis ? insideBraces(statementOf(n))
                                                                                : QStringView(statementOf(n)));
    const std::optional<qint64> expected = embeddedUid(statementOf(n));
    if (sources.isEmpty() || !expected) {
        error(indexOf(n), QStringLiteral("the embedded SIS statement needs a file and a UID"));
        return std::nullopt;
    }
    if (!fits(indexOf(n), *expected, FieldWidth::Unsigned32, QStringLiteral("the embedded SIS file's UID")))
        return std::nullopt;
    return EmbeddedStatement{sources, quint32(*expected)};
}

bool Builder::checkTarget(int node, const FileStatement &f)
{
    return checkTarget(node, targetKindOf(f.options.kind), f.target);
}

std::optional<CondNode> Builder::condition(const Node &n)
{
    ConditionParse p = parseCondition(conditionOfLine(statementOf(n)), v9 ? 1 : 0);
    if (!p.ok) {
        error(indexOf(n), p.message);
        return std::nullopt;
    }
    return std::move(p.root);
}

bool Builder::fits(int node, qint64 value, FieldWidth width, const QString &what)
{
    if (fitsField(value, width))
        return true;
    error(node, fieldMessage(value, width, what));
    return false;
}

bool Builder::dependencyFits(int node, const DependencyFields &f, FieldWidth version, FieldWidth buildWidth)
{
    if (!fits(node, f.uidValue, FieldWidth::Unsigned32, QStringLiteral("the dependency's UID")))
        return false;
    std::vector<qint64> versions{f.major, f.minor};
    std::vector<qint64> builds{f.build};
    if (f.to) {
        versions.insert(versions.end(), {(*f.to)[0], (*f.to)[1]});
        builds.push_back((*f.to)[2]);
    }
    for (qint64 v : versions)
        if (!fits(node, v, version, QStringLiteral("the dependency's version")))
            return false;
    for (qint64 b : builds)
        if (!fits(node, b, buildWidth, QStringLiteral("the dependency's build number")))
            return false;
    return true;
}

// Checked on the tree before anything walks it: how deep condition blocks
// stand inside one another (each walk recurses once per block), and the
// older format's count of records, one per condition line, option list
// and file statement.
bool Builder::checkShape()
{
    using K = EntryKind;
    qint64 records = 0;
    // A Symbian 9 package's file descriptions and packages, as far as the
    // script alone tells, counted before any source is read: a script past
    // the readers' bounds costs no packing.
    const sisx::ParseLimits limits;
    qint64 descriptions = 0, packages = 1;
    blocks.assign(nodes.size(), 0);
    for (int i = 1; i <= nodeCount(); ++i) {
        const Node &n = node(i);
        if (v9) {
            const FileNode f = fileNode(n.kind);
            const qint64 copies = f.languageDependent ? qint64(languages.size()) : 1;
            if (n.kind == K::Logo)
                ++descriptions;
            else if (f.file && !f.embedded)
                descriptions += copies;
            else if (f.embedded)
                packages += copies;
            const char *what = descriptions > limits.maxFileDescriptions ? "file descriptions"
                : packages > limits.maxControllers                       ? "packages"
                                                                         : nullptr;
            if (what) {
                error(int(i), QStringLiteral("the package holds more %1 than the SIS readers take (%2)")
                                  .arg(QLatin1String(what))
                                  .arg(descriptions > limits.maxFileDescriptions ? limits.maxFileDescriptions
                                                                                 : limits.maxControllers));
                return false;
            }
        }
        const K around = n.parent > 0 ? node(n.parent).kind : K::Other;
        int depth = n.parent > 0 ? blocks[std::size_t(n.parent - 1)] : 0;
        if (around == K::If || around == K::ElseIf || around == K::Else)
            ++depth;
        // The loop ends at the first block past the bound: no count held
        // goes far past it.
        blocks[std::size_t(i - 1)] = quint8(std::min(depth, 255));
        const FileNode f = fileNode(n.kind);
        const bool condition = n.kind == K::If || n.kind == K::ElseIf || n.kind == K::Else;
        // A Symbian 9 file keeps a language-dependent file in a block of its own.
        if ((condition || (v9 && f.languageDependent && !f.embedded)) && depth + 1 > maxBlockDepth()) {
            error(int(i), QStringLiteral("conditions are nested more than %1 deep").arg(maxBlockDepth()));
            return false;
        }
        if (!v9 && isLegacyRecord(n.kind)
            && !fits(int(i), ++records, FieldWidth::Unsigned16, QStringLiteral("the number of records")))
            return false;
    }
    return true;
}

// One rule for both formats: a block that does not balance would move the
// statements after it in or out of a condition.
void Builder::checkBlocks()
{
    for (const BlockFault &f : unbalancedBlocks(nodes))
        error(f.node, f.message);
}

void Builder::findChildren()
{
    // Counted, summed to where each node's children end, then placed from
    // the last node back: each start moves down to its first child.
    childStart.assign(nodes.size() + 2, 0);
    for (const Node &n : nodes)
        ++childStart[std::size_t(n.parent)];
    for (std::size_t i = 1; i < childStart.size(); ++i)
        childStart[i] += childStart[i - 1];
    childList.assign(nodes.size(), 0);
    for (int i = nodeCount(); i >= 1; --i)
        childList[std::size_t(--childStart[std::size_t(node(i).parent)])] = i;
}

void Builder::readHeader()
{
    for (const Node &n : nodes) {
        if (n.kind == EntryKind::Languages && languages.empty()) {
            for (const std::optional<qint64> &v : languageNumbers(statementOf(n))) {
                if (!v)
                    error(indexOf(n), QStringLiteral("unknown language code"));
                else if (fits(indexOf(n), *v, v9 ? FieldWidth::Unsigned32 : FieldWidth::Unsigned16,
                              QStringLiteral("the language")))
                    languages.push_back(quint32(*v));
            }
            if (!v9)
                fits(indexOf(n), qint64(languages.size()), FieldWidth::Unsigned16, QStringLiteral("the number of languages"));
        } else if (n.kind == EntryKind::Header && headerNode == 0) {
            headerNode = indexOf(n);
            const QString statement = statementOf(n);
            names = groupNames(insideBraces(statement));
            const QStringList fields = cv::parsers::headerFields(statement);
            if (const QString why = cv::parsers::headerVersionFault(statement); !why.isEmpty()) {
                error(indexOf(n), why);
                continue;
            }
            const auto uidValue = number(fields[0]);
            if (!fits(indexOf(n), *uidValue, FieldWidth::Unsigned32, QStringLiteral("the package UID")))
                continue;
            uid = quint32(*uidValue);
            major = number(fields[1]).value_or(0);
            minor = number(fields[2]).value_or(0);
            build = number(fields[3]).value_or(0);
            const FieldWidth version = v9 ? FieldWidth::Signed32 : FieldWidth::Unsigned16;
            fits(indexOf(n), major, version, QStringLiteral("the major version"));
            fits(indexOf(n), minor, version, QStringLiteral("the minor version"));
            fits(indexOf(n), build, v9 ? FieldWidth::Signed32 : FieldWidth::Unsigned32, QStringLiteral("the build number"));
            for (int k = 4; k < fields.size(); ++k) {
                const QString w = fields[k].trimmed().toUpper().remove(u' ');
                if (w.startsWith(QLatin1String("TYPE=")))
                    type = w.mid(5);
                else if (w == QLatin1String("IU") || w == QLatin1String("IUNICODE"))
                    unicodeNames = true;
                else if (w == QLatin1String("NC") || w == QLatin1String("NOCOMPRESS"))
                    noCompress = true;
                else if (w == QLatin1String("SH") || w == QLatin1String("SHUTDOWNAPPS"))
                    shutdown = true;
            }
        }
    }
    if (headerNode == 0 && !headerLineRefused)
        addError({0, QStringLiteral("the package header is missing")});
    if (languages.empty())
        languages.push_back(1);
    if (headerNode != 0 && names.size() != qsizetype(languages.size()))
        error(headerNode, QStringLiteral("the number of package names does not match the number of languages"));
}

void Builder::run()
{
    v9 = in.targetPlatform == 1;
    sourceLines = ScriptLines(in.text);
    cv::parsers::PositionSet unaccepted;
    std::map<int, QString> reasons;
    {
        // The compile's tree and indexes go before the build: a long
        // script's nodes are held once, here.
        cv::compiler::CompileInput ci;
        ci.script = in.text;
        ci.TargetPlatform = v9 ? 1 : 0;
        ci.forBuild = true;
        // The readers' bounds on file descriptions, packages and condition
        // nodes, counted as the compile makes each node: a script past them
        // is refused at that line without parsing the rest (the counts after
        // the compile below find the same line for a script within memory).
        const sisx::ParseLimits limits;
        qint64 descriptions = 0, packages = 1, conditionNodes = 0, records = 0;
        const char *past = nullptr;
        int pastBound = 0;
        bool recordsPast = false;
        if (v9) {
            ci.nodeMade = [&](EntryKind kind, const QString &statement) {
                const FileNode f = fileNode(kind);
                const qint64 copies
                    = f.languageDependent ? std::max<qint64>(quotedTexts(insideBraces(statement)).size(), 1) : 1;
                if (kind == EntryKind::Logo)
                    ++descriptions;
                else if (f.file && !f.embedded)
                    descriptions += copies;
                else if (f.embedded)
                    packages += copies;
                conditionNodes += storedConditionNodes(kind, statement, copies);
                const struct { qint64 count; int bound; const char *what; } counts[] = {
                    {descriptions, limits.maxFileDescriptions, "file descriptions"},
                    {packages, limits.maxControllers, "packages"},
                    {conditionNodes, limits.maxExpressionNodes, "condition nodes"},
                };
                for (const auto &c : counts)
                    if (c.count > c.bound) {
                        past = c.what;
                        pastBound = c.bound;
                        return false;
                    }
                return true;
            };
        } else {
            // The older format's count of records, as the compile makes
            // each node: a script of more records than 16 bits count is
            // refused at the first one past them (a condition line, an
            // option list or a file) without parsing the rest.
            ci.nodeMade = [&](EntryKind kind, const QString &) {
                if (!isLegacyRecord(kind))
                    return true;
                recordsPast = !fitsField(++records, FieldWidth::Unsigned16);
                return !recordsPast;
            };
        }
        // An option list of more options than a condition names is refused
        // at its line, in both formats, before a list of them is made.
        bool optionsPast = false;
        ci.nodeMade = [&, counted = std::move(ci.nodeMade)](EntryKind kind, const QString &statement) {
            optionsPast = kind == EntryKind::OptionList && holdsTooManyOptions(statement);
            return !optionsPast && counted(kind, statement);
        };
        // A pass without the refused lines counts from nothing again.
        ci.passStarts = [&] { descriptions = 0, packages = 1, conditionNodes = 0, records = 0; };
        cv::compiler::ScriptCompiler compiler;
        cv::compiler::CompileResult r = compiler.compile(ci);
        if (optionsPast && r.stoppedAtLine > 0) {
            addError({r.stoppedAtLine, QStringLiteral("the option list holds more options than a condition can name (%1)")
                                           .arg(maxOptions())});
            return;
        }
        if (past && r.stoppedAtLine > 0) {
            addError({r.stoppedAtLine, QStringLiteral("the package holds more %1 than the SIS readers take (%2)")
                                           .arg(QLatin1String(past))
                                           .arg(pastBound)});
            return;
        }
        if (recordsPast && r.stoppedAtLine > 0) {
            addError({r.stoppedAtLine, fieldMessage(records, FieldWidth::Unsigned16, QStringLiteral("the number of records"))});
            return;
        }
        nodes = std::move(r.buildNodes);
        nodeText = std::move(r.buildText);
        // The lines the compile left out, as an open names them.
        unaccepted = std::move(r.buildRefusedLines);
        reasons = std::move(r.refusedReasons);
    }
    findChildren();
    unaccepted.forEach([&](int l) {
        const QStringView line = sourceLines.line(l - 1);
        headerLineRefused |= line.trimmed().startsWith(u'#');
        const auto why = reasons.find(l);
        addError({l, why != reasons.end() ? why->second : notUnderstood(line)});
    });
    unaccepted = {};
    reasons = {};
    int optionLists = 0;
    for (const Node &n : nodes) {
        // The total counts what is packed: a language-dependent statement
        // packs each of its sources.
        const FileNode f = fileNode(n.kind);
        if (f.languageDependent)
            totalFiles += int(quotedTexts(insideBraces(statementOf(n))).size());
        else if (f.file && n.kind != EntryKind::RemovedFile)
            ++totalFiles;
        // Conditions name options by their number in the package: a second
        // list would renumber or shadow the first one's.
        if (n.kind == EntryKind::OptionList && ++optionLists == 2)
            error(indexOf(n), QStringLiteral("a package has only one option list"));
        if (n.kind == EntryKind::Signature)
            out.signatureLines.push_back(signatureRequest(statementOf(n), in.pkgFolder, lineOf(indexOf(n))));
        if (n.kind == EntryKind::Other) {
            headerLineRefused |= QStringView(statementOf(n)).trimmed().startsWith(u'#');
            error(indexOf(n), notUnderstood(statementOf(n)));
        }
    }
    checkBlocks();
    readHeader();
    if (!out.errors.empty() || !checkShape())
        return;
    if (v9)
        buildSisx();
    else
        buildLegacy();
    if (!out.errors.empty())
        out.sis.clear();
}
namespace {

// ---- items -------------------------------------------------------------------

QString conditionItem(const CondNode &n)
{
    using K = CondNode::Kind;
    auto hex = [](quint32 v) { return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')); };
    switch (n.kind) {
    case K::Or:
    case K::And:
    case K::Compare: {
        static const char *const ops[] = {"=", "<>", ">", "<", ">=", "<="};
        const QString op = n.kind == K::Or ? QStringLiteral("OR") : n.kind == K::And ? QStringLiteral("AND")
                                                                                     : QLatin1String(ops[n.op]);
        if (n.kind == K::Compare && n.children[0].kind == K::Attribute && n.children[0].value == 0x1000
            && n.children[1].kind == K::Number && n.op == 0)
            return QStringLiteral("LANG=%1").arg(n.children[1].value);
        return QLatin1Char('(') + op + QLatin1Char(' ') + conditionItem(n.children[0]) + QLatin1Char(' ')
               + conditionItem(n.children[1]) + QLatin1Char(')');
    }
    case K::Not:
        if (n.children[0].kind == K::Number && n.children[0].value == 0)
            return QStringLiteral("ELSE");
        return QStringLiteral("(NOT ") + conditionItem(n.children[0]) + QLatin1Char(')');
    case K::Attribute: return QStringLiteral("attr:") + hex(n.value);
    case K::Number: return QStringLiteral("num:") + hex(n.value);
    case K::Option: return QStringLiteral("option:%1").arg(n.value);
    case K::String: return QStringLiteral("str:\"") + n.text + QLatin1Char('"');
    case K::Exists: return QStringLiteral("exists:\"") + n.text.toLower() + QLatin1Char('"');
    case K::AppProp: return QStringLiteral("appprop:") + hex(n.value) + QLatin1Char(',') + hex(n.value2);
    case K::Package: return QStringLiteral("package:") + hex(n.value);
    }
    return {};
}

QString fileItem(const FileStatement &f)
{
    static const char *const kinds[] = {"FF", "FT", "FR", "FN", "FM"};
    QString s = QLatin1String(kinds[int(f.options.kind)]) + QStringLiteral(" \"") + f.target + QLatin1Char('"');
    if (f.options.kind == FileKind::Text)
        s += QStringLiteral(" text=%1").arg(f.options.textOption);
    if (f.options.kind == FileKind::Run)
        s += QStringLiteral(" when=%1").arg(std::max(f.options.runWhen, 1));
    if (f.options.kind == FileKind::Mime)
        s += QStringLiteral(" mime=\"") + f.options.mime + QLatin1Char('"');
    if (f.options.kind == FileKind::Run || f.options.kind == FileKind::Mime)
        s += QStringLiteral(" end=%1").arg(f.options.runWaitEnd ? 2 : f.options.runSendEnd ? 1 : 0);
    return s;
}
} // namespace


QStringList packageItems(const QString &text, int targetPlatform)
{
    cv::compiler::CompileInput ci;
    ci.script = text;
    ci.TargetPlatform = targetPlatform;
    cv::compiler::ScriptCompiler compiler;
    const cv::compiler::CompileResult r = compiler.compile(ci);
    QStringList items;
    std::vector<quint32> languages;
    std::vector<QString> context(std::size_t(r.tree.count()) + 1); // a node's chain of conditions
    std::vector<QString> lastIf(std::size_t(r.tree.count()) + 1);  // per parent: the open IF's condition
    for (int i = 1; i <= r.tree.count(); ++i) {
        const auto &n = r.tree.node(i);
        const QString &s = n.statement;
        const QString ctx = context[std::size_t(n.parent)];
        switch (n.kind) {
        case EntryKind::Languages: {
            QStringList numbers;
            for (const std::optional<qint64> &v : languageNumbers(s)) {
                languages.push_back(quint32(v.value_or(0)));
                numbers << QString::number(v.value_or(0));
            }
            items << QStringLiteral("LANGUAGES ") + numbers.join(u',');
            break;
        }
        case EntryKind::Header: {
            const QStringList fields = cv::parsers::headerFields(s);
            items << QStringLiteral("UID 0x%1").arg(quint32(number(fields.value(0)).value_or(0)), 8, 16, QLatin1Char('0'));
            break;
        }
        case EntryKind::OptionList: {
            int k = 0;
            for (const QStringList &names : optionGroups(s))
                items << QStringLiteral("OPTION %1 ").arg(++k) + names.join(u'|');
            break;
        }
        case EntryKind::Dependency:
        case EntryKind::ProductId: {
            // A Symbian 9 file keeps each dependency's version range; the
            // older format a requisite's UID only is compared.
            const DependencyFields d = dependencyFields(s);
            QString item = QStringLiteral("%1 0x%2").arg(n.kind == EntryKind::Dependency ? "DEPENDENCY" : "DEVICE")
                               .arg(d.uid, 8, 16, QLatin1Char('0'));
            if (targetPlatform == 1) {
                item += QStringLiteral(" %1.%2.%3").arg(d.major).arg(d.minor).arg(d.build);
                if (d.to)
                    item += QStringLiteral("~%1.%2.%3").arg((*d.to)[0]).arg((*d.to)[1]).arg((*d.to)[2]);
            } else if (n.kind == EntryKind::ProductId) {
                break;
            }
            items << item;
            break;
        }
        case EntryKind::If:
        case EntryKind::ElseIf:
        case EntryKind::Else: {
            QString cond;
            if (n.kind == EntryKind::Else) {
                cond = QStringLiteral("ELSE of ") + lastIf[std::size_t(n.parent)];
            } else {
                QString line = conditionOfLine(s);
                if (const qsizetype semi = line.indexOf(u';'); semi >= 0)
                    line.truncate(semi);
                const ConditionParse p = parseCondition(line, targetPlatform);
                cond = p.ok ? conditionItem(p.root) : QStringLiteral("unreadable: ") + line;
                if (cond == QLatin1String("ELSE"))
                    cond = QStringLiteral("ELSE of ") + lastIf[std::size_t(n.parent)];
                else if (n.kind == EntryKind::If)
                    lastIf[std::size_t(n.parent)] = cond;
            }
            context[std::size_t(i)] = ctx + QStringLiteral(" / ") + cond;
            items << QStringLiteral("CONDITION") + context[std::size_t(i)];
            break;
        }
        case EntryKind::EmbeddedSis:
            items << QStringLiteral("EMBEDDED%1 0x%2").arg(ctx).arg(
                quint32(number(s.mid(s.lastIndexOf(u'('))).value_or(0)), 8, 16, QLatin1Char('0'));
            break;
        case EntryKind::CopyFile: case EntryKind::ExecuteFile: case EntryKind::OpenFile: case EntryKind::ShowText:
        case EntryKind::RemovedFile:
            items << QStringLiteral("FILE") + ctx + QLatin1Char(' ') + fileItem(fileStatement(s, false));
            break;
        case EntryKind::CopyLangFile: case EntryKind::ExecuteLangFile: case EntryKind::OpenLangFile:
        case EntryKind::ShowLangText: {
            const FileStatement f = fileStatement(s, true);
            if (targetPlatform == 1) {
                // Stored as a block on the Language variable.
                for (quint32 l : languages)
                    items << QStringLiteral("FILE%1 / LANG=%2 ").arg(ctx).arg(l) + fileItem(f);
                items << QStringLiteral("CONDITION") + ctx + QStringLiteral(" / LANG=%1").arg(languages.empty() ? 0 : languages.front());
                for (std::size_t k = 1; k < languages.size(); ++k)
                    items << QStringLiteral("CONDITION") + ctx + QStringLiteral(" / LANG=%1").arg(languages[k]);
            } else {
                items << QStringLiteral("FILE%1 sources=%2 ").arg(ctx).arg(f.sources.size()) + fileItem(f);
            }
            break;
        }
        default:
            break;
        }
    }
    items.sort();
    return items;
}

QStringList namedInputs(const BuildInput &in)
{
    cv::compiler::CompileInput ci;
    ci.script = in.text;
    ci.TargetPlatform = in.targetPlatform == 1 ? 1 : 0;
    ci.forBuild = true;
    cv::compiler::ScriptCompiler compiler;
    const cv::compiler::CompileResult r = compiler.compile(ci);
    QStringList named;
    for (const cv::compiler::BuildNode &n : r.buildNodes) {
        const QString statement = r.buildText.mid(n.start, n.length);
        const FileNode kind = fileNode(n.kind);
        QStringList sources;
        if (n.kind == EntryKind::Signature) {
            sources = quotedTexts(statement).mid(0, 2);
        } else if (n.kind == EntryKind::Logo) {
            sources = quotedTexts(statement).mid(0, 1);
        } else if (kind.embedded) {
            sources = quotedTexts(kind.languageDependent ? insideBraces(statement) : QStringView(statement));
        } else if (kind.file) {
            const FileStatement f = fileStatement(statement, kind.languageDependent);
            if (f.options.kind != FileKind::Null)
                sources = f.sources;
        }
        for (const QString &source : sources)
            if (!source.isEmpty())
                named << resolveSource(in.pkgFolder, source);
    }
    named.removeDuplicates();
    return named;
}

QString resolveSource(const QString &pkgFolder, const QString &source)
{
    QString s = source;
    s.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(s) || pkgFolder.isEmpty())
        return s;
    return QDir::cleanPath(pkgFolder + QLatin1Char('/') + s);
}

BuildOutput buildPackage(const BuildInput &in)
{
    BuildOutput out;
    try {
        Builder(in, out).run();
        keepFirstErrors(out);
    } catch (const std::bad_alloc &) {
        // A script, its sources or the package past the memory there is:
        // said, never an abort.
        out = BuildOutput();
        out.errors.push_back({0, QStringLiteral("the package does not fit in memory")});
        out.errorCount = 1;
    }
    return out;
}

QString statementRefusal(cv::compiler::EntryKind kind, const QString &statement, int targetPlatform)
{
    if (kind == EntryKind::If || kind == EntryKind::ElseIf) {
        const ConditionParse p = parseCondition(conditionOfLine(statement), targetPlatform == 1 ? 1 : 0);
        return p.ok ? QString() : p.message;
    }
    const FileNode f = fileNode(kind);
    if (!f.file || f.embedded)
        return {};
    const FileStatement read = fileStatement(statement, f.languageDependent);
    if (!read.ok)
        return QStringLiteral("the file statement cannot be read");
    if (!read.options.bad.isEmpty())
        return QStringLiteral("unknown file option");
    return {};
}

} // namespace makesis
