// Form1 (the main window): the writes of an open-mode SISX read, applied
// once the open is adopted.
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/BackgroundColor.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

sisx::SisxMainWindowSink *Form1::SisxMainWindowSink()
{
    m_sisxWrites.clear();
    return &m_sisxWrites;
}

void Form1::applySisxWrites()
{
    mainwindow::SisxWindowWrites w = std::move(m_sisxWrites);
    m_sisxWrites.clear();
    if (w.cleared) {
        Text14->clear();
        TreeView1->clear();
        m_treeItems.clear();
    }
    if (w.platformCaption)
        Picture6->setText(*w.platformCaption);
    if (w.infoTree) {
        const QColor back = palette().color(QPalette::Button);
        TreeView3->clear();
        auto *root = new QTreeWidgetItem(TreeView3, QStringList(w.infoTree->root.second));
        root->setData(0, Qt::UserRole, w.infoTree->root.first);
        root->setForeground(0, TabStrip::fromColorRef(0x8000));
        root->setBackground(0, back);
        QTreeWidgetItem *last = root;
        for (const auto &[key, text] : w.infoTree->children) {
            last = new QTreeWidgetItem(root, QStringList(text));
            last->setData(0, Qt::UserRole, key);
            last->setForeground(0, TabStrip::fromColorRef(0xFF0000));
            last->setBackground(0, back);
        }
        ChangeBackgroundColor(TreeView3, back);
        root->setExpanded(true);
        TreeView3->scrollToItem(last);
    }
    if (w.tabCaptions) {
        const QSignalBlocker quiet(XTab1);
        XTab1->setTabCount(qMax(1, int(w.tabCaptions->size())));
        for (int i = 0; i < w.tabCaptions->size(); ++i)
            XTab1->setCaption(i, w.tabCaptions->at(i));
    }
    if (w.packageTree) {
        TreeView7->clear();
        QList<QTreeWidgetItem *> items;
        const QIcon plus = artwork::treeImage(QStringLiteral("plus"));
        for (const sisx::SisxPackageNode &node : *w.packageTree) {
            QTreeWidgetItem *parent = node.parent >= 0 ? items.value(node.parent) : nullptr;
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView7);
            item->setText(0, node.name);
            item->setIcon(0, plus);
            items << item;
        }
        TreeView7->expandAll();
    }
}
