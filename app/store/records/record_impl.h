/*
 * Walks a record's public fields through Boost.Describe to give it a text form, equality and a
 * hash. Equality and hash make the same choice: the fields' equalityKey() when there is one,
 * otherwise the listed public fields in turn. That shared choice must stay in step, or equal
 * records could hash differently. Both exist only for field structs with value equality, while
 * toString() has no such condition.
 */
#pragma once
// The generated members of Record, for the .cpp files that instantiate
// records (APP_RECORD_INSTANCE); everything else includes record.h only.
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include "app/store/records/record.h"

namespace app {

namespace record_detail {

// Without mod_static or mod_inherited the list leaves out static constants such as kValueEquality
// and whatever a base struct declares.
template <class F>
using FieldList = boost::describe::describe_members<F, boost::describe::mod_public>;

// A field named after a C++ keyword carries a trailing underscore.
inline std::string_view fieldName(std::string_view identifier) {
  // An empty name fails ends_with, so size() - 1 cannot wrap. One underscore goes: "default_"
  // gives "default".
  return identifier.ends_with('_') ? identifier.substr(0, identifier.size() - 1) : identifier;
}

template <class F>
concept HasEqualityKey = requires(const F& f) { f.equalityKey(); };

template <class F>
concept HasOwnString = requires(const F& f, std::string& out) { f.appendOwnString(out); };

// The first clause asks only that the constant exists; the second then reads its value, so a
// constant set to false does not count.
template <class F>
concept TypeNameOnly = requires { F::kTypeNameOnly; } && F::kTypeNameOnly;

}  // namespace record_detail

template <class F>
std::string Record<F>::toString() const {
  std::string out;
  // Tested first, so appendOwnString wins for a type that also sets kTypeNameOnly.
  if constexpr (record_detail::HasOwnString<F>) {
    fields().appendOwnString(out);
  } else if constexpr (record_detail::TypeNameOnly<F>) {
    out += typeName<F>();
  } else {
    out += typeName<F>();
    out += '(';
    bool first = true;
    boost::mp11::mp_for_each<record_detail::FieldList<F>>([&](auto field) {
      if (!first) out += ", ";
      first = false;
      out += record_detail::fieldName(field.name);
      out += ": ";
      appendValue(out, fields().*field.pointer);
    });
    out += ')';
  }
  return out;
}

template <class F>
bool Record<F>::equals(const Record& other) const
  requires HasValueEquality<F>
{
  if constexpr (HasSharedFields<F>) {
    // A match settles the answer at once; a mismatch proves nothing, so the values are still
    // compared.
    if (fields_.sameAs(other.fields_)) return true;
  }
  if constexpr (record_detail::HasEqualityKey<F>) {
    return sameValue(fields().equalityKey(), other.fields().equalityKey());
  } else {
    bool equal = true;
    boost::mp11::mp_for_each<record_detail::FieldList<F>>([&](auto field) {
      // mp_for_each cannot stop early, so the && skips the remaining sameValue calls after the
      // first difference.
      equal = equal && sameValue(fields().*field.pointer, other.fields().*field.pointer);
    });
    return equal;
  }
}

template <class F>
std::size_t Record<F>::hashValue() const
  requires HasValueEquality<F>
{
  // Starting from the type name lets records of different types with the same field values hash
  // differently.
  std::size_t seed = std::hash<std::string_view>{}(typeName<F>());
  if constexpr (record_detail::HasEqualityKey<F>) {
    return hashMix(seed, hashOf(fields().equalityKey()));
  } else {
    boost::mp11::mp_for_each<record_detail::FieldList<F>>(
        [&](auto field) { seed = hashMix(seed, hashOf(fields().*field.pointer)); });
    return seed;
  }
}

}  // namespace app
