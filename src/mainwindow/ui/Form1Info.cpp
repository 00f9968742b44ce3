// Form1 (the main window): the file-information panel and the capability
// trees of the side strip.
#include "mainwindow/FileInfo.h"
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/BackgroundColor.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Builds the file-information panel and fills it, with the three capability trees, for one node of
// the session tree. buildInfoPanel makes frames and locked boxes once; CapabilityTrees fills the
// trees when their page is made. FileInfo then clears both, looks the node's text up in the
// package tables and writes the values and ticks. The hash frames depend on the target platform
// alone, so they are set even when no node is given.
const QColor kOrange = TabStrip::fromColorRef(33023);

QLineEdit *lockedBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    return box;
}

} // namespace

// The sizes are in twips, 1440 to the inch, so at 96 dpi the 120 of a box's margin is 8 pixels. A
// box is 240 narrower than its frame, as 2415 gives 2175, and rows of frames stand 720 apart.
void Form1::buildInfoPanel()
{
    // Text5 is filled last, so its being there means the whole panel is; a second call would
    // otherwise stack new frames on the old.
    if (Text5.made())
        return;
    const double d = dpi();
    const auto px = [d](int twips) { return mainwindow::twipsToPixels(twips, d); };
    const auto frame = [&](const char *name, const char *caption, int left, int top, int width, int height) {
        auto *f = new QGroupBox(QLatin1String(caption), pc);
        f->setObjectName(QLatin1String(name));
        f->setStyleSheet(QStringLiteral("QGroupBox { color: %1; }").arg(TabStrip::fromColorRef(0xFF0000).name()));
        f->setGeometry(px(left), px(top), px(width), px(height));
        return f;
    };
    const auto boxIn = [&](QGroupBox *f, const char *name, int width) {
        QLineEdit *box = lockedBox(f, name);
        box->setGeometry(px(120), px(240), px(width), px(285));
        return box;
    };
    Frame17 = frame("Frame17", "File Name", 0, 120, 2415, 615);
    Text10 = boxIn(Frame17, "Text10", 2175);
    Frame18 = frame("Frame18", "UID", 0, 840, 1575, 615);
    Text11 = boxIn(Frame18, "Text11", 1335);
    Frame19 = frame("Frame19", "Type", 0, 1560, 1095, 615);
    Text12 = boxIn(Frame19, "Text12", 855);
    Frame20 = frame("Frame20", "Option", 1200, 1560, 1215, 615);
    Text13 = boxIn(Frame20, "Text13", 975);
    Frame12 = frame("Frame12", "MIME Type", 0, 2280, 2415, 615);
    Text6 = boxIn(Frame12, "Text6", 2175);
    Frame14 = frame("Frame14", "Original", 0, 3000, 1215, 615);
    Text8 = boxIn(Frame14, "Text8", 975);
    Frame15 = frame("Frame15", "Compressed", 1320, 3000, 1095, 615);
    Text9 = boxIn(Frame15, "Text9", 855);
    Frame13 = frame("Frame13", "Hash Algorithm", 0, 3720, 2415, 615);
    Text7 = boxIn(Frame13, "Text7", 2175);
    Frame11 = frame("Frame11", "Hash Data", 0, 4440, 2415, 1935);
    Picture7 = new QFrame(Frame11);
    Picture7->setObjectName(QStringLiteral("Picture7"));
    Picture7->setGeometry(px(120), px(240), px(2055), px(1575));
    Picture7->setEnabled(false);
    const QString hashStyle = QStringLiteral("QLineEdit { border: none; background: %1; color: %2; }")
                                  .arg(pc->palette().color(QPalette::Button).name(), kOrange.name());
    QFont small = pc->font();
    small.setPixelSize(9); // two hexadecimal digits in a box of 255 twips
    // Six boxes to a row, four rows. Box 8 has column 7 % 6 = 1 and row 7 / 6 = 1, so it stands at
    // 360, 480. The "index" property counts from 1, while FileInfo reads the list from 0.
    for (int i = 1; i <= 24; ++i) {
        QLineEdit *box = lockedBox(Picture7, "Text5");
        box->setProperty("index", i);
        box->setStyleSheet(hashStyle);
        box->setFont(small);
        box->setTextMargins(0, 0, 0, 0);
        box->setContentsMargins(0, 0, 0, 0);
        box->setAlignment(Qt::AlignCenter);
        box->setGeometry(px(360 * ((i - 1) % 6)), px(120 + 360 * ((i - 1) / 6)), px(255), px(220));
        Text5.append(box);
    }
}

