#pragma once
// The spelling tables of the plug-ins' enumerations: one (value, name) pair
// per member, looked up both ways.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace uiruntime {

template <typename E, std::size_t N>
using EnumNames = std::array<std::pair<E, std::string_view>, N>;

template <typename E, std::size_t N>
constexpr std::string_view name_of(const EnumNames<E, N>& names, E value) {
  for (const auto& [member, name] : names) {
    if (member == value) return name;
  }
  return {};
}

template <typename E, std::size_t N>
constexpr std::optional<E> member_named(const EnumNames<E, N>& names, std::string_view text) {
  for (const auto& [member, name] : names) {
    if (name == text) return member;
  }
  return std::nullopt;
}

}  // namespace uiruntime
