/*
 * Turns entry kinds into package-file IDs and display tags and back, and keeps the entry tree as a
 * flat list of nodes with parent links. One table of kind and ID pairs serves both directions, so
 * what one lookup writes the other reads back. Nodes are only ever appended, which keeps indexes
 * and the key map in step until the tree is cleared, and the script is the statements joined in
 * that same order.
 */
#include "pkg/compiler/EntryTree.h"

namespace cv::compiler {

namespace {

// Other has no row: that absence makes entryKindId() give an empty string for it. An ID must stay
// unique, since lookups stop at the first match.
struct KindRow {
    EntryKind kind;
    const char *id;
};

// Tag table order (also the order of statementKinds()).
const KindRow kKindRows[] = {
    {EntryKind::Comment, "Comment"},
    {EntryKind::Languages, "Languages"},
    {EntryKind::Header, "Header"},
    {EntryKind::LocalizedVendor, "Localized Vendor Name"},
    {EntryKind::UniqueVendor, "Unique Vendor Name"},
    {EntryKind::Logo, "Logo"},
    {EntryKind::ProductId, "Product / Platform ID"},
    {EntryKind::Dependency, "Dependency"},
    {EntryKind::EmbeddedSis, "Embedded SIS File"},
    {EntryKind::ExecuteLangFile, "Execute Language Dependent File"},
    {EntryKind::OpenLangFile, "Open Language Dependent File"},
    {EntryKind::CopyLangFile, "Copy Language Dependent File"},
    {EntryKind::ShowLangText, "Show Language Dependent Text File"},
    {EntryKind::LangEmbeddedSis, "Language Dependent Embedded SIS File"},
    {EntryKind::ShowText, "Show Text File"},
    {EntryKind::ExecuteFile, "Execute File"},
    {EntryKind::CopyFile, "Copy File"},
    {EntryKind::RemovedFile, "Removed File"},
    {EntryKind::OpenFile, "Open File"},
    {EntryKind::Signature, "Digital Signature"},
    {EntryKind::OptionList, "Option List"},
    {EntryKind::Capabilities, "Capabilities"},
    {EntryKind::Properties, "Properties"},
    {EntryKind::If, "IF"},
    {EntryKind::ElseIf, "ELSEIF"},
    {EntryKind::Else, "ELSE"},
    {EntryKind::EndIf, "ENDIF"},
};

} // namespace

bool isConditionKind(EntryKind kind)
{
    return kind == EntryKind::If || kind == EntryKind::ElseIf || kind == EntryKind::Else
        || kind == EntryKind::EndIf;
}

bool isStatementKind(EntryKind kind)
{
    // Kinds are tagged unless listed here or in isConditionKind(), so a new untagged kind has to
    // be excluded explicitly.
    return !isConditionKind(kind) && kind != EntryKind::Other;
}

QString entryKindId(EntryKind kind)
{
    for (const KindRow &r : kKindRows)
        if (r.kind == kind)
            return QString::fromLatin1(r.id);
    return QString();
}

QString EntryKindLabel(EntryKind kind)
{
    if (!isStatementKind(kind))
        return QString();
    return entryKindId(kind) + QLatin1Char(':');
}

EntryKind entryKindFromId(const QString &id)
{
    for (const KindRow &r : kKindRows)
        if (id == QLatin1String(r.id))
            return r.kind;
    return EntryKind::Other;
}

const QVector<EntryKind> &statementKinds()
{
    // Built once, on the first call; later calls return a reference to the same list.
    static const QVector<EntryKind> kinds = [] {
        QVector<EntryKind> v;
        for (const KindRow &r : kKindRows)
            if (isStatementKind(r.kind))
                v.append(r.kind);
        return v;
    }();
    return kinds;
}

QString EntryNode::text() const
{
    if (isConditionKind(kind))
        return statement;
    // An Other node with ID "Foo" and statement "x" shows as "Foo: x".
    if (kind == EntryKind::Other)
        return otherId + QStringLiteral(": ") + statement;
    return EntryKindLabel(kind) + QLatin1Char(' ') + statement;
}

EntryNode EntryNode::fromId(const QString &id, const QString &statement)
{
    EntryNode n;
    n.kind = entryKindFromId(id);
    // Only an unknown ID is stored; for a known kind the ID is derived again from the table.
    if (n.kind == EntryKind::Other)
        n.otherId = id;
    n.statement = statement;
    return n;
}

bool operator==(const EntryNode &a, const EntryNode &b)
{
    return a.kind == b.kind && a.otherId == b.otherId && a.statement == b.statement
        && a.key == b.key && a.parent == b.parent && a.image == b.image
        && a.foreColour == b.foreColour && a.backColour == b.backColour;
}

void EntryTree::clear()
{
    m_nodes.clear();
    m_byKey.clear();
}

// Both checks come before the append, so a refused node leaves list and map untouched. A parent
// must already be in the tree, hence its index is always lower than its child's.
int EntryTree::add(EntryNode node, const QString &parentKey)
{
    int parent = 0;
    if (!parentKey.isEmpty()) {
        parent = indexOfKey(parentKey);
        if (parent == 0)
            return 0;
    }
    if (!node.key.isEmpty() && m_byKey.contains(node.key))
        return 0;
    node.parent = parent;
    m_nodes.append(std::move(node));
    const int index = int(m_nodes.size());
    // The key is read from the stored node because the argument has been moved from. Nodes without
    // a key stay out of the map.
    if (!m_nodes.last().key.isEmpty())
        m_byKey.insert(m_nodes.last().key, index);
    return index;
}

EntryRecord EntryTree::entry(int index) const
{
    const EntryNode &n = node(index);
    EntryRecord r;
    r.kind = n.kind;
    r.id = n.kind == EntryKind::Other ? n.otherId : entryKindId(n.kind);
    r.statement = n.statement;
    return r;
}

int EntryTree::depth(int index) const
{
    int d = 0;
    // Ends at the root because add() links each node to an earlier one: parents 3, 1, 0 give depth
    // 2.
    for (int p = node(index).parent; p != 0; p = node(p).parent)
        ++d;
    return d;
}

QString EntryTree::script() const
{
    QString out;
    qsizetype len = 0;
    // The 2 is the CR LF added after each statement, the last one included.
    for (const EntryNode &n : m_nodes)
        len += n.statement.size() + 2;
    out.reserve(len);
    for (const EntryNode &n : m_nodes) {
        out += n.statement;
        out += QLatin1String("\r\n");
    }
    return out;
}

bool EntryTree::operator==(const EntryTree &o) const
{
    // The key map follows from the nodes' keys and order, so comparing the nodes is enough.
    return m_nodes == o.m_nodes;
}

} // namespace cv::compiler
