#pragma once
// A record: an immutable value built once from its fields, given by name,
// with a string form, equality and hash generated from one field list.
//
//   struct AppExitStateFields {
//     bool closesToTray = false;
//     bool isQuitting = false;
//   };
//   APP_RECORD(AppExitState, closesToTray, isQuitting);
//
//   const AppExitState state({.closesToTray = true, .isQuitting = false});
//   state->closesToTray;                 // read-only
//   state.toString();                    // "AppExitState(closesToTray: true, isQuitting: false)"
//
// The field list gives the declaration order that the string form, the
// equality (which stops at the first unequal field) and the hash follow.
// A record that departs from the convention says so in its fields struct:
//   - `static constexpr bool kValueEquality = false;` — no value equality:
//     the record has no operator== and no hash;
//   - `auto equalityKey() const` — equality and hash over these values
//     instead of every field (a std::tuple, compared in order);
//   - `void appendOwnString(std::string&) const` — a string form of its own;
//   - `static constexpr bool kTypeNameOnly = true;` — no string form of its
//     own and none generated: it prints as its type name alone, so that
//     nothing it holds reaches a log;
//   - `static constexpr bool kSharedFields = true;` — copies share one
//     immutable fields value instead of copying it (for large records
//     copied in bulk on hot paths, such as the edit ledger's windows).
//
// A variant of a closed family is a record of its own named
// "Family.variant" (APP_RECORD_NAMED); the family is a std::variant of its
// variants, so different variants are never equal. The string form, equality
// and hash are compiled once per record, in the .cpp of its group
// (APP_RECORD_INSTANCE).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/describe/class.hpp>

#include "app/store/records/values.h"

namespace app {

template <class F>
concept HasValueEquality = !requires { F::kValueEquality; } || F::kValueEquality;

template <class F>
concept HasSharedFields = requires { F::kSharedFields; } && F::kSharedFields;

namespace record_detail {

// The fields held by value: a copy copies them.
template <class F, bool Shared = HasSharedFields<F>>
class FieldsHolder {
 public:
  FieldsHolder() = default;
  explicit FieldsHolder(F fields) : fields_(std::move(fields)) {}
  const F& get() const noexcept { return fields_; }

 private:
  F fields_;
};

// The fields shared by every copy. They never change once built, so a copy
// is a reference count; a default or moved-from record reads as default
// fields.
template <class F>
class FieldsHolder<F, true> {
 public:
  FieldsHolder() = default;
  explicit FieldsHolder(F fields) : fields_(std::make_shared<const F>(std::move(fields))) {}
  const F& get() const noexcept { return fields_ ? *fields_ : defaults(); }
  bool sameAs(const FieldsHolder& other) const noexcept { return fields_ == other.fields_; }

 private:
  static const F& defaults() noexcept {
    static const F kDefaults{};
    return kDefaults;
  }
  std::shared_ptr<const F> fields_;
};

}  // namespace record_detail

template <class F>
class Record {
 public:
  using Fields = F;

  Record() = default;
  Record(F fields) : fields_(std::move(fields)) {}

  const F* operator->() const noexcept { return &fields_.get(); }
  const F& fields() const noexcept { return fields_.get(); }

  std::string toString() const;
  bool equals(const Record& other) const
    requires HasValueEquality<F>;
  std::size_t hashValue() const
    requires HasValueEquality<F>;

  friend bool operator==(const Record& a, const Record& b)
    requires HasValueEquality<F>
  {
    return a.equals(b);
  }

 private:
  record_detail::FieldsHolder<F> fields_;
};

// The record's type name, as APP_RECORD declared it.
template <class F>
constexpr std::string_view typeName() {
  return recordTypeName(static_cast<const F*>(nullptr));
}

// Equality with any other value: false whenever the types differ.
template <class A, class B>
bool equalsAny(const A& a, const B& b) {
  if constexpr (std::is_same_v<A, B>) {
    return a == b;
  } else {
    return false;
  }
}

}  // namespace app

template <class F>
  requires app::HasValueEquality<F>
struct std::hash<app::Record<F>> {
  std::size_t operator()(const app::Record<F>& record) const { return record.hashValue(); }
};

#define APP_RECORD_NAMED(Name, Text, ...)                                                    \
  BOOST_DESCRIBE_STRUCT(Name##Fields, (), (__VA_ARGS__))                                     \
  constexpr std::string_view recordTypeName(const Name##Fields*) { return Text; }            \
  using Name = ::app::Record<Name##Fields>;                                                  \
  extern template class ::app::Record<Name##Fields>

#define APP_RECORD(Name, ...) APP_RECORD_NAMED(Name, #Name, __VA_ARGS__)

#define APP_RECORD_INSTANCE(Name) template class ::app::Record<Name##Fields>
