/*
 * Pins the look of buttons as tables: colours by variant and state, sizes, when a button reacts,
 * and the theme's dialog barrier and transition. The style functions map plain values to plain
 * values, so no control is created. Opaque colours are written as hex text. Where a colour has a
 * fractional alpha, the expected value goes through QColor as well, or a tolerance is used,
 * because QColor rounds what it stores.
 */
#include "app/shell/controls/button_style.h"

#include <array>

#include <gtest/gtest.h>

#include <QPointF>

#include "app/shell/controls/app_theme.h"

namespace {

using app::ButtonState;
using app::ButtonVariant;

// Accepts #RRGGBB and also #AARRGGBB, so #00000000 is a fully transparent black and not an opaque
// one.
QColor hex(const char* text) { return QColor(QString::fromLatin1(text)); }

TEST(ButtonStyleTest, FillPerVariantAndState) {
  // State columns: rest, hovered, focus-highlighted, pressed (also wins over
  // hover), disabled (wins over everything).
  const ButtonState rest{};
  const ButtonState hovered{.hovered = true};
  const ButtonState focused{.focusHighlighted = true};
  const ButtonState pressed{.pressed = true, .hovered = true};
  const ButtonState disabled{.enabled = false, .pressed = true, .hovered = true};
  struct Case {
    ButtonVariant variant;
    std::array<const char*, 4> fills;  // rest, hover/focus, pressed, disabled
    const char* foreground;
  };
  const std::array cases{
      Case{ButtonVariant::filled, {"#1132EE", "#0D28BF", "#0A1E8F", "#E6E6E6"}, "#FFFFFF"},
      Case{ButtonVariant::blueOutline, {"#FFFFFF", "#E7EAFD", "#CFD6FC", "#00000000"}, "#1132EE"},
      Case{ButtonVariant::danger, {"#00000000", "#FEF1F1", "#FB8180", "#00000000"}, "#BB1411"},
      Case{ButtonVariant::dark, {"#1A1A1A", "#333333", "#4D4D4D", "#E6E6E6"}, "#FFFFFF"},
      Case{ButtonVariant::outline, {"#00000000", "#F7F7F7", "#F2F2F2", "#00000000"}, "#000000"},
      Case{ButtonVariant::secondary, {"#00000000", "#F1F3FE", "#E7EAFD", "#00000000"}, "#1132EE"},
  };
  for (const Case& c : cases) {
    const auto name = app::buttonVariantName(c.variant);
    EXPECT_EQ(app::buttonLook(c.variant, rest).fill, hex(c.fills[0])) << name;
    EXPECT_EQ(app::buttonLook(c.variant, hovered).fill, hex(c.fills[1])) << name;
    EXPECT_EQ(app::buttonLook(c.variant, focused).fill, hex(c.fills[1])) << name;
    EXPECT_EQ(app::buttonLook(c.variant, pressed).fill, hex(c.fills[2])) << name;
    // Comparing rgba() reduces both sides to 8 bits per channel. QColor's own equality also
    // compares the colour spec and the wider stored components, so two colours that look the same
    // could still differ.
    EXPECT_EQ(app::buttonLook(c.variant, disabled).fill.rgba(), hex(c.fills[3]).rgba()) << name;
    EXPECT_EQ(app::buttonLook(c.variant, rest).foreground, hex(c.foreground)) << name;
    EXPECT_EQ(app::buttonLook(c.variant, disabled).foreground, hex("#999999")) << name;
    EXPECT_FALSE(app::buttonLook(c.variant, rest).gradient) << name;
  }
}

TEST(ButtonStyleTest, GradientOutlinesAndInk) {
  const auto gradient = app::buttonLook(ButtonVariant::gradient, {.pressed = true});
  EXPECT_TRUE(gradient.gradient);
  // QColor stores alpha rounded, so alphaF() need not return exactly 0.10. Building the expected
  // colour the same way gives both sides the same rounding.
  EXPECT_EQ(gradient.inkTint.alphaF(), QColor::fromRgbF(0, 0, 0, 0.10f).alphaF());
  // A disabled gradient button drops the gradient and takes the same flat grey as the disabled
  // filled and dark ones.
  const auto flat = app::buttonLook(ButtonVariant::gradient, {.enabled = false});
  EXPECT_FALSE(flat.gradient);
  EXPECT_EQ(flat.fill, hex("#E6E6E6"));

  EXPECT_EQ(app::buttonLook(ButtonVariant::blueOutline, {}).outline, hex("#1132EE"));
  EXPECT_EQ(app::buttonLook(ButtonVariant::blueOutline, {.enabled = false}).outline, hex("#CCCCCC"));
  EXPECT_EQ(app::buttonLook(ButtonVariant::outline, {}).outline->alphaF(), QColor::fromRgbF(0, 0, 0, 0.1f).alphaF());
  EXPECT_EQ(app::buttonLook(ButtonVariant::outline, {.enabled = false}).outline, hex("#CCCCCC"));
  for (auto v : {ButtonVariant::filled, ButtonVariant::danger, ButtonVariant::dark, ButtonVariant::secondary}) {
    EXPECT_FALSE(app::buttonLook(v, {}).outline.has_value()) << app::buttonVariantName(v);
    EXPECT_EQ(app::buttonLook(v, {}).inkTint.alpha(), 0) << app::buttonVariantName(v);
  }
  EXPECT_EQ(app::buttonVariantNamed("AppDangerButton"), ButtonVariant::danger);
  EXPECT_FALSE(app::buttonVariantNamed("AppNoSuchButton").has_value());
}

TEST(ButtonStyleTest, SizesAndInteractivity) {
  struct Case {
    app::ButtonSize size;
    int minHeight, minWidth, label, icon, box;
  };
  const std::array cases{
      Case{app::ButtonSize::large, 48, 122, 17, 24, 48},
      Case{app::ButtonSize::medium, 36, 105, 15, 20, 40},
      Case{app::ButtonSize::small, 28, 48, 13, 16, 32},
  };
  // The icon inside a button and the glyph of an icon button share one size, while the square box
  // has its own scale: medium is 36 high as a labelled button but 40 as an icon box.
  for (const Case& c : cases) {
    const auto m = app::buttonMetrics(c.size);
    EXPECT_EQ(m.minHeight, c.minHeight);
    EXPECT_EQ(m.minWidth, c.minWidth);
    EXPECT_EQ(m.labelPixelSize, c.label);
    EXPECT_EQ(m.iconSize, c.icon);
    EXPECT_EQ(app::iconButtonMetrics(c.size).box, c.box);
    EXPECT_EQ(app::iconButtonMetrics(c.size).glyph, c.icon);
  }
  // The first line is the combination that reacts; each later one flips a single flag, which shows
  // that any one of them alone is enough to block.
  EXPECT_TRUE(app::isInteractive(true, false, true));
  EXPECT_FALSE(app::isInteractive(false, false, true));
  EXPECT_FALSE(app::isInteractive(true, true, true));
  EXPECT_FALSE(app::isInteractive(true, false, false));
  EXPECT_EQ(app::focusRingColor(true, hex("#1132EE")).alphaF(), QColor::fromRgbF(0, 0, 0, 0.4f).alphaF());
  EXPECT_EQ(app::focusRingColor(false, hex("#1132EE")).alpha(), 0);
}

TEST(AppThemeTest, DialogBarrierFallsBackToScrimThenBlack) {
  // One theme is changed step by step, from least to most specific, so the order matters: with
  // neither colour set the barrier is black at 0.22, a scrim replaces the hue but keeps that
  // alpha, and an explicit barrier colour is used unchanged.
  app::AppTheme theme = app::buildAppTheme();
  ASSERT_TRUE(theme.typography.has_value());
  EXPECT_EQ(theme.typography->buttonLarge.pixelSize, 17);
  QColor black = QColor(Qt::black);
  black.setAlphaF(0.22f);
  EXPECT_EQ(app::dialogBarrierColor(theme), black);
  theme.scrim = hex("#102030");
  EXPECT_EQ(app::dialogBarrierColor(theme).rgb(), hex("#102030").rgb());
  EXPECT_NEAR(app::dialogBarrierColor(theme).alphaF(), 0.22, 0.005);
  theme.dialogBarrier = hex("#445566");
  EXPECT_EQ(app::dialogBarrierColor(theme), hex("#445566"));
  const auto transition = app::dialogTransition();
  EXPECT_GT(transition.forward.valueForProgress(0.5), 0.8);  // ease-out: most of the way at half time
  EXPECT_LT(transition.reverse.valueForProgress(0.5), 0.2);  // ease-in: little of the way at half time
  EXPECT_EQ(transition.durationMs, 220);
  // The exit read as a fall from open to closed: at time t it stands where
  // the reverse curve stands at 1 - t.
  QEasingCurve closing(QEasingCurve::BezierSpline);
  const auto points = transition.closingPoints();
  // The spline starts at (0, 0) and has to end at (1, 1), so closingPoints() supplies just the two
  // inner control points. At t = 0.3 the check below compares 1 - closing(0.3) with reverse(0.7).
  closing.addCubicBezierSegment(QPointF(points[0], points[1]), QPointF(points[2], points[3]), QPointF(1, 1));
  for (const double t : {0.1, 0.3, 0.5, 0.8}) {
    EXPECT_NEAR(1.0 - closing.valueForProgress(t), transition.reverse.valueForProgress(1.0 - t), 0.01) << t;
  }
}

}  // namespace
