#include "app/store/db/condition.h"

#include <stdexcept>

namespace app {

Condition Condition::equals(const ModelEntity& entity, const ModelProperty& property, ColumnValue value) {
  if (!property.indexed()) {
    throw std::invalid_argument("property " + std::string(property.name) + " has no index to query");
  }
  Condition condition;
  condition.entityId_ = entity.id;
  condition.terms_.push_back(Term{&property, std::move(value)});
  return condition;
}

Condition Condition::equals(const ModelEntity& entity, std::string_view property, ColumnValue value) {
  return equals(entity, entity.property(property), std::move(value));
}

}  // namespace app
