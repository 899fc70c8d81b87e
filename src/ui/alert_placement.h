#pragma once

#include <QRect>

#include <array>

// Where popup alerts stand and how they slide, without any widget: the stacking slots and the
// placement arithmetic, in twips (1/1440 inch) as the alert's sizes are kept.
namespace brindle {

// The stacking positions of the open alerts. Position 1 stands at the bottom, each further one a
// full alert higher. When all are taken an alert gets 0, which stands below the first and frees
// nothing when it closes.
class AlertSlots
{
public:
    static constexpr int kCount = 100;

    // The lowest free position, now taken; 0 when none is free.
    int take();
    // Frees a taken position; 0 and positions not taken change nothing.
    void release(int slot);
    bool isTaken(int slot) const;

private:
    std::array<bool, kCount + 1> m_taken{}; // index 0 is never taken
};

constexpr int kAlertStartHeight = 90;   // the height an alert starts to rise from
constexpr int kAlertSlideStep = 10;     // the height gained or lost in one step of a slide
constexpr int kAlertClosedHeight = 120; // sliding out ends at or below this height
constexpr int kAlertRightMargin = 100;  // between the alert and the right edge of the work area
constexpr int kAlertStartBelow = 250;   // the first alert's start, below the counted bottom

// Twips in one device-independent pixel: 15 at 96 dots per inch.
double twipsPerPixel(double logicalDotsPerInch);

struct AlertSizes
{
    int stripHeight = 0; // the title strip
    int bodyHeight = 0;
    int bodyWidth = 0;
    int horizontalBorder = 0; // outer minus inner size of the window
    int verticalBorder = 0;
};

struct AlertPlacementInput
{
    QRect workArea; // pixels: the screen less its panels
    double twipsPerPixel = 15;
    AlertSizes sizes; // twips
    int slot = 0;     // as taken from AlertSlots
};

// An alert's frame in twips, measured from the top left corner of the work area.
struct AlertFrame
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct AlertPlacement
{
    int rows = 1;       // alerts that fit one above the other
    int position = 0;   // the slot after wrapping into those rows
    int fullHeight = 0; // twips, once risen
    AlertFrame start;   // the frame the alert rises from
};

// The stacking positions of one column; never less than 1, so that a work area lower than one
// alert still places every alert.
int alertRows(int workAreaHeightTwips, const AlertSizes &sizes);

AlertPlacement placeAlert(const AlertPlacementInput &input);

// One step of the rise: 10 twips higher (never past the full height), the top as much higher.
AlertFrame slideInStep(AlertFrame frame, int fullHeight);
// One step of the fall: 10 twips lower, the top as much lower.
AlertFrame slideOutStep(AlertFrame frame);

// The frame in pixels on the screen.
QRect alertRectInPixels(const AlertFrame &frame, const QRect &workArea, double twipsPerPixel);

} // namespace brindle
