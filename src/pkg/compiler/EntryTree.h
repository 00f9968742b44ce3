#pragma once
// The entry tree: one node per line of the session script, in order of
// addition. Node n (1-based) is line n of the normalized script, children
// included, so the tree is kept as a flat list with parent links and the
// widget side mirrors it by adding the nodes in this order.
//
// A node's kind and statement are stored as such; the display text is only
// derived from them. Everything that reads entries back (the package-file
// writer, the session commands, the entry editor) goes through
// EntryTree::entry(), never through the display text: a statement that
// happens to contain "exist" or a colon must not change how it is read.

#include <QHash>
#include <QString>
#include <QVector>
#include <optional>

namespace cv::compiler {

// The statement kinds of the entry tree (the 23 display tags), the four
// condition lines, and Other for a tag this program does not know (kept so a
// package file with a foreign entry can be read back and written again).
enum class EntryKind {
    Comment,
    Languages,
    Header,
    LocalizedVendor,
    UniqueVendor,
    Logo,
    ProductId,
    Dependency,
    EmbeddedSis,
    ExecuteLangFile,
    OpenLangFile,
    CopyLangFile,
    ShowLangText,
    LangEmbeddedSis,
    ShowText,
    ExecuteFile,
    CopyFile,
    RemovedFile,
    OpenFile,
    Signature,
    OptionList,
    Capabilities,
    Properties,
    // condition lines: no display tag
    If,
    ElseIf,
    Else,
    EndIf,
    Other,
};

bool isConditionKind(EntryKind kind);
bool isStatementKind(EntryKind kind); // one of the 23 tagged kinds

// The display tag with its colon ("Copy File:"); "" for condition lines and
// Other (whose tag is the node's own id text).
QString EntryKindLabel(EntryKind kind);

// The entry ID of the package file: the tag without its colon ("Copy File"),
// "IF", "ELSEIF", "ELSE", "ENDIF" for condition lines; "" for Other.
QString entryKindId(EntryKind kind);

// Kind from a package-file ID (exact comparison, letter case counts, no
// colon: "Copy File", "IF"). Unknown IDs give Other.
EntryKind entryKindFromId(const QString &id);

// All 23 tagged kinds in the order of the tag table.
const QVector<EntryKind> &statementKinds();

// Colours are Windows colour values (0x00BBGGRR) as 32-bit integers.
using NodeColour = std::optional<qint32>;

// Fixed fore colour of condition nodes (0x999966).
constexpr qint32 ConditionNodeColour = 10066278;

// Image keys used by the compiler.
inline const QString ImageFile = QStringLiteral("file");
inline const QString ImagePlus = QStringLiteral("plus");
inline const QString ImageButton = QStringLiteral("button");
inline const QString ImageButton2 = QStringLiteral("button2");

struct EntryNode {
    EntryKind kind = EntryKind::Other;
    QString otherId;   // the ID text of an Other node (no colon); else ""
    QString statement; // the line this node gives the script, no line breaks
    QString key;       // "" when the node has none
    int parent = 0;    // 1-based index of the parent node, 0 = root
    QString image = ImageFile;
    NodeColour foreColour;
    NodeColour backColour;

    // Display text: tag, one blank and the statement for a tagged node
    // ("Copy File: \"a\"-\"b\""); the bare line for a condition node; the
    // id, ":", one blank and the statement for an Other node.
    QString text() const;

    // A node of the kind a package-file ID names (see entryKindFromId); an
    // unknown ID makes an Other node keeping the ID text. Image "file".
    static EntryNode fromId(const QString &id, const QString &statement);
};

// What a reader of the tree gets for one node: its kind, its package-file ID
// and its statement.
struct EntryRecord {
    EntryKind kind = EntryKind::Other;
    QString id;        // entryKindId(kind), or the Other node's id text
    QString statement; // the node's line
};

class EntryTree {
public:
    int count() const { return int(m_nodes.size()); }
    bool isEmpty() const { return m_nodes.isEmpty(); }
    void clear();

    // Adds a node as the last node (and the last child of parentKey's node;
    // root when parentKey is empty). The node's own key, when not empty,
    // must be unused. Returns the new node's 1-based index, or 0 when the
    // parent key names no node or the key is taken (nothing is added).
    int add(EntryNode node, const QString &parentKey = QString());
    // Room for n nodes, so that a long script's tree is not copied as it
    // grows.
    void reserve(int n) { m_nodes.reserve(n); }

    // 1-based access in order of addition.
    const EntryNode &node(int index) const { return m_nodes.at(index - 1); }
    EntryRecord entry(int index) const;
    QString text(int index) const { return node(index).text(); }
    int depth(int index) const; // 0 for root nodes
    void setForeColour(int index, NodeColour c) { m_nodes[index - 1].foreColour = c; }
    void setBackColour(int index, NodeColour c) { m_nodes[index - 1].backColour = c; }
    void setImage(int index, const QString &image) { m_nodes[index - 1].image = image; }

    // 1-based index of the node with this key, 0 when none.
    int indexOfKey(const QString &key) const { return m_byKey.value(key, 0); }

    // The script the nodes give: every statement followed by CR LF.
    QString script() const;

    const QVector<EntryNode> &nodes() const { return m_nodes; }

    bool operator==(const EntryTree &o) const;

private:
    QVector<EntryNode> m_nodes;
    QHash<QString, int> m_byKey;
};

bool operator==(const EntryNode &a, const EntryNode &b);

} // namespace cv::compiler
