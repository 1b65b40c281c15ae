#pragma once
// The string form, equality and hash of every kind of field value. Records
// build their own from these, field by field (record.h).
//
// String form: text unchanged, absent as null, true/false, integers in
// decimal, reals in the shortest form that reads back (always with a
// fraction or an exponent), an enumeration member as "Enum.member", a
// record as its own form, [a, b] for a list, {a, b} for a set, {k: v} for a
// map, the time point and duration forms of time_point.h, and a fixed mask
// for a secret.
//
// Equality: reals are equal when their bits are identical or they compare
// equal (a NaN equals the same NaN, 0.0 equals -0.0); lists element by
// element in order; sets and maps whatever the order; absent equals only
// absent; an identity field equals the same object only; a field fixed by
// the build always equals itself. Equal values hash alike.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "app/store/enums/enum_table.h"
#include "app/store/records/collections.h"
#include "app/store/records/fixed.h"
#include "app/store/records/hash_mix.h"
#include "app/store/records/json_value.h"
#include "app/store/records/shared.h"
#include "app/store/records/text.h"
#include "app/store/records/time_point.h"
#include "base/secret.h"

namespace app {

template <class F>
class Record;

// A real compared as a number only: a NaN equals nothing, not even itself,
// and 0.0 equals -0.0.
struct PlainNumber {
  double value = 0.0;
};

// What a secret prints as, whatever it holds.
inline constexpr std::string_view kSecretMask = "********";

void appendValue(std::string& out, bool value);
void appendValue(std::string& out, std::int64_t value);
void appendValue(std::string& out, double value);
void appendValue(std::string& out, const Text& value);
void appendValue(std::string& out, const TimePoint& value);
void appendValue(std::string& out, const Duration& value);
void appendValue(std::string& out, const base::Secret& value);
void appendValue(std::string& out, const JsonValue& value);
void appendValue(std::string& out, const JsonMap& value);
template <AppEnum E>
void appendValue(std::string& out, E value);
template <class T>
void appendValue(std::string& out, const std::optional<T>& value);
template <class... T>
void appendValue(std::string& out, const std::variant<T...>& value);
template <class T>
void appendValue(std::string& out, const List<T>& value);
template <class T>
void appendValue(std::string& out, const Set<T>& value);
template <class K, class V>
void appendValue(std::string& out, const Map<K, V>& value);
template <class T>
void appendValue(std::string& out, const Shared<T>& value);
template <FixedField T>
void appendValue(std::string& out, const T& value);
template <class F>
void appendValue(std::string& out, const Record<F>& value);

bool sameValue(bool a, bool b);
bool sameValue(std::int64_t a, std::int64_t b);
bool sameValue(double a, double b);
bool sameValue(PlainNumber a, PlainNumber b);
bool sameValue(const Text& a, const Text& b);
bool sameValue(const TimePoint& a, const TimePoint& b);
bool sameValue(const Duration& a, const Duration& b);
bool sameValue(const base::Secret& a, const base::Secret& b);
bool sameValue(const JsonValue& a, const JsonValue& b);
bool sameValue(const JsonMap& a, const JsonMap& b);
template <AppEnum E>
bool sameValue(E a, E b);
template <class T>
bool sameValue(const std::optional<T>& a, const std::optional<T>& b);
template <class... T>
bool sameValue(const std::variant<T...>& a, const std::variant<T...>& b);
template <class T>
bool sameValue(const List<T>& a, const List<T>& b);
template <class T>
bool sameValue(const Set<T>& a, const Set<T>& b);
template <class K, class V>
bool sameValue(const Map<K, V>& a, const Map<K, V>& b);
template <class T>
bool sameValue(const Shared<T>& a, const Shared<T>& b);
template <FixedField T>
bool sameValue(const T& a, const T& b);
template <class F>
bool sameValue(const Record<F>& a, const Record<F>& b);
template <class... T>
bool sameValue(const std::tuple<T...>& a, const std::tuple<T...>& b);

std::size_t hashOf(bool value);
std::size_t hashOf(std::int64_t value);
std::size_t hashOf(double value);
std::size_t hashOf(PlainNumber value);
std::size_t hashOf(const Text& value);
std::size_t hashOf(const TimePoint& value);
std::size_t hashOf(const Duration& value);
std::size_t hashOf(const base::Secret& value);
std::size_t hashOf(const JsonValue& value);
std::size_t hashOf(const JsonMap& value);
template <AppEnum E>
std::size_t hashOf(E value);
template <class T>
std::size_t hashOf(const std::optional<T>& value);
template <class... T>
std::size_t hashOf(const std::variant<T...>& value);
template <class T>
std::size_t hashOf(const List<T>& value);
template <class T>
std::size_t hashOf(const Set<T>& value);
template <class K, class V>
std::size_t hashOf(const Map<K, V>& value);
template <class T>
std::size_t hashOf(const Shared<T>& value);
template <FixedField T>
std::size_t hashOf(const T& value);
template <class F>
std::size_t hashOf(const Record<F>& value);
template <class... T>
std::size_t hashOf(const std::tuple<T...>& value);

// The string form of any value.
template <class T>
std::string toString(const T& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

// ---------------------------------------------------------------------------
// Definitions of the templates declared above.

namespace values_detail {
template <class Range>
void appendItems(std::string& out, const Range& items, char open, char close) {
  out += open;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    appendValue(out, item);
  }
  out += close;
}
}  // namespace values_detail

template <AppEnum E>
void appendValue(std::string& out, E value) {
  out += enumTypeName(value);
  out += '.';
  out += memberName(value);
}

template <class T>
void appendValue(std::string& out, const std::optional<T>& value) {
  if (value) {
    appendValue(out, *value);
  } else {
    out += "null";
  }
}

template <class... T>
void appendValue(std::string& out, const std::variant<T...>& value) {
  std::visit([&](const auto& alternative) { appendValue(out, alternative); }, value);
}

template <class T>
void appendValue(std::string& out, const List<T>& value) {
  values_detail::appendItems(out, value, '[', ']');
}

template <class T>
void appendValue(std::string& out, const Set<T>& value) {
  values_detail::appendItems(out, value, '{', '}');
}

template <class K, class V>
void appendValue(std::string& out, const Map<K, V>& value) {
  out += '{';
  bool first = true;
  for (const auto& [key, item] : value) {
    if (!first) out += ", ";
    first = false;
    appendValue(out, key);
    out += ": ";
    appendValue(out, item);
  }
  out += '}';
}

template <class T>
void appendValue(std::string& out, const Shared<T>& value) {
  if (value) {
    appendValue(out, *value);
  } else {
    out += "null";
  }
}

template <FixedField T>
void appendValue(std::string& out, const T& value) {
  appendValue(out, value.value());
}

template <class F>
void appendValue(std::string& out, const Record<F>& value) {
  out += value.toString();
}

template <AppEnum E>
bool sameValue(E a, E b) {
  return a == b;
}

template <class T>
bool sameValue(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a || !b) return !a && !b;
  return sameValue(*a, *b);
}

