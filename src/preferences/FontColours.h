#pragma once
// The Font Setting face's tree as data: 43 nodes (four headings, the 27
// syntax colours, the session-tree font, the script font with its colour,
// the system font), the texts its font nodes show, and the changes a
// choice or Restore makes to the main window's font and colour values.
// Nothing here is stored: the shell saves the values at exit.
//
//   for (const FontNode &n : fontTree()) addNode(n.parent, nodeKey(n, platform), nodeText(n, values, now));

#include "shell/MainSettings.h"

#include <QList>
#include <QString>

#include <optional>

namespace preferences {

enum class NodeKind {
    Heading,
    Colour,       // a syntax colour, shown as the background
    ScriptColour, // TextFontColor (node 41)
    Family,
    Style,
    Strikethrough,
    Underline,
    Size,
};

enum class FontGroup { None, Tree, Script, System };

struct FontNode {
    int index = 0;       // 1 to 43
    int parent = 0;      // 0 for a heading
    QString key;         // node 28: see nodeKey()
    QString text;        // fixed text; "" for font nodes (nodeText)
    NodeKind kind = NodeKind::Heading;
    FontGroup group = FontGroup::None;
    QString colourKey;   // the colour's store key in MainSettings::colours
    QString defaultValue; // the built-in default (colours)
};

// The 43 nodes in index order.
const QList<FontNode> &fontTree();
const FontNode &fontNode(int index);
// The node's key; node 28 is "properties" when the platform is not 0.
QString nodeKey(const FontNode &node, int targetPlatform);

// What the fonts in use say, for values that are empty or 0.
struct CurrentFonts {
    QString treeName;
    double treeSize = 8.25;
    QString scriptName;
    double scriptSize = 8.25;
    QString windowName;
};

QString familyText(const QString &name, const QString &fallback);
QString styleText(bool bold, bool italic);
QString strikethroughText(bool on);
QString underlineText(bool on);
// Size 0 shows the control's real size ("8.25").
QString sizeText(int size, double fallback);

// The node's text for the values (headings and colour nodes: their fixed text).
QString nodeText(const FontNode &node, const shell::MainSettings &values, const CurrentFonts &now);

// A colour node's colour text; "" for other nodes.
QString nodeColourText(const FontNode &node, const shell::MainSettings &values);
// The value a colour text paints with; nothing for a text that is no number.
std::optional<qint32> colourValue(const QString &text);
// A Windows colour value's parts (red in the low byte).
struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb &) const = default;
};
Rgb rgbOf(qint32 colour);
qint32 colourOf(int red, int green, int blue);

// The node's text colour: headings 16711680 (bold), font nodes 16737996;
// nothing for colour nodes and node 41 (the tree's own colour).
std::optional<qint32> nodeForeground(const FontNode &node);
bool nodeBold(const FontNode &node);

// What a double click on the node edits.
enum class NodeEdit { None, Colour, ScriptColour, TreeFont, ScriptFont, SystemFont };
NodeEdit nodeEdit(int index);

// Stores a chosen colour as plain decimal digits.
void setNodeColour(shell::MainSettings &values, const FontNode &node, qint32 colour);

// A font as the font dialog gives it back.
struct ChosenFont {
    QString family;
    double pointSize = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
};
// The stored whole size: halves to the even number (8.5 -> 8, 9.5 -> 10).
int wholePointSize(double pointSize);
shell::FontSetting fontSettingOf(const ChosenFont &font);

// Restore: the built-in colours and fonts ("Tahoma", 8, plain; script
// colour 13395710; system font "Tahoma").
void restoreDefaults(shell::MainSettings &values);

} // namespace preferences
