#pragma once
// The table every enumeration of the module carries: its name, its members
// in declaration order (the order the module iterates them in), the text
// form "Enum.member" of log lines and record text forms, and lookup by
// member name (the stored form of the local database). Enumerations that
// cross a boundary also carry their wire texts (EnumWire): the texts that
// travel, and the member an unlisted text decodes to, where the protocol
// names one; without one an unlisted text decodes to nothing, never to a
// guess.
#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/describe/enum.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

namespace app {

// An enumeration with its table. A member whose name is a C++ keyword is
// spelled with a trailing underscore (`delete_`); its name is "delete".
#define APP_ENUM(Name, ...)                \
  BOOST_DEFINE_ENUM_CLASS(Name, __VA_ARGS__) \
  constexpr std::string_view enumTypeName(Name) { return #Name; }

// An enumeration that belongs to one component; its name in text forms
// begins with an underscore.
#define APP_ENUM_OWN(Name, ...)            \
  BOOST_DEFINE_ENUM_CLASS(Name, __VA_ARGS__) \
  constexpr std::string_view enumTypeName(Name) { return "_" #Name; }

template <class E>
concept AppEnum = std::is_enum_v<E> && requires(E e) {
  { enumTypeName(e) } -> std::same_as<std::string_view>;
};

namespace enum_detail {

template <class E>
inline constexpr std::size_t kMemberCount = boost::mp11::mp_size<boost::describe::describe_enumerators<E>>::value;

constexpr std::string_view spelling(std::string_view identifier) {
  return identifier.ends_with('_') ? identifier.substr(0, identifier.size() - 1) : identifier;
}

template <class E>
constexpr std::array<std::string_view, kMemberCount<E>> names() {
  std::array<std::string_view, kMemberCount<E>> out{};
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>(
      [&](auto D) { out[static_cast<std::size_t>(D.value)] = spelling(D.name); });
  return out;
}

template <class E>
constexpr std::array<E, kMemberCount<E>> members() {
  std::array<E, kMemberCount<E>> out{};
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>(
      [&](auto D) { out[static_cast<std::size_t>(D.value)] = D.value; });
  return out;
}

template <class E>
inline constexpr auto kNames = names<E>();
template <class E>
inline constexpr auto kMembers = members<E>();

}  // namespace enum_detail

// Every member in declaration order.
template <AppEnum E>
constexpr std::span<const E> allMembers() {
  return enum_detail::kMembers<E>;
}

// Empty for a value that is none of the members (an unchecked cast).
template <AppEnum E>
constexpr std::string_view memberName(E member) {
  const auto index = static_cast<std::size_t>(member);
  return index < enum_detail::kNames<E>.size() ? enum_detail::kNames<E>[index] : std::string_view();
}

// "Enum.member".
template <AppEnum E>
std::string textForm(E member) {
  std::string out(enumTypeName(member));
  out += '.';
  out += memberName(member);
  return out;
}

template <AppEnum E>
constexpr std::optional<E> memberByName(std::string_view name) {
  for (std::size_t i = 0; i < enum_detail::kNames<E>.size(); ++i) {
    if (enum_detail::kNames<E>[i] == name) return enum_detail::kMembers<E>[i];
  }
  return std::nullopt;
}

// How a wire text is folded before it is looked up.
enum class TextFold { none, lower, upper };

template <class E>
struct WireText {
  std::string_view text;
  E member;
};

// Specialised, through the macros below, for each enumeration with a wire
// form.
template <class E>
struct EnumWire;

// The listed texts travel; a text that is not listed decodes to Fallback
// (a member, or std::nullopt for none). The first text listed for a member
// is the one written.
#define APP_ENUM_WIRE(Name, Fold, Fallback, ...)                 \
  template <>                                                    \
  struct EnumWire<Name> {                                        \
    using enum Name;                                             \
    static constexpr bool kByName = false;                       \
    static constexpr TextFold kFold = TextFold::Fold;            \
    static constexpr std::optional<Name> kFallback = Fallback;   \
    static constexpr WireText<Name> kTexts[] = {__VA_ARGS__};    \
  }

// The member names themselves travel.
#define APP_ENUM_WIRE_NAMES(Name, Fold, Fallback)              \
  template <>                                                  \
  struct EnumWire<Name> {                                      \
    using enum Name;                                           \
    static constexpr bool kByName = true;                      \
    static constexpr TextFold kFold = TextFold::Fold;          \
    static constexpr std::optional<Name> kFallback = Fallback; \
  }

template <class E>
concept WireEnum = AppEnum<E> && requires { EnumWire<E>::kByName; };

namespace enum_detail {
inline std::string folded(std::string_view text, TextFold fold) {
  std::string out(text);
  for (char& c : out) {
    if (fold == TextFold::lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (fold == TextFold::upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}
}  // namespace enum_detail

// The member a wire text stands for, else the fallback.
template <WireEnum E>
std::optional<E> decodeWire(std::string_view text) {
  using Wire = EnumWire<E>;
  const std::string key = enum_detail::folded(text, Wire::kFold);
  if constexpr (Wire::kByName) {
    if (const std::optional<E> member = memberByName<E>(key)) return member;
  } else {
    for (const WireText<E>& entry : Wire::kTexts) {
      if (entry.text == key) return entry.member;
    }
  }
  return Wire::kFallback;
}

// The text written for a member.
template <WireEnum E>
constexpr std::string_view wireText(E member) {
  using Wire = EnumWire<E>;
  if constexpr (!Wire::kByName) {
    for (const WireText<E>& entry : Wire::kTexts) {
      if (entry.member == member) return entry.text;
    }
  }
  return memberName(member);
}

}  // namespace app
