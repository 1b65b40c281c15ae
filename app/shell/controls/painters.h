#pragma once
// The screen elements drawn directly: the microphone level meter, the
// small caret under hover hints, the dimmed spotlight with its clear hole,
// the overlay's turning gradient ring and the two gradient borders. Each is
// a function of its fields and the painted size, in logical pixels from the
// painted area's top-left corner; the QML items below call them.
#include <array>
#include <optional>
#include <span>

#include <QColor>
#include <QGradientStops>
#include <QList>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace app {

inline constexpr double kLevelBarWidth = 5;
inline constexpr double kLevelBarPitch = 10;
inline constexpr double kLevelBarMinHeight = 5;
inline constexpr double kLevelBarsSpan = 155;
inline constexpr double kSpotlightHoleGrowth = 6;
inline constexpr double kSpotlightHoleRadius = 10;

// A level as the meter draws it: NaN as 0, others clamped to [0, 1].
double clampLevel(double level);

// Bars 5 px wide every 10 px, centred in the area; each at least 5 px high
// and at most the area's height; as many bars as levels, any that fall
// outside the area clipped by it.
void paintLevelBars(QPainter& painter, QSizeF size, std::span<const double> levels);
void paintUpCaret(QPainter& painter, QSizeF size, const QColor& color);
// The backdrop; with a hole, the hole grown by 6 px (radius 10) is clear.
void paintSpotlight(QPainter& painter, QSizeF size, std::optional<QRectF> hole, const QColor& color);
void paintGradientRing(QPainter& painter, QSizeF size, double angle, const std::array<QColor, 3>& colors);
// The brand gradient from #8044FF to #2670FF, left to right over `box`.
QGradientStops brandGradientStops();
// A stroke of `width` inside `box` in `stops` from its left edge to its
// right one (the brand gradient without stops); none radius means square
// corners.
void paintGradientFocusBorder(QPainter& painter, QRectF box, double width, std::optional<double> radius,
                              const QGradientStops& stops = {});
// `colors` as gradient stops evenly spaced from 0 to 1.
QGradientStops evenStops(const QList<QColor>& colors);
void paintGradientTopBorder(QPainter& painter, QRectF box, const QGradientStops& stops, double width);
// A box of `size` with corners of `radius`, filled with `colors` evenly
// spaced along the line from its top-left corner to its bottom-right one.
void paintDiagonalGradientBox(QPainter& painter, QSizeF size, double radius, const QList<QColor>& colors);

}  // namespace app
