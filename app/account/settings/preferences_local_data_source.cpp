/*
 * Wraps the stored preference rows and keeps a revision beside them in memory. Writers change the
 * rows first and then go through notifyChanged(), so listeners that read back find the new state.
 * Beginning and ending a push also raise the revision, which makes a token taken before a push
 * stale even if no row changed: token 7 becomes 8 at beginPush() and 9 at endPush().
 */
#include "app/account/settings/preferences_local_data_source.h"

#include <string>

#include "app/core/logging/logging_service.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store_errors.h"
#include "base/json.h"

namespace app {

namespace {

constexpr std::string_view kTag = "PreferencesLocalDS";

}  // namespace

UserPreferenceEntity userPreferenceEntityFromPreference(const Preference& preference, std::int64_t id) {
  return UserPreferenceEntity{
      .id = id,
      .tarvikAccountId = 0,
      .name = preference->name,
      .valueJson = preference->value.get().dump(),
      .editable = preference->editable,
      .reasonIfNotEditable = preference->reasonIfNotEditable,
      .locked = preference->locked,
      .hidden = preference->hidden,
  };
}

// Compares names exactly, going through the entries in order, so the first of any duplicates wins.
std::optional<Preference> findPreference(const Preferences& preferences, std::string_view name) {
  const Text wanted = toText(name);
  for (const Preference& preference : preferences->entries) {
    if (preference->name == wanted) return preference;
  }
  return std::nullopt;
}

PreferencesLocalDataSource::PreferencesLocalDataSource(UserScopedBox<UserPreferenceEntity>& box,
                                                       SecureStorage& secureStorage, LoggingService& logging)
    : box_(box), secureStorage_(secureStorage), logging_(logging) {}

// Only the signed-out StateError turns into an empty list; other exceptions reach the caller.
std::optional<std::vector<UserPreferenceEntity>> PreferencesLocalDataSource::cachedPreferenceEntities() const {
  try {
    return box_.query().find();
  } catch (const StateError&) {
    // Signed out: the account has nothing cached.
    return std::vector<UserPreferenceEntity>{};
  }
}

// Passes itself as the row source. A missing result becomes an empty set, so callers can loop over
// it without a check.
Preferences PreferencesLocalDataSource::readPreferences() {
  auto cached = readCachedPreferences(*this, logging_);
  return cached ? *cached : Preferences(PreferencesFields{});
}

std::vector<CachedPreference> PreferencesLocalDataSource::readAll() {
  std::vector<CachedPreference> out;
  // Held here: a range over a member of the returned temporary would
  // outlive it.
  const Preferences preferences = readPreferences();
  for (const Preference& preference : preferences->entries) {
    out.push_back(CachedPreference{.name = toUtf8(preference->name), .value = preference->value.get()});
  }
  return out;
}

// An empty set clears the cache and is still announced. If the box throws, the owner and the
// revision keep their old values.
void PreferencesLocalDataSource::replaceAll(const Preferences& preferences) {
  std::vector<UserPreferenceEntity> rows;
  std::string names;
  for (const Preference& preference : preferences->entries) {
    rows.push_back(userPreferenceEntityFromPreference(preference));
    if (!names.empty()) names += ", ";
    names += toUtf8(preference->name);
  }
  box_.replaceAll(rows);
  // Set before the announcement, so a listener that asks isForSignedInAccount() gets an answer
  // that fits the new rows.
  ownerAccountId_ = secureStorage_.accountId();
  logging_.debug("Cached " + std::to_string(rows.size()) + " user preference(s): " + names, kTag);
  notifyChanged();
}

std::optional<UserPreferenceEntity> PreferencesLocalDataSource::findEntityByName(std::string_view name) {
  return box_.query(box_.equals("name", std::string(name))).findFirst();
}

// Reusing the row's id is what makes this a replacement: with a row of id 12 the put overwrites
// 12, with none the id 0 adds a row.
void PreferencesLocalDataSource::upsert(const Preference& preference) {
  const std::optional<UserPreferenceEntity> existing = findEntityByName(toUtf8(preference->name));
  UserPreferenceEntity row = userPreferenceEntityFromPreference(preference, existing ? existing->id : 0);
  box_.put(row);
  notifyChanged();
}

// Raises the revision even when no row matched.
void PreferencesLocalDataSource::remove(std::string_view name) {
  box_.query(box_.equals("name", std::string(name))).remove();
  notifyChanged();
}

// The count goes up before the announcement, so writeToken() already answers none inside a
// listener.
void PreferencesLocalDataSource::beginPush() {
  ++pushesInFlight_;
  notifyChanged();
}

// Must follow each beginPush() exactly once. A missed call would leave the count above zero, and
// writeToken() would answer none from then on.
void PreferencesLocalDataSource::endPush() {
  --pushesInFlight_;
  notifyChanged();
}

std::optional<std::uint64_t> PreferencesLocalDataSource::writeToken() const {
  if (pushesInFlight_ != 0) return std::nullopt;
  return revision_;
}

// False until replaceAll() has run in this object's life, even if rows are already stored:
// upsert() does not set the owner.
bool PreferencesLocalDataSource::isForSignedInAccount() const {
  const std::optional<std::int64_t> accountId = secureStorage_.accountId();
  return accountId && ownerAccountId_ && *accountId == *ownerAccountId_;
}

// Later changes still raise the revision, so tokens go on working; only the announcements stop.
void PreferencesLocalDataSource::close() {
  closed_ = true;
  changes_.clear();
}

void PreferencesLocalDataSource::notifyChanged() {
  ++revision_;
  if (!closed_) changes_.notify(revision_);
}

}  // namespace app
