#pragma once
// The look of the shared buttons as data: the three sizes' geometry, and
// per text-button variant the fill, outline, foreground and ink tint for
// each state. The QML buttons only read these tables, so every variant's
// look and the shared behaviour are tested here without a window.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QColor>

#include "app/store/enums/shell_enums.h"

namespace app {

struct ButtonMetrics {
  int minHeight;
  int minWidth;
  int horizontalPadding;
  int verticalPadding;
  int iconSize;
  int iconLabelGap;
  // The bold label style's pixel size (weight 700).
  int labelPixelSize;
};

ButtonMetrics buttonMetrics(ButtonSize size);

// The square box and glyph of the icon button.
struct IconButtonMetrics {
  int box;
  int glyph;
};

IconButtonMetrics iconButtonMetrics(ButtonSize size);

// The seven text-button variants, in the order of their control names.
enum class ButtonVariant { filled, blueOutline, danger, gradient, dark, outline, secondary };

// The control names ("AppFilledButton", ...).
std::string_view buttonVariantName(ButtonVariant variant);
std::optional<ButtonVariant> buttonVariantNamed(std::string_view name);

struct ButtonState {
  bool enabled = true;
  bool pressed = false;
  bool hovered = false;
  bool focusHighlighted = false;
};

struct ButtonLook {
  // Transparent where the variant has no fill for the state.
  QColor fill;
  // The gradient variant paints its three stops instead of `fill`.
  bool gradient = false;
  // 1 px; none for variants without an outline.
  std::optional<QColor> outline;
  QColor foreground;
  // The ink's hover and focus tint.
  QColor inkTint;
};

ButtonLook buttonLook(ButtonVariant variant, const ButtonState& state);

// The gradient's stops, left to right, evenly spaced.
extern const std::array<QColor, 3> kButtonGradient;

// Presses, keys, cursor and semantics follow this; colours follow `enabled`
// alone.
constexpr bool isInteractive(bool enabled, bool isLoading, bool hasOnPressed) {
  return enabled && !isLoading && hasOnPressed;
}

// The text buttons' focus ring: the theme primary at 40 % while
// highlighted.
QColor focusRingColor(bool focusHighlighted, const QColor& primary);

}  // namespace app
