#pragma once
// Fields fixed by the build: the same value in every record ever built (the
// build's version text, a fixed message, a fixed flag). Such a field holds
// nothing and cannot be given another value; it reads, prints, compares and
// hashes as its one value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/store/records/text.h"

namespace app {

// A text literal usable as a template argument.
template <std::size_t N>
struct TextLiteral {
  char32_t chars[N]{};
  constexpr TextLiteral(const char32_t (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr TextView view() const { return TextView(chars, N - 1); }
};

template <TextLiteral Value>
struct FixedText {
  Text value() const { return Text(Value.view()); }
  constexpr bool operator==(const FixedText&) const = default;
};

template <bool Value>
struct FixedBool {
  constexpr bool value() const { return Value; }
  constexpr bool operator==(const FixedBool&) const = default;
};

template <std::int64_t Value>
struct FixedInt {
  constexpr std::int64_t value() const { return Value; }
  constexpr bool operator==(const FixedInt&) const = default;
};

// Always absent.
template <class T>
struct FixedAbsent {
  constexpr std::optional<T> value() const { return std::nullopt; }
  constexpr bool operator==(const FixedAbsent&) const = default;
};

// Always the empty collection of type C.
template <class C>
struct FixedEmpty {
  C value() const { return C(); }
  constexpr bool operator==(const FixedEmpty&) const = default;
};

template <class T>
concept FixedField = requires(const T& f) { f.value(); } && std::is_empty_v<T>;

// The build's version.
inline constexpr TextLiteral kAppVersion = U"0.6.82";

}  // namespace app
