/*
 * Computes every pane rectangle of the main window from the client size, the status bar height,
 * which optional panes are shown and the stored splitter positions. Lengths are worked out in
 * twips and turned into pixels edge by edge. LayoutPanes picks the horizontal bar's top from the
 * stored distance, and placePanes lays out every pane around that top and the vertical bar. While
 * a bar is dragged, the drag limits check each new position, and horizontalSplitterPosition turns
 * a dragged top back into the value that is stored. The store helpers read and write both
 * positions under the active root key.
 */
#include "ui/window_layout.h"

#include "core/app_context.h"
#include "core/number_helpers.h"
#include "core/settings_store.h"

#include <QtGlobal>

namespace brindle {
namespace {

using namespace layout;

const QString &verticalValueName()
{
    static const QString name = QStringLiteral("V Splitter Position");
    return name;
}

const QString &horizontalValueName()
{
    static const QString name = QStringLiteral("H Splitter Position");
    return name;
}

// A rectangle in twips.
struct Span
{
    int left;
    int top;
    int width;
    int height;
};

int nonNegative(int value)
{
    // Keeps widths and heights at 0 or more when the window is too small for the margins.
    return qMax(value, 0);
}

// Each edge is rounded on its own, so that panes which touch in twips still touch in pixels.
QRect toPixels(const Span &span)
{
    // With left 81 and width 2655 twips, the left edge is (81+7)/15 = 5 px and the right edge is
    // (2736+7)/15 = 182 px; a pane starting at 2736 also gets 182, so no gap opens.
    const int left = twipsToPixels(span.left);
    const int top = twipsToPixels(span.top);
    const int right = twipsToPixels(span.left + span.width);
    const int bottom = twipsToPixels(span.top + span.height);
    return QRect(left, top, nonNegative(right - left), nonNegative(bottom - top));
}

QRect inset(const QRect &panel)
{
    // Shrinks a panel by 2 px on every side: 100×50 at (0,0) becomes 96×46 at (2,2).
    return QRect(panel.left() + kInsetPixels, panel.top() + kInsetPixels,
                 nonNegative(panel.width() - 2 * kInsetPixels),
                 nonNegative(panel.height() - 2 * kInsetPixels));
}

int clientWidth(const PaneLayoutInput &input)
{
    return pixelsToTwips(input.client.width());
}

int clientHeight(const PaneLayoutInput &input)
{
    return pixelsToTwips(input.client.height());
}

int outerHeight(const PaneLayoutInput &input)
{
    // Only the horizontal bar's distance uses the outer height, and never less than the client
    // height.
    return pixelsToTwips(qMax(input.outerHeight, input.client.height()));
}

int statusBarHeight(const PaneLayoutInput &input)
{
    return pixelsToTwips(input.statusBarHeight);
}

// Everything below and beside a horizontal bar whose top is known.
PaneLayout placePanes(const PaneLayoutInput &input, int horizontalTop)
{
    const int width = clientWidth(input);
    const int height = clientHeight(input);
    const int statusBar = statusBarHeight(input);
    const int b = kMargin;
    const int g = kGap;

    PaneLayout out;
    out.horizontalBarTop = horizontalTop;
    out.horizontalBarVisible = input.logShown;
    out.horizontalBar = toPixels({b, horizontalTop, width - 2 * b, b});

    // A vertical value of 0 or less puts the bar at 2655 twips (177 px).
    const int verticalLeft = input.splitters.vertical > 0 ? input.splitters.vertical : kTreeMinimum;
    // Without the log the panes end where the log would have ended: g above the status bar.
    const int verticalHeight =
        input.logShown ? nonNegative(horizontalTop - b) : nonNegative(height - statusBar - b - g);
    out.verticalBarLeft = verticalLeft;
    out.verticalBar = toPixels({verticalLeft, b, b, verticalHeight});

    const int treeWidth = nonNegative(verticalLeft - b);
    if (input.downloadProgressShown) {
        const int treeHeight = nonNegative(verticalHeight - kProgressBarHeight - b);
        out.treePanel = toPixels({b, b, treeWidth, treeHeight});
        // The download bar sits b below the shortened tree, inside the same column height.
        out.downloadProgress = toPixels({b, b + treeHeight + b, treeWidth, kProgressBarHeight});
    } else {
        out.treePanel = toPixels({b, b, treeWidth, verticalHeight});
    }
    out.tree = inset(out.treePanel);

    // The page column starts just past the vertical bar, which is b twips wide.
    const int pageLeft = verticalLeft + b;
    const int pageWidth = nonNegative(width - pageLeft - b);
    out.titlePanel = toPixels({pageLeft, b, pageWidth, kTitleBarHeight});
    out.titlePicture = inset(out.titlePanel);

    const int browserTop = b + kTitleBarHeight + g;
    if (input.webProgressShown) {
        const int browserHeight =
            nonNegative(verticalHeight - kProgressBarHeight - kTitleBarHeight - b - g);
        out.browserPanel = toPixels({pageLeft, browserTop, pageWidth, browserHeight});
        out.webProgress =
            toPixels({pageLeft, browserTop + browserHeight + b, pageWidth, kProgressBarHeight});
    } else {
        out.browserPanel = toPixels(
            {pageLeft, browserTop, pageWidth, nonNegative(verticalHeight - kTitleBarHeight - g)});
    }
    out.browser = inset(out.browserPanel);
    // Both strips start at the browser's top-left corner and are kInsetPixels thick.
    out.browserLeftStrip = QRect(out.browser.topLeft(), QSize(kInsetPixels, out.browser.height()));
    out.browserTopStrip = QRect(out.browser.topLeft(), QSize(out.browser.width(), kInsetPixels));

    // Placed whether the log is shown or not, ready for when it is switched on.
    const int logTop = horizontalTop + b;
    // Runs from b below the bar's top to g above the status bar; the height goes to 0 when too
    // little is left.
    out.logPanel = toPixels(
        {b, logTop, width - 2 * b, nonNegative(height - statusBar - horizontalTop - b - g)});
    out.logList = inset(out.logPanel);
    return out;
}

} // namespace

int twipsToPixels(int twips)
{
    const int half = kTwipsPerPixel / 2;
    // Truncating division on the magnitude keeps the rounding the same on both sides of zero: 22
    // gives 1, 23 gives 2 and −23 gives −2.
    return twips >= 0 ? (twips + half) / kTwipsPerPixel : -((-twips + half) / kTwipsPerPixel);
}

PaneLayout LayoutPanes(const PaneLayoutInput &input)
{
    const int height = clientHeight(input);
    const int statusBar = statusBarHeight(input);
    int horizontalTop = 0;
    if (!input.logShown)
        horizontalTop = height - statusBar - kMargin;
    else if (input.splitters.horizontal <= 0)
        horizontalTop = height - statusBar - kLogMinimum;
    else
        horizontalTop = outerHeight(input) - statusBar -
                        Clamp(input.splitters.horizontal, kLogMinimum, height - kLogMinimum);
    return placePanes(input, horizontalTop);
}

PaneLayout LayoutPanesWithHorizontalTop(const PaneLayoutInput &input, int horizontalBarTop)
{
    // Ignores the stored position, so a drag can be drawn before it is stored.
    return placePanes(input, horizontalBarTop);
}

SplitterDragLimits splitterDragLimits(const QSize &client)
{
    SplitterDragLimits limits;
    limits.verticalLeftAbove = kTreeMinimum;
    // For an 800 px wide client the bar's left must lie strictly between 2655 and 12000 − 2736 =
    // 9264 twips.
    limits.verticalLeftBelow = pixelsToTwips(client.width()) - (kMargin + kTreeMinimum);
    limits.horizontalTopAbove = kTopMinimum;
    limits.horizontalTopBelow = pixelsToTwips(client.height()) - (kMargin + kLogMinimum);
    return limits;
}

int horizontalSplitterPosition(const PaneLayoutInput &input, int horizontalBarTop)
{
    // Inverse of the stored case in LayoutPanes: the distance from the bar's top to the status
    // bar, measured with the outer height.
    return outerHeight(input) - statusBarHeight(input) - horizontalBarTop;
}

QRect centredIn(const QRect &outer, const QSize &size)
{
    // An odd difference rounds toward zero: width 20 and size 7 give an offset of 6. A larger size
    // gives a negative offset and overhangs both sides.
    return QRect(outer.left() + (outer.width() - size.width()) / 2,
                 outer.top() + (outer.height() - size.height()) / 2, size.width(), size.height());
}

SplitterPositions readSplitterPositions(SettingsStore &store, const AppContext &context)
{
    SplitterPositions positions;
    positions.vertical =
        store.GetValue(context.hive, context.rootKey, verticalValueName()).toNumber();
    // A value of 0 or less is replaced and written back, so the next read finds the default
    // already stored.
    if (positions.vertical <= 0) {
        positions.vertical = kTreeMinimum;
        storeVerticalSplitterPosition(store, context, positions.vertical);
    }
    // The horizontal value is left as read; LayoutPanes handles 0 or less itself.
    positions.horizontal =
        store.GetValue(context.hive, context.rootKey, horizontalValueName()).toNumber();
    return positions;
}

void storeVerticalSplitterPosition(SettingsStore &store, const AppContext &context, int left)
{
    store.SetValue(context.hive, context.rootKey, verticalValueName(), left, TypeNumber);
}

void storeHorizontalSplitterPosition(SettingsStore &store, const AppContext &context, int position)
{
    store.SetValue(context.hive, context.rootKey, horizontalValueName(), position, TypeNumber);
}

} // namespace brindle
