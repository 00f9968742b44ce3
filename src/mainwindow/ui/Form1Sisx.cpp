// Form1 (the main window): the writes of an open-mode SISX read, applied
// once the open is adopted.
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/PackageTabs.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

// Hands out the form's own buffer, emptied first so that writes left by a read that was never
// applied cannot mix with the new ones.
sisx::SisxMainWindowSink *Form1::SisxMainWindowSink()
{
    m_sisxWrites.clear();
    return &m_sisxWrites;
}

// Call it after SisxMainWindowSink(), which would drop these lists, and before applySisxWrites(),
// which moves them into the state.
void Form1::setOpenedPackageTabs(const QStringList &scripts, const QStringList &names, int sisxPackageCount)
{
    m_sisxWrites.packageTabs = mainwindow::SisxWindowWrites::PackageTabs{scripts, names, sisxPackageCount};
}

void Form1::applySisxWrites()
{
    mainwindow::SisxWindowWrites w = std::move(m_sisxWrites);
    // Moving from an optional leaves it engaged, so without this clear a second call would apply
    // hollow values.
    m_sisxWrites.clear();
    if (w.cleared) {
        Text14->clear();
        TreeView1->clear();
        m_treeItems.clear();
    }
    if (w.platformCaption)
        Picture6->setText(*w.platformCaption);
    if (w.infoTree) {
        // The reader's own colours; the background is its window's button face.
        QVector<QPair<QString, QString>> nodes{{w.infoTree->root.first, w.infoTree->root.second}};
        for (const auto &[key, text] : w.infoTree->children)
            nodes.append({key, text});
        fillGroupTree(TreeView3, nodes, palette().color(QPalette::Button));
    }
    if (w.tabCaptions) {
        // Removing tabs can change the current one; blocked, tabChanged does not reach its
        // listeners while the captions are half set.
        const QSignalBlocker quiet(XTab1);
        XTab1->setTabCount(qMax(1, int(w.tabCaptions->size())));
        for (int i = 0; i < w.tabCaptions->size(); ++i)
            XTab1->setCaption(i, w.tabCaptions->at(i));
    }
    if (w.packageTabs) {
        state.TabScripts = w.packageTabs->scripts;
        mainwindow::forgetTabRecords(state);
        // Keeps one script for the one tab the strip always has.
        if (state.TabScripts.isEmpty())
            state.TabScripts << QString();
        state.PackageNames = w.packageTabs->names;
        state.SisxPackageCount = w.packageTabs->sisxPackageCount;
    }
    if (w.packageTree) {
        state.TabParents = mainwindow::tabParents(*w.packageTree);
        TreeView7->clear();
        Label1->clear(); // a path of the list before
        QList<QTreeWidgetItem *> items;
        const QIcon plus = artwork::treeImage(QStringLiteral("plus"));
        for (const sisx::SisxPackageNode &node : *w.packageTree) {
            // Parents are indexes into the nodes already made, so a parent must precede its
            // children: parents -1, 0, 0 give one root with two children. An index not yet reached
            // yields null, and the node lands at top level.
            QTreeWidgetItem *parent = node.parent >= 0 ? items.value(node.parent) : nullptr;
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView7);
            item->setText(0, node.name);
            item->setIcon(0, plus);
            items << item;
        }
        TreeView7->expandAll();
    }
}