template <class... T>
bool sameValue(const std::variant<T...>& a, const std::variant<T...>& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& left) {
        using Alternative = std::decay_t<decltype(left)>;
        return sameValue(left, std::get<Alternative>(b));
      },
      a);
}

template <class T>
bool sameValue(const List<T>& a, const List<T>& b) {
  if (a.storage() == b.storage()) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameValue(a[i], b[i])) return false;
  }
  return true;
}

template <class T>
bool Set<T>::contains(const T& item) const {
  for (const T& own : *this) {
    if (sameValue(own, item)) return true;
  }
  return false;
}

template <class T>
Set<T>::Set(Storage&& items) {
  Storage unique;
  unique.reserve(items.size());
  for (T& item : items) {
    bool seen = false;
    for (const T& kept : unique) {
      if (sameValue(kept, item)) {
        seen = true;
        break;
      }
    }
    if (!seen) unique.push_back(std::move(item));
  }
  if (!unique.empty()) items_ = std::make_shared<const Storage>(std::move(unique));
}

template <class T>
bool sameValue(const Set<T>& a, const Set<T>& b) {
  if (a.storage() == b.storage()) return true;
  if (a.size() != b.size()) return false;
  for (const T& item : a) {
    if (!b.contains(item)) return false;
  }
  return true;
}

