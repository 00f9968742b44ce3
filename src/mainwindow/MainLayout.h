#pragma once
// The main window's layout rules in twips, as pure functions of the
// window's outer size (client area plus menu bar and a fixed allowance for
// title and borders). A rule that would give a control a negative width or
// height is skipped: that control keeps what it had.

#include <QString>

namespace mainwindow {

// Twips are 1/1440 inch; pixels follow the screen's logical resolution.
double pixelsToTwips(double pixels, double dpi);
int twipsToPixels(double twips, double dpi);

// Height allowance of the title bar and borders, and width of the borders,
// in twips, added to the client area to give the outer size the rules mean.
constexpr double kTitleAllowanceTwips = 420;
constexpr double kBorderAllowanceTwips = 120;

struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const TwipsRect &) const = default;
};

// What the rules read besides the window's size.
struct LayoutFrame {
    double W = 10860;          // outer width
    double H = 6735;           // outer height
    double toolbarTop = 0;
    double statusTop = 0;
    double panel2Left = 2000;
    double panel2Width = 3000;
};

struct MainLayout {
    TwipsRect Picture3;                          // progress strip over status panel 2
    TwipsRect Picture2{0, 0, 1215, 315};         // view caption frame
    TwipsRect Picture10{0, 0, 1935, 315};        // mode caption frame
    TwipsRect Picture5{0, 0, 2350, 315};         // platform caption frame
    TwipsRect XTab1;
    TwipsRect XTab2{0, 0, 2805, 0};
    TwipsRect Frame1;
    TwipsRect TreeView1;
    TwipsRect Text1;
    TwipsRect Text2;
    TwipsRect Picture9;
    TwipsRect Picture1;
    TwipsRect pc;
    TwipsRect Picture12;
    TwipsRect Text14;
    TwipsRect Picture16;
    TwipsRect TreeView7;
    double lineRight = 0;                        // right end of Line1 and Line2
    bool XTab2Visible = false;
    bool operator==(const MainLayout &) const = default;
};

// The design layout before the first resize.
MainLayout designLayout();

// The whole-window layout run at every resize.
void AdjustForm(const LayoutFrame &f, MainLayout &l);
// The layout of the switch back to the tree view.
void TreeViewLayout(const LayoutFrame &f, MainLayout &l);
// The session view's geometry of the set-up.
void InitialViewLayout(MainLayout &l);

} // namespace mainwindow
