#include "app/account/preference_readouts.h"

#include <exception>
#include <string>

#include "app/core/logging/logging_service.h"
#include "base/json.h"

namespace app {

namespace {

constexpr std::string_view kTag = "Preferences";

Preference withValue(const UserPreferenceEntity& entity, JsonValue value) {
  return Preference({
      .name = entity.name,
      .value = std::move(value),
      .editable = entity.editable,
      .reasonIfNotEditable = entity.reasonIfNotEditable,
      .locked = entity.locked,
      .hidden = entity.hidden,
  });
}

std::optional<Preference> noAutoPunctuation(const CachedPreferenceSource& source, LoggingService& logging) {
  const auto cached = readCachedPreferences(source, logging);
  if (!cached) return std::nullopt;
  const Text wanted = toText(kNoAutoPunctuationPreference);
  for (const Preference& preference : (*cached)->entries) {
    if (preference->name == wanted) return preference;
  }
  return std::nullopt;
}

}  // namespace

Preference preferenceFromEntity(const UserPreferenceEntity& entity) {
  base::JsonParseError error;
  base::Json value = base::parse_outside_json(entity.valueJson, error);
  if (value.is_discarded()) {
    throw PreferenceFormatError("the value of preference \"" + toUtf8(entity.name) + "\" is not JSON");
  }
  return withValue(entity, JsonValue(std::move(value)));
}

std::optional<Preferences> readCachedPreferences(const CachedPreferenceSource& source, LoggingService& logging) {
  const auto entities = source.cachedPreferenceEntities();
  if (!entities) return std::nullopt;
  std::vector<Preference> entries;
  entries.reserve(entities->size());
  // A value that is not JSON reads as null, its flags kept: failing the
  // whole read would give every preference its default, so one corrupt
  // row would show a setting the organisation locked as unlocked and
  // editable.
  for (const UserPreferenceEntity& entity : *entities) {
    try {
      entries.push_back(preferenceFromEntity(entity));
    } catch (const PreferenceFormatError& error) {
      logging.warning(std::string(error.what()) + "; read as null", kTag, LogDetails{});
      entries.push_back(withValue(entity, JsonValue()));
    }
  }
  return Preferences({.entries = List<Preference>(std::move(entries))});
}

bool noAutoPunctuationEditable(const CachedPreferenceSource& source, LoggingService& logging) {
  const auto preference = noAutoPunctuation(source, logging);
  return preference ? (*preference)->editable : true;
}

bool noAutoPunctuationLocked(const CachedPreferenceSource& source, LoggingService& logging) {
  const auto preference = noAutoPunctuation(source, logging);
  return preference ? (*preference)->locked : false;
}

bool noAutoPunctuationHidden(const CachedPreferenceSource& source, LoggingService& logging) {
  const auto preference = noAutoPunctuation(source, logging);
  return preference ? (*preference)->hidden : false;
}

}  // namespace app
