#pragma once
// A query condition: equalities on indexed properties of one entity,
// joined by AND. Only indexed properties have columns to compare.
#include <stdexcept>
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

  // Throws std::invalid_argument for a property without an index.
  static Condition equals(const ModelEntity& entity, const ModelProperty& property, ColumnValue value) {
    if (!property.indexed()) {
      throw std::invalid_argument("property " + std::string(property.name) + " has no index to query");
    }
    Condition condition;
    condition.entityId_ = entity.id;
    condition.terms_.push_back(Term{&property, std::move(value)});
    return condition;
  }
  static Condition equals(const ModelEntity& entity, std::string_view property, ColumnValue value) {
    return equals(entity, entity.property(property), std::move(value));
  }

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
