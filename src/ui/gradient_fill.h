#pragma once

#include <QPixmap>
#include <QSize>

namespace brindle {

// A left-to-right colour gradient of the given size. With W the width, column x takes the start
// colour moved x times by (end - start) / W, each component rounded to the nearest integer
// (halves to even); so the end colour itself would fall on column W, just past the right edge.
QPixmap GradientFill(const QSize &size, int startRed, int startGreen, int startBlue, int endRed,
                     int endGreen, int endBlue);

} // namespace brindle
