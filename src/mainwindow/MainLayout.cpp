/*
 * Computes the positions and sizes of the main window's controls by changing a MainLayout in
 * place. Each rule sizes the outer tab first, derives the frame from it and then fits the session
 * views into the frame, so these steps must keep their order. Where a size is skipped as negative,
 * the controls derived from it follow the kept value.
 */
#include "mainwindow/MainLayout.h"

#include <cmath>

namespace mainwindow {

double pixelsToTwips(double pixels, double dpi)
{
    // Without a usable resolution 15 twips a pixel are taken, which is 96 dpi (1440 / 96).
    return dpi > 0 ? pixels * 1440.0 / dpi : pixels * 15.0;
}

int twipsToPixels(double twips, double dpi)
{
    return int(std::lround(dpi > 0 ? twips * dpi / 1440.0 : twips / 15.0));
}

namespace {

void setWidth(TwipsRect &r, double w)
{
    if (w >= 0)
        r.width = w;
}

void setHeight(TwipsRect &r, double h)
{
    if (h >= 0)
        r.height = h;
}

void place(TwipsRect &r, double left, double top)
{
    r.left = left;
    r.top = top;
}

// The two session views share the frame's inner rectangle.
void placeViews(MainLayout &l)
{
    for (TwipsRect *v : {&l.TreeView1, &l.Text1}) {
        // Leaves 20 twips at the left, right and bottom and 120 at the top: a frame of 7720 by
        // 4775 gives views of 7680 by 4635.
        setWidth(*v, l.Frame1.width - 40);
        setHeight(*v, l.Frame1.height - 140);
        place(*v, 20, 120);
    }
}

void placeProgressAndCaptions(const LayoutFrame &f, MainLayout &l, bool withMode)
{
    l.Picture3.top = f.statusTop + 40;
    setWidth(l.Picture3, f.panel2Width - 60);
    setHeight(l.Picture3, 260); // the box's own height
    l.Picture3.left = f.panel2Left + 30;
    // Every caption frame is placed with the view caption's width.
    const double pw = l.Picture2.width;
    // With W 10860 and pw 1215 the lefts are 7005 here, 5025 for Picture10 and 8265 for Picture5,
    // which leaves 45 twips between neighbours at their default widths.
    place(l.Picture2, f.W - pw - 2640, f.toolbarTop + 70);
    if (withMode)
        place(l.Picture10, f.W - pw - 4620, f.toolbarTop + 70);
    place(l.Picture5, f.W - pw - 1380, f.toolbarTop + 70);
}

} // namespace

MainLayout designLayout()
{
    MainLayout l;
    l.XTab1 = {0, 400, 10760, 5225};
    l.XTab2 = {7880, 840, 2805, 4675};
    l.Frame1 = {70, 760, 7720, 4775};
    placeViews(l);
    l.Picture16 = {10, 360, 2760, 4315};
    return l;
}

// At the default 10860 by 6735 this gives the tab and frame sizes of designLayout: XTab1 10760 by
// 5225, Frame1 7720 by 4775.
void AdjustForm(const LayoutFrame &f, MainLayout &l)
{
    placeProgressAndCaptions(f, l, true);
    setHeight(l.XTab1, f.H - 1510);
    place(l.XTab1, 0, 400);
    setHeight(l.XTab2, f.H - 2060);
    place(l.XTab2, f.W - 2980, 840);
    setWidth(l.XTab1, f.W - 100);
    setWidth(l.Frame1, l.XTab1.width - 2810 - 230);
    l.XTab2Visible = true;
    setHeight(l.Picture12, l.XTab2.height - 360);
    setHeight(l.Text14, l.XTab2.height - 650);
    setHeight(l.Frame1, l.XTab1.height - 450);
    place(l.Frame1, 70, 760);
    placeViews(l);
    l.lineRight = f.W;
    setWidth(l.Text2, f.W - 125);
    setHeight(l.Text2, f.H - 1500);
    place(l.Text2, 5, 370);
    setHeight(l.Picture9, l.XTab2.height - 480);
    setHeight(l.Picture1, l.XTab2.height - 480);
    setHeight(l.Picture16, l.XTab2.height - 360);
    l.Picture16.top = 330;
    setWidth(l.Picture16, 2760);
    setHeight(l.TreeView7, l.Picture16.height - 340);
    setHeight(l.pc, l.XTab2.height - 480);
}

// Leaves XTab2, its contents, Text2 and Picture10 as they were.
void TreeViewLayout(const LayoutFrame &f, MainLayout &l)
{
    placeProgressAndCaptions(f, l, false);
    setWidth(l.XTab1, f.W - 90);
    setHeight(l.XTab1, f.H - 1510);
    place(l.XTab1, 0, 400);
    setWidth(l.Frame1, l.XTab1.width - 2810 - 230);
    setHeight(l.Frame1, l.XTab1.height - 450);
    place(l.Frame1, 70, 760);
    placeViews(l);
}

void InitialViewLayout(MainLayout &l)
{
    // Reads XTab1 as it stands, so that must be sized before; a width of 10760 gives 8340.
    setWidth(l.Frame1, l.XTab1.width - 200 - 2220);
    setHeight(l.Frame1, l.XTab1.height - 450);
    place(l.Frame1, 85, 760);
    placeViews(l);
}

} // namespace mainwindow
