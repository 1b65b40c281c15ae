#include "uiruntime/plugins/window_effects/window_effects.h"

#include "uiruntime/plugins/enum_names.h"

namespace uiruntime {
namespace {

constexpr EnumNames<WindowEffect, 7> kNames{{
    {WindowEffect::disabled, "disabled"},
    {WindowEffect::solid, "solid"},
    {WindowEffect::transparent, "transparent"},
    {WindowEffect::aero, "aero"},
    {WindowEffect::acrylic, "acrylic"},
    {WindowEffect::mica, "mica"},
    {WindowEffect::tabbed, "tabbed"},
}};

}  // namespace

std::string_view wire_value(WindowEffect effect) { return name_of(kNames, effect); }

std::optional<WindowEffect> parse_window_effect(std::string_view text) { return member_named(kNames, text); }

}  // namespace uiruntime
