#include "ui/alert_placement.h"

#include <algorithm>
#include <cmath>

namespace brindle {

int AlertSlots::take()
{
    for (int slot = 1; slot <= kCount; ++slot) {
        if (!m_taken[std::size_t(slot)]) {
            m_taken[std::size_t(slot)] = true;
            return slot;
        }
    }
    return 0;
}

void AlertSlots::release(int slot)
{
    if (slot >= 1 && slot <= kCount)
        m_taken[std::size_t(slot)] = false;
}

bool AlertSlots::isTaken(int slot) const
{
    return slot >= 1 && slot <= kCount && m_taken[std::size_t(slot)];
}

double twipsPerPixel(double logicalDotsPerInch)
{
    return logicalDotsPerInch > 0 ? 1440.0 / logicalDotsPerInch : 15.0;
}

int alertRows(int workAreaHeightTwips, const AlertSizes &sizes)
{
    const int alertHeight = sizes.stripHeight + sizes.bodyHeight;
    if (alertHeight <= 0)
        return 1;
    return std::max(1, workAreaHeightTwips / alertHeight);
}

AlertPlacement placeAlert(const AlertPlacementInput &input)
{
    const AlertSizes &sizes = input.sizes;
    const int areaWidth = int(std::lround(input.workArea.width() * input.twipsPerPixel));
    const int areaHeight = int(std::lround(input.workArea.height() * input.twipsPerPixel));

    AlertPlacement placement;
    placement.rows = alertRows(areaHeight, sizes);
    // Alerts beyond one column start again at the bottom, over the lower ones.
    placement.position = input.slot;
    if (placement.position > placement.rows)
        placement.position = (placement.position - 1) % placement.rows + 1;
    placement.fullHeight = sizes.stripHeight + sizes.bodyHeight + sizes.verticalBorder;

    // The classic offsets were made for the client area of a maximised window, which ends
    // about a caption higher than the work area does. Counted from the work area's own bottom
    // they would leave a risen alert 340 twips under it, behind the panel or off the screen;
    // counted that much higher, the first alert ends exactly on the work area's bottom edge.
    const int countedHeight = areaHeight - (kAlertStartHeight + kAlertStartBelow);

    placement.start.width = sizes.bodyWidth + sizes.horizontalBorder;
    placement.start.height = kAlertStartHeight;
    placement.start.left = areaWidth - placement.start.width - kAlertRightMargin;
    placement.start.top =
        countedHeight - placement.fullHeight * (placement.position - 1) + kAlertStartBelow;
    return placement;
}

AlertFrame slideInStep(AlertFrame frame, int fullHeight)
{
    const int grown = std::min(frame.height + kAlertSlideStep, std::max(fullHeight, frame.height));
    frame.top -= grown - frame.height;
    frame.height = grown;
    return frame;
}

AlertFrame slideOutStep(AlertFrame frame)
{
    frame.height -= kAlertSlideStep;
    frame.top += kAlertSlideStep;
    return frame;
}

QRect alertRectInPixels(const AlertFrame &frame, const QRect &workArea, double twipsPerPixel)
{
    const auto pixels = [twipsPerPixel](int twips) {
        return int(std::lround(twips / twipsPerPixel));
    };
    // The bottom edge is rounded on its own so that it stays put while the alert slides.
    const int top = pixels(frame.top);
    const int bottom = pixels(frame.top + frame.height);
    return QRect(workArea.x() + pixels(frame.left), workArea.y() + top, pixels(frame.width),
                 std::max(1, bottom - top));
}

} // namespace brindle
