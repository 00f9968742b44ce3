/*
 * Holds the fixed tree of colour and font settings and does the conversions around it. The tree is
 * built once, and a node's kind, group and colour key say which setting it stands for; nodeText()
 * and nodeColourText() read the settings through these, and setNodeColour() writes a colour back.
 * Colours are kept as decimal text in the settings and handled as packed numbers elsewhere, with
 * red in the lowest byte. Node numbers start at 1 and are repeated in fontNode() and nodeEdit(),
 * so they have to change together.
 */
#include "preferences/FontColours.h"

#include "pkg/compiler/NodeColours.h"

#include <cmath>

namespace preferences {

namespace {

// Sets no parent, kind or group; nodeForeground() and nodeBold() recognise a heading by parent 0.
FontNode heading(int index, const char *key, const char *text)
{
    FontNode n;
    n.index = index;
    n.key = QString::fromLatin1(key);
    n.text = QString::fromLatin1(text);
    return n;
}

// Hangs below node 1. colourKey names the entry in the settings, key only the node; the default is
// the packed colour as decimal text.
FontNode colour(int index, const char *key, const char *text, const char *colourKey, const char *def)
{
    FontNode n;
    n.index = index;
    n.parent = 1;
    n.key = QString::fromLatin1(key);
    n.text = QString::fromLatin1(text);
    n.kind = NodeKind::Colour;
    n.colourKey = QString::fromLatin1(colourKey);
    n.defaultValue = QString::fromLatin1(def);
    return n;
}

// Leaves the text empty because nodeText() builds it from the current settings.
FontNode font(int index, int parent, const char *key, NodeKind kind, FontGroup group, const char *def = "")
{
    FontNode n;
    n.index = index;
    n.parent = parent;
    n.key = QString::fromLatin1(key);
    n.kind = kind;
    n.group = group;
    n.defaultValue = QString::fromLatin1(def);
    return n;
}

QList<FontNode> buildTree()
{
    using K = NodeKind;
    using G = FontGroup;
    // Entry i must have index i + 1, since fontNode() looks nodes up by position. Inserting a node
    // shifts the numbers after it, and with them the parent numbers 29, 35 and 42 and the ranges
    // in nodeEdit().
    QList<FontNode> t{
        heading(1, "Color", "Session Window Text Color"),
        colour(2, "comment", "Comment Text Color", "CommentColor", "6737151"),
        colour(3, "language", "Language Text Color", "LangColor", "3355545"),
        colour(4, "header", "Header Text Color", "HeaderColor", "16737996"),
        colour(5, "platform", "Platform Text Color", "PlatformColor", "13421721"),
        colour(6, "dependency", "Dependency Text Color", "DependencyColor", "13395711"),
        colour(7, "local vendor", "Localize Vendor Name Text Color", "LocalVendorColor", "3355392"),
        colour(8, "unique vendor", "Unique Vendor Name Text Color", "UniqueVendorColor", "13395609"),
        colour(9, "logo", "Logo Text Color", "LogoColor", "16737894"),
        colour(10, "copy file", "Copy File Text Color", "CopyFileColor", "3394713"),
        colour(11, "show text", "Show Text Text Color", "ShowTextColor", "16724736"),
        colour(12, "open file", "Open File Text Color", "OpenFileColor", "16724940"),
        colour(13, "comment hilight1", "Comment Hilight1 Text Color", "ExtraComment1HilightColor", "16764159"),
        colour(14, "comment hilight2", "Comment Hilight2 Text Color", "ExtraComment2HilightColor", "16772351"),
        colour(15, "execute file", "Execute File Text Color", "ExecuteFileColor", "7520482"),
        colour(16, "show language dependent text", "Show Language Dependent Text Text Color",
               "ShowLanguageDependentTextColor", "13382502"),
        colour(17, "copy language dependent file", "Copy Language Dependent File Text Color",
               "CopyLanguageDependentFileColor", "117964"),
        colour(18, "open language dependent file", "Open Language Dependent File Text Color",
               "OpenLanguageDependentFileColor ", "13421568"),
        colour(19, "execute language dependent file", "Execute Language Dependent File Text Color",
               "ExecuteLanguageDependentFileColor", "26316"),
        colour(20, "embedded sis file", "Embedded SIS File Text Color", "EmbeddedSISColor", "13395456"),
        colour(21, "language dependent sis file", "Language Dependent Embedded SIS File Text Color",
               "LanguageDependentEmbeddedSISColor", "13395660"),
        colour(22, "option", "Option Text Color", "OptionColor", "26367"),
        colour(23, "extra comment header", "Extra Comment Header Text Color", "ExtraComment1Color", "78796"),
        colour(24, "extra comment", "Extra Comment Text Color", "ExtraComment2Color", "3355647"),
        colour(25, "error hilight", "Error Hilight Text Color", "ErrorHilightColor", "255"),
        colour(26, "remove file", "Remove File Text Color", "RemoveFileColor", "10040319"),
        colour(27, "key file", "Key File Text Color", "KeyFileColor", "14271409"),
        colour(28, "capabilities", "Capabilities Text Color", "CapabilitiesColor", "6723993"),
        heading(29, "sessionfont", "Session Window Font"),
        font(30, 29, "font name", K::Family, G::Tree, "Tahoma"),
        font(31, 29, "font bold", K::Style, G::Tree),
        font(32, 29, "font strikethrough", K::Strikethrough, G::Tree),
        font(33, 29, "font undeline", K::Underline, G::Tree),
        font(34, 29, "font size", K::Size, G::Tree, "8"),
        heading(35, "scriptfont", "PKG Script Window Font"),
        font(36, 35, "Tfont name", K::Family, G::Script, "Tahoma"),
        font(37, 35, "Tfont bold", K::Style, G::Script),
        font(38, 35, "Tfont strikethrough", K::Strikethrough, G::Script),
        font(39, 35, "Tfont undeline", K::Underline, G::Script),
        font(40, 35, "Tfont size", K::Size, G::Script, "8"),
        font(41, 35, "Tfont color", K::ScriptColour, G::Script, "13395710"),
        heading(42, "systemfont", "System Font (For Textbox)"),
        font(43, 42, "sysfontname", K::Family, G::System, "Tahoma"),
    };
    // Position 40 is node 41, the one font() node whose text is shown as it stands.
    t[40].text = QStringLiteral("Script Text Color");
    return t;
}

// Any group but Tree gives the script font, so nodeText() must deal with the System and None
// groups before calling this.
const shell::FontSetting &groupFont(FontGroup g, const shell::MainSettings &v)
{
    return g == FontGroup::Tree ? v.treeFont : v.textFont;
}

} // namespace

const QList<FontNode> &fontTree()
{
    static const QList<FontNode> tree = buildTree();
    return tree;
}

const FontNode &fontNode(int index)
{
    // Numbers out of range are clamped: 0 gives node 1 and 99 gives node 43.
    return fontTree().at(qBound(1, index, 43) - 1);
}

QString nodeKey(const FontNode &node, int targetPlatform)
{
    // Only the node key changes with the platform; the colour stays under the same colourKey.
    if (node.index == 28 && targetPlatform != 0)
        return QStringLiteral("properties");
    return node.key;
}

QString familyText(const QString &name, const QString &fallback)
{
    return QStringLiteral("Family: ") + (name.isEmpty() ? fallback : name);
}

QString styleText(bool bold, bool italic)
{
    if (bold && italic)
        return QStringLiteral("Style: Bold Italic");
    if (bold)
        return QStringLiteral("Style: Bold");
    if (italic)
        return QStringLiteral("Style: Italic");
    return QStringLiteral("Style: Regular");
}

QString strikethroughText(bool on)
{
    return on ? QStringLiteral("Strike Through: Yes") : QStringLiteral("Strike Through: No");
}

QString underlineText(bool on)
{
    return on ? QStringLiteral("Under Line: Yes") : QStringLiteral("Under Line: No");
}

QString sizeText(int size, double fallback)
{
    // Size 0 means not set. The fallback may be fractional: size 0 with 8.25 gives "Size: 8.25",
    // while a set size is whole.
    return QStringLiteral("Size: ") + (size == 0 ? QString::number(fallback) : QString::number(size));
}

// The order of tests matters. The System group has its own setting and would get the script font
// further down; ScriptColour belongs to the Script group but has a fixed text, so it leaves before
// the font is read.
QString nodeText(const FontNode &node, const shell::MainSettings &values, const CurrentFonts &now)
{
    if (node.group == FontGroup::System)
        return familyText(values.SystemFontName, now.windowName);
    if (node.group == FontGroup::None || node.kind == NodeKind::ScriptColour)
        return node.text;
    const bool tree = node.group == FontGroup::Tree;
    const shell::FontSetting &f = groupFont(node.group, values);
    switch (node.kind) {
    case NodeKind::Family: return familyText(f.name, tree ? now.treeName : now.scriptName);
    case NodeKind::Style: return styleText(f.bold, f.italic);
    case NodeKind::Strikethrough: return strikethroughText(f.strikethrough);
    case NodeKind::Underline: return underlineText(f.underline);
    case NodeKind::Size: return sizeText(f.size, tree ? now.treeSize : now.scriptSize);
    default: return node.text;
    }
}

QString nodeColourText(const FontNode &node, const shell::MainSettings &values)
{
    if (node.kind == NodeKind::Colour)
        return values.colour(node.colourKey);
    if (node.kind == NodeKind::ScriptColour)
        return values.TextFontColor;
    // Headings and font nodes have no colour; colourValue() turns this empty text into no value.
    return QString();
}

std::optional<qint32> colourValue(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return cv::compiler::parseColour(text);
}

Rgb rgbOf(qint32 colour)
{
    // Unsigned, so a negative number is shifted without its sign. 26367 splits into red 255, green
    // 102 and blue 0; the top byte is dropped.
    const quint32 c = quint32(colour);
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}

qint32 colourOf(int red, int green, int blue)
{
    // Reverses rgbOf(). Each part is cut to eight bits, not limited to 255, so 300 becomes 44 and
    // callers should pass 0 to 255.
    return qint32((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// Headings get pure blue, and font nodes get red 204, green 102, blue 255. The colour nodes give
// no value: their colour is a setting, read by nodeColourText().
std::optional<qint32> nodeForeground(const FontNode &node)
{
    if (node.parent == 0)
        return 16711680;
    if (node.kind == NodeKind::Colour || node.kind == NodeKind::ScriptColour)
        return std::nullopt;
    return 16737996;
}

bool nodeBold(const FontNode &node)
{
    return node.parent == 0;
}

// Headings 1, 29, 35 and 42 and numbers outside the tree give None. Node 41 sits under the script
// font heading but edits a colour, so it is tested apart from 36 to 40.
NodeEdit nodeEdit(int index)
{
    if (index >= 2 && index <= 28)
        return NodeEdit::Colour;
    if (index == 41)
        return NodeEdit::ScriptColour;
    if (index >= 30 && index <= 34)
        return NodeEdit::TreeFont;
    if (index >= 36 && index <= 40)
        return NodeEdit::ScriptFont;
    if (index == 43)
        return NodeEdit::SystemFont;
    return NodeEdit::None;
}

void setNodeColour(shell::MainSettings &values, const FontNode &node, qint32 colour)
{
    const QString text = QString::number(colour);
    if (node.kind == NodeKind::ScriptColour) {
        values.TextFontColor = text;
        return;
    }
    if (node.kind != NodeKind::Colour)
        return;
    // Overwrites the entry with this key or appends one if there is none, so repeated changes add
    // no duplicates.
    for (auto &c : values.colours)
        if (c.first == node.colourKey) {
            c.second = text;
            return;
        }
    values.colours.append({node.colourKey, text});
}

// For example, 8.5 gives 8 and 9.5 gives 10.
int wholePointSize(double pointSize)
{
    return int(std::nearbyint(pointSize)); // the default rounding: halves to even
}

shell::FontSetting fontSettingOf(const ChosenFont &font)
{
    shell::FontSetting f;
    f.name = font.family;
    f.size = wholePointSize(font.pointSize);
    f.bold = font.bold;
    f.italic = font.italic;
    f.underline = font.underline;
    f.strikethrough = font.strikethrough;
    return f;
}

void restoreDefaults(shell::MainSettings &values)
{
    // The kind test leaves out ScriptColour, which is set on its own below. Colour entries that no
    // node names keep their value.
    for (const FontNode &n : fontTree())
        if (n.kind == NodeKind::Colour)
            setNodeColour(values, n, n.defaultValue.toInt());
    // The names, sizes and colour repeated here match the defaultValue texts of the font nodes in
    // buildTree(); change both together. Both fonts are replaced whole, so earlier bold or italic
    // choices do not survive.
    shell::FontSetting plain;
    plain.name = QStringLiteral("Tahoma");
    plain.size = 8;
    values.treeFont = plain;
    values.textFont = plain;
    values.TextFontColor = QStringLiteral("13395710");
    values.SystemFontName = QStringLiteral("Tahoma");
}

} // namespace preferences
