#include "app/shell/controls/button_style.h"

namespace app {
namespace {

QColor rgb(std::uint32_t value) { return QColor::fromRgb(value); }

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

const QColor kTransparent = QColor(Qt::transparent);
const QColor kDisabledText = rgb(0x999999);
const QColor kDisabledFill = rgb(0xE6E6E6);
const QColor kDisabledOutline = rgb(0xCCCCCC);

// One variant's columns: rest, hover (or focus), pressed and disabled
// fills, the outline (enabled, disabled), the enabled foreground and the
// ink tint.
struct VariantColumns {
  std::string_view name;
  QColor rest, hover, pressed, disabled;
  std::optional<QColor> outline, disabledOutline;
  QColor foreground;
  QColor ink;
  bool gradient;
};

const std::array<VariantColumns, 7>& variants() {
  static const std::array<VariantColumns, 7> table = {{
      {"AppFilledButton", rgb(0x1132EE), rgb(0x0D28BF), rgb(0x0A1E8F), kDisabledFill, {}, {}, rgb(0xFFFFFF),
       kTransparent, false},
      {"AppBlueOutlineButton", rgb(0xFFFFFF), rgb(0xE7EAFD), rgb(0xCFD6FC), kTransparent, rgb(0x1132EE),
       kDisabledOutline, rgb(0x1132EE), kTransparent, false},
      {"AppDangerButton", kTransparent, rgb(0xFEF1F1), rgb(0xFB8180), kTransparent, {}, {}, rgb(0xBB1411),
       kTransparent, false},
      {"AppButton", kTransparent, kTransparent, kTransparent, kDisabledFill, {}, {}, rgb(0xFFFFFF),
       withAlpha(rgb(0x000000), 0.10), true},
      {"AppDarkButton", rgb(0x1A1A1A), rgb(0x333333), rgb(0x4D4D4D), kDisabledFill, {}, {}, rgb(0xFFFFFF),
       kTransparent, false},
      {"AppOutlineButton", kTransparent, rgb(0xF7F7F7), rgb(0xF2F2F2), kTransparent,
       withAlpha(rgb(0x000000), 0.10), kDisabledOutline, rgb(0x000000), kTransparent, false},
      {"AppSecondaryButton", kTransparent, rgb(0xF1F3FE), rgb(0xE7EAFD), kTransparent, {}, {}, rgb(0x1132EE),
       kTransparent, false},
  }};
  return table;
}

}  // namespace

const std::array<QColor, 3> kButtonGradient = {rgb(0x2670FF), rgb(0x4554E5), rgb(0x8044FF)};

ButtonMetrics buttonMetrics(ButtonSize size) {
  switch (size) {
    case ButtonSize::large:
      return {48, 122, 20, 12, 24, 8, 17};
    case ButtonSize::medium:
      return {36, 105, 12, 8, 20, 6, 15};
    case ButtonSize::small:
      break;
  }
  return {28, 48, 10, 6, 16, 4, 13};
}

IconButtonMetrics iconButtonMetrics(ButtonSize size) {
  switch (size) {
    case ButtonSize::large:
      return {48, 24};
    case ButtonSize::medium:
      return {40, 20};
    case ButtonSize::small:
      break;
  }
  return {32, 16};
}

std::string_view buttonVariantName(ButtonVariant variant) {
  return variants()[static_cast<std::size_t>(variant)].name;
}

std::optional<ButtonVariant> buttonVariantNamed(std::string_view name) {
  for (std::size_t i = 0; i < variants().size(); ++i) {
    if (variants()[i].name == name) return static_cast<ButtonVariant>(i);
  }
  return std::nullopt;
}

ButtonLook buttonLook(ButtonVariant variant, const ButtonState& state) {
  const VariantColumns& v = variants()[static_cast<std::size_t>(variant)];
  ButtonLook look;
  look.inkTint = v.ink;
  if (!state.enabled) {
    look.fill = v.disabled;
    look.outline = v.disabledOutline;
    look.foreground = kDisabledText;
    return look;
  }
  look.gradient = v.gradient;
  look.outline = v.outline;
  look.foreground = v.foreground;
  if (state.pressed) {
    look.fill = v.pressed;
  } else if (state.hovered || state.focusHighlighted) {
    look.fill = v.hover;
  } else {
    look.fill = v.rest;
  }
  return look;
}

QColor focusRingColor(bool focusHighlighted, const QColor& primary) {
  return focusHighlighted ? withAlpha(primary, 0.40) : kTransparent;
}

}  // namespace app
