#pragma once

#include <QRect>
#include <QSize>

namespace brindle {

class SettingsStore;
struct AppContext;

// Lengths of the main window's layout are kept in twips (1/1440 inch): the stored splitter
// positions are twips, and so are the layout constants. A device-independent pixel is 15 twips.
constexpr int kTwipsPerPixel = 15;

constexpr int pixelsToTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

// Rounded to the nearest pixel, halves away from zero.
int twipsToPixels(int twips);

namespace layout {
constexpr int kMargin = 81;                    // outer margin, splitter thickness, pane spacing
constexpr int kGap = 40;                       // title bar to page; log to status bar
constexpr int kTreeMinimum = 2655;             // default tree width and drag limit on both sides
constexpr int kLogMinimum = pixelsToTwips(80); // the log pane's least height
constexpr int kTopMinimum = pixelsToTwips(90); // a dragged horizontal splitter stays below this
constexpr int kTitleBarHeight = pixelsToTwips(76);
constexpr int kInsetPixels = 2; // each control inside its framing panel
constexpr int kStatusBarHeightPixels = 20;
constexpr int kProgressBarHeight = 200;
} // namespace layout

// The stored splitter positions, in twips. vertical: the vertical bar's left edge; horizontal:
// the distance from the horizontal bar's top to the bottom of the window (outer height minus
// status bar minus the bar's top), so that the log keeps its height when the window is resized.
// 0 or less means "not set".
struct SplitterPositions
{
    int vertical = 0;
    int horizontal = 0;
};

// What the layout depends on. Sizes in pixels.
struct PaneLayoutInput
{
    QSize client;        // the area the panes share, status bar included
    int outerHeight = 0; // the window's height with its frame; never taken below client height
    int statusBarHeight = layout::kStatusBarHeightPixels;
    bool logShown = true;
    bool downloadProgressShown = false;
    bool webProgressShown = false;
    SplitterPositions splitters;
};

// Every pane's rectangle in pixels, in client coordinates. The progress bar rectangles are
// null while their bar is hidden.
struct PaneLayout
{
    QRect horizontalBar;
    bool horizontalBarVisible = false;
    QRect verticalBar;
    QRect treePanel;
    QRect tree;
    QRect downloadProgress;
    QRect titlePanel;
    QRect titlePicture;
    QRect browserPanel;
    QRect browser;
    QRect webProgress;
    QRect browserLeftStrip; // white strips covering the browser's left and top edges
    QRect browserTopStrip;
    QRect logPanel;
    QRect logList;
    // The exact bar positions in twips, for dragging and storing.
    int verticalBarLeft = 0;
    int horizontalBarTop = 0;
};

// The whole layout. A vertical position of 0 or less stands at the default tree width; a
// horizontal one of 0 or less puts the bar 80 px above the status bar.
PaneLayout LayoutPanes(const PaneLayoutInput &input);

// The layout with the horizontal bar at a given top (twips) instead of the stored position: what
// the panes look like while that bar is dragged.
PaneLayout LayoutPanesWithHorizontalTop(const PaneLayoutInput &input, int horizontalBarTop);

// A dragged splitter moves only to a position strictly inside these limits (twips); outside
// them it stays where it was.
struct SplitterDragLimits
{
    int verticalLeftAbove = 0;
    int verticalLeftBelow = 0;
    int horizontalTopAbove = 0;
    int horizontalTopBelow = 0;

    bool acceptsVerticalLeft(int left) const
    {
        return left > verticalLeftAbove && left < verticalLeftBelow;
    }
    bool acceptsHorizontalTop(int top) const
    {
        return top > horizontalTopAbove && top < horizontalTopBelow;
    }
};

SplitterDragLimits splitterDragLimits(const QSize &client);

// The stored "H Splitter Position" for a horizontal bar whose top is at horizontalBarTop (twips)
// in a window of the given size.
int horizontalSplitterPosition(const PaneLayoutInput &input, int horizontalBarTop);

// The rectangle of the given size centred in another: a splitter's grip picture in its bar.
QRect centredIn(const QRect &outer, const QSize &size);

// "V Splitter Position" and "H Splitter Position" under the root key of the active hive. A
// vertical position of 0 or less (also a missing one) is replaced by the default and stored.
SplitterPositions readSplitterPositions(SettingsStore &store, const AppContext &context);
void storeVerticalSplitterPosition(SettingsStore &store, const AppContext &context, int left);
void storeHorizontalSplitterPosition(SettingsStore &store, const AppContext &context, int position);

} // namespace brindle
