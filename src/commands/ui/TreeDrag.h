#pragma once
// Moving entries of the main window's tree by drag and drop: the tree's
// drag-over and drop events, the scroll timer Timer5 and the drop-target
// highlight. The decisions are commands::dragOver, scrollTick and
// entryDrop; this object carries them out on Form1's controls.
//
//   RegisterEntryDrag(Form1::instance());   // once the window exists

#include <QObject>
#include <QPoint>
#include <QPointer>

class Form1;
class QTreeWidgetItem;
class QWidget;

class TreeDrag : public QObject
{
    Q_OBJECT
public:
    explicit TreeDrag(Form1 &form);

    // The drag-over at a point of the tree's list area (pixels).
    void TreeView1_DragOver(const QPoint &pos);
    void Timer5_Timer();
    void TreeView1_DragDrop();

    // The node drawn as the drop target; 0: none.
    int DropHighlight() const { return m_highlight; }
    void setDropHighlight(int node);

    // The last drag-over point, in twips from the tree's top-left corner.
    double DragX = 0;
    double DragY = 0;
    // -1 after the top band, 1 after the bottom band, 0 before either; kept
    // from one drag to the next.
    int ScrollDirection = 0;

    // The one of this window (null before RegisterEntryDrag).
    static TreeDrag *of(const Form1 &form);

    // Items drawn highlighted carry this role.
    static constexpr int HighlightRole = Qt::UserRole + 10;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double dpi() const;
    Form1 &m_f;
    // The tree's list area, kept so the filter tells its events apart without
    // reaching into a window that is being destroyed.
    QPointer<QWidget> m_viewport;
    int m_highlight = 0;
};

TreeDrag &RegisterEntryDrag(Form1 &form);
