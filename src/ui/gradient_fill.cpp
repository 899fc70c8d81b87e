/*
 * Builds a horizontal gradient pixmap one column at a time. Each colour component starts at its
 * start value and gains a fixed step per column. Each column is rounded and clamped to 0–255, then
 * written down every row of an RGB32 image.
 */
#include "ui/gradient_fill.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace brindle {
namespace {

// Rounded as the drawing does it: halves go to the even neighbour.
int component(double value)
{
    // Clamping keeps components inside 0–255 even if the start or end values passed in lie outside
    // that range.
    return std::clamp(static_cast<int>(std::nearbyint(value)), 0, 255);
}

} // namespace

QPixmap GradientFill(const QSize &size, int startRed, int startGreen, int startBlue, int endRed,
                     int endGreen, int endBlue)
{
    const int width = std::max(size.width(), 0);
    const int height = std::max(size.height(), 0);
    // A zero or negative width or height returns an empty pixmap at once; negative sizes become 0.
    if (width == 0 || height == 0)
        return QPixmap(size.expandedTo(QSize(0, 0)));

    QImage image(width, height, QImage::Format_RGB32);
    // For example, red from 0 to 255 over width 5 steps by 51 and gives columns 0, 51, 102, 153
    // and 204, so 255 itself is never drawn.
    const double stepRed = double(endRed - startRed) / width;
    const double stepGreen = double(endGreen - startGreen) / width;
    const double stepBlue = double(endBlue - startBlue) / width;
    double red = startRed;
    double green = startGreen;
    double blue = startBlue;
    for (int x = 0; x < width; ++x) {
        const QRgb colour = qRgb(component(red), component(green), component(blue));
        for (int y = 0; y < height; ++y)
            reinterpret_cast<QRgb *>(image.scanLine(y))[x] = colour;
        red += stepRed;
        green += stepGreen;
        blue += stepBlue;
    }
    return QPixmap::fromImage(image);
}

} // namespace brindle
