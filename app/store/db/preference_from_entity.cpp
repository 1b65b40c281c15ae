#include "app/store/db/preference_from_entity.h"

#include "base/json.h"

namespace app {

namespace {

constexpr std::size_t kMaxJsonDepth = 64;

}  // namespace

Preference preferenceFromEntity(const UserPreferenceEntity& entity, const TaggedLogger& logger) {
  base::JsonParseError error;
  base::Json value = base::parse_json(entity.valueJson, error, kMaxJsonDepth);
  if (value.is_discarded()) {
    logger.warning("A stored preference value is not readable JSON and reads as absent");
    value = nullptr;
  }
  return Preference({.name = entity.name,
                     .value = JsonValue(std::move(value)),
                     .editable = entity.editable,
                     .reasonIfNotEditable = entity.reasonIfNotEditable,
                     .locked = entity.locked,
                     .hidden = entity.hidden});
}

}  // namespace app
