#pragma once
// A query condition: equalities on indexed properties of one entity,
// joined by AND. Only indexed properties have columns to compare.
#include <string>
#include <utility>
#include <vector>

#include "app/store/db/entity_binding.h"
#include "app/store/db/store_model.h"

namespace app {

class Condition {
 public:
  struct Term {
    const ModelProperty* property;
    ColumnValue value;
  };

  // Throws std::invalid_argument for a property without an index. Out of
  // line: inlined into its callers, g++ 12 at -O3 takes the moved value's
  // variant for uninitialised.
  static Condition equals(const ModelEntity& entity, const ModelProperty& property, ColumnValue value);
  static Condition equals(const ModelEntity& entity, std::string_view property, ColumnValue value);

  // Both conditions must hold; throws std::invalid_argument across entities.
  Condition operator&&(const Condition& other) const {
    if (other.entityId_ != entityId_) throw std::invalid_argument("conditions of different entities");
    Condition joined = *this;
    joined.terms_.insert(joined.terms_.end(), other.terms_.begin(), other.terms_.end());
    return joined;
  }

  int entityId() const { return entityId_; }
  const std::vector<Term>& terms() const { return terms_; }

 private:
  int entityId_ = 0;
  std::vector<Term> terms_;
};

}  // namespace app