template <class K, class V>
Map<K, V>::Map(Storage&& entries) {
  Storage unique;
  unique.reserve(entries.size());
  for (Entry& entry : entries) {
    bool replaced = false;
    for (Entry& kept : unique) {
      if (sameValue(kept.first, entry.first)) {
        kept.second = std::move(entry.second);
        replaced = true;
        break;
      }
    }
    if (!replaced) unique.push_back(std::move(entry));
  }
  if (!unique.empty()) entries_ = std::make_shared<const Storage>(std::move(unique));
}

template <class K, class V>
const V* Map<K, V>::find(const K& key) const {
  for (const Entry& entry : *this) {
    if (sameValue(entry.first, key)) return &entry.second;
  }
  return nullptr;
}

template <class K, class V>
bool sameValue(const Map<K, V>& a, const Map<K, V>& b) {
  if (a.storage() == b.storage()) return true;
  if (a.size() != b.size()) return false;
  for (const auto& [key, item] : a) {
    const V* other = b.find(key);
    if (!other || !sameValue(item, *other)) return false;
  }
  return true;
}

template <class T>
bool sameValue(const Shared<T>& a, const Shared<T>& b) {
  return a == b;
}

template <FixedField T>
bool sameValue(const T&, const T&) {
  return true;
}

template <class F>
bool sameValue(const Record<F>& a, const Record<F>& b) {
  return a.equals(b);
}

template <class... T>
bool sameValue(const std::tuple<T...>& a, const std::tuple<T...>& b) {
  // In order; the first unequal element decides.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (sameValue(std::get<I>(a), std::get<I>(b)) && ...);
  }(std::index_sequence_for<T...>{});
}

template <AppEnum E>
std::size_t hashOf(E value) {
  return std::hash<std::size_t>{}(static_cast<std::size_t>(value));
}

template <class T>
std::size_t hashOf(const std::optional<T>& value) {
  return value ? hashMix(1, hashOf(*value)) : 0x61627365ULL;
}

template <class... T>
std::size_t hashOf(const std::variant<T...>& value) {
  return std::visit([&](const auto& alternative) { return hashMix(value.index(), hashOf(alternative)); }, value);
}

template <class T>
std::size_t hashOf(const List<T>& value) {
  std::size_t seed = 0x6c697374ULL;
  for (const T& item : value) seed = hashMix(seed, hashOf(item));
  return seed;
}

template <class T>
std::size_t hashOf(const Set<T>& value) {
  std::size_t sum = 0;
  for (const T& item : value) sum += hashOf(item);
  return hashMix(0x736574ULL, hashMix(sum, value.size()));
}

template <class K, class V>
std::size_t hashOf(const Map<K, V>& value) {
  std::size_t sum = 0;
  for (const auto& [key, item] : value) sum += hashMix(hashOf(key), hashOf(item));
  return hashMix(0x6d6170ULL, hashMix(sum, value.size()));
}

template <class T>
std::size_t hashOf(const Shared<T>& value) {
  return value.hash();
}

template <FixedField T>
std::size_t hashOf(const T&) {
  return 0x6669786564ULL;
}

template <class F>
std::size_t hashOf(const Record<F>& value) {
  return value.hashValue();
}

template <class... T>
std::size_t hashOf(const std::tuple<T...>& value) {
  std::size_t seed = 0x7475706c65ULL;
  std::apply([&](const auto&... item) { ((seed = hashMix(seed, hashOf(item))), ...); }, value);
  return seed;
}

}  // namespace app
