/*
 * Turns a preference list in JSON into records and replaces the whole cache with them, provided
 * nothing has touched the cache since the caller took its counter. The caller gets the counter
 * from changeCounter() before its request and hands it back to writePreferences() with the reply.
 * Parsing finishes before the cache is written, so a malformed list leaves the old rows in place.
 */
#include "app/account/settings/preferences_writer.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "app/account/settings/preferences_local_data_source.h"
#include "app/core/failures/failures.h"
#include "app/core/logging/logging_service.h"
#include "base/json.h"

namespace app {

namespace {

constexpr std::string_view kTag = "PreferencesWriter";

// A missing key and an explicit null both give `absent`; anything else must be a real boolean, so
// 0 or "true" throws.
bool flag(const base::Json& item, const char* key, bool absent) {
  const auto found = item.find(key);
  if (found == item.end() || found->is_null()) return absent;
  if (!found->is_boolean()) throw std::invalid_argument(std::string("user_preferences.") + key + " is not a boolean");
  return found->get<bool>();
}

}  // namespace

// Null gives an empty set, which clears the cache when written. One malformed entry rejects the
// whole list, so that a partial list does not replace complete rows.
Preferences preferencesFromJson(const base::Json& list) {
  std::vector<Preference> entries;
  if (list.is_null()) return Preferences(PreferencesFields{});
  if (!list.is_array()) throw std::invalid_argument("user_preferences is not a list");
  for (const base::Json& item : list) {
    if (!item.is_object()) throw std::invalid_argument("user_preferences holds a non-object");
    const auto name = item.find("name");
    if (name == item.end() || !name->is_string()) throw std::invalid_argument("user_preferences.name is not text");
    std::optional<Text> reason;
    const auto found = item.find("reason_if_not_editable");
    if (found != item.end() && !found->is_null()) {
      if (!found->is_string()) throw std::invalid_argument("user_preferences.reason_if_not_editable is not text");
      reason = toText(found->get<std::string>());
    }
    // The value may be of any JSON type and is not checked here; whoever reads the preference has
    // to judge it.
    const auto value = item.find("value");
    entries.push_back(Preference({
        .name = toText(name->get<std::string>()),
        .value = value == item.end() ? JsonValue() : JsonValue(*value),
        .editable = flag(item, "editable", true),
        .reasonIfNotEditable = std::move(reason),
        .locked = flag(item, "locked", false),
        .hidden = flag(item, "hidden", false),
    }));
  }
  return Preferences({.entries = List<Preference>(std::move(entries))});
}

// None while a push is under way, and a request begun with none has its reply skipped later.
std::optional<std::uint64_t> CachedPreferencesWriter::changeCounter() const { return local_.writeToken(); }

// With snapshot 4, a local change raises the counter to 5 and the reply is dropped. A dropped
// reply counts as success, since the cache already holds something newer. There is no co_await
// between the comparison and replaceAll(), so no other coroutine on this thread can slip in
// between.
QCoro::Task<Outcome<Unit>> CachedPreferencesWriter::writePreferences(base::Json preferences,
                                                                     std::optional<std::uint64_t> snapshot) {
  const std::optional<std::uint64_t> now = local_.writeToken();
  if (!snapshot || !now || *snapshot != *now) {
    logging_.debug("Skipped stale preference refresh", kTag);
    co_return Unit{};
  }
  std::optional<Preferences> read;
  try {
    read = preferencesFromJson(preferences);
    // Raises the revision itself, so the same snapshot cannot be used for a second write.
    local_.replaceAll(*read);
  } catch (const std::exception& error) {
    co_return makeFailure<StorageFailure>(std::string("Failed to cache user preferences: ") + error.what());
  }
  std::string names;
  for (const Preference& preference : (*read)->entries) names += (names.empty() ? "" : ", ") + toUtf8(preference->name);
  logging_.debug("Persisted " + std::to_string((*read)->entries.size()) + " user preference(s) from /user_info: " + names,
                 kTag);
  co_return Unit{};
}

}  // namespace app