// Text5 is left out: the hash boxes have their own style sheet and are cleared in a loop of their
// own.
QList<QLineEdit *> Form1::infoBoxes() const
{
    return {Text6, Text7, Text8, Text9, Text10, Text11, Text12, Text13};
}

void Form1::CapabilityTrees()
{
    const QColor back = palette().color(QPalette::Window);
    // Disabling the page disables the trees in it: the ticks can be read but not clicked.
    Picture1->setEnabled(false);
    for (int n = 4; n <= 6; ++n) {
        QTreeWidget *tree = capabilityTreeView(n);
        tree->setIconSize(QSize(9, 9));
        QVector<QPair<QString, QString>> nodes;
        for (const mainwindow::CapabilityTreeNode &node : mainwindow::capabilityTree(n))
            nodes.append({QLatin1String(node.key), QLatin1String(node.text)});
        fillGroupTree(tree, nodes, back);
    }
}

// Numbers outside 4 to 6 give null, which must not reach treeNode, since that walks the tree
// without a test.
QTreeWidget *Form1::capabilityTreeView(int tree) const
{
    switch (tree) {
    case 4: return TreeView4;
    case 5: return TreeView5;
    case 6: return TreeView6;
    default: return nullptr;
    }
}

void Form1::clearInfo()
{
    const QIcon blank = artwork::capabilityImage(QStringLiteral("null"));
    for (QTreeWidget *tree : {TreeView4, TreeView5, TreeView6})
        for (QTreeWidgetItem *node : treeNodes(tree))
            node->setIcon(0, blank);
    for (QLineEdit *box : std::as_const(Text5))
        box->clear();
    for (QLineEdit *box : infoBoxes())
        box->clear();
}

void Form1::FileInfo(int node)
{
    const bool hashes = session.TargetPlatform != 0;
    Frame13->setVisible(hashes);
    Frame11->setVisible(hashes);
    // Node 0 stands for no node: the values already shown stay.
    if (node == 0)
        return;
    // Cleared before the lookup, so a node that is gone or has no file leaves an empty panel, not
    // the last file's data.
    clearInfo();
    for (QLineEdit *box : infoBoxes()) {
        QPalette p = box->palette();
        p.setColor(QPalette::Text, kOrange);
        box->setPalette(p);
    }
    const QTreeWidgetItem *item = treeItem(node);
    if (!item)
        return;
    const mainwindow::FileInfoValues v =
        mainwindow::lookupFileInfo(item->text(0), session.TargetPlatform, packageTables);
    if (!v.found)
        return;
    Text10->setText(v.fileName);
    // Back to the start, so a name longer than the box shows its beginning.
    Text10->setCursorPosition(0);
    Text11->setText(v.uid);
    Text12->setText(v.type);
    Text13->setText(v.option);
    Text6->setText(v.mime);
    Text8->setText(v.original);
    Text9->setText(v.compressed);
    Text7->setText(v.hashAlgorithm);
    for (int i = 0; i < 24; ++i)
        Text5[i]->setText(v.hash[i]);
    const QIcon tick = artwork::capabilityImage(QStringLiteral("check"));
    // Positions count from 1 with the group's root first; one outside the tree finds no node and
    // is skipped.
    for (const mainwindow::CapabilityNode &c : v.checks)
        if (QTreeWidgetItem *n = treeNode(capabilityTreeView(c.tree), c.position))
            n->setIcon(0, tick);
}
