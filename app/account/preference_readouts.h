#pragma once
// The server's preferences as cached in the local store, turned into the
// values screens use, and the three read-outs of the no-auto-punctuation
// setting. A preference that is not cached behaves as an ordinary user
// setting: shown, editable, not locked.
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/store/db/entities.h"
#include "app/store/records/preference_records.h"

namespace app {

class LoggingService;

inline constexpr std::string_view kNoAutoPunctuationPreference = "dareduziv_no_auto_punctuation";

class PreferenceFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws PreferenceFormatError when valueJson is not JSON text.
Preference preferenceFromEntity(const UserPreferenceEntity& entity);

// The local preference cache; none when there is no local cache.
class CachedPreferenceSource {
 public:
  virtual ~CachedPreferenceSource() = default;
  virtual std::optional<std::vector<UserPreferenceEntity>> cachedPreferenceEntities() const = 0;
};

// Every cached entry; a value that is not JSON reads as null with one
// warning, keeping that entry's flags and every other entry (one bad value
// must not drop an administrator's lock on another, or its own).
std::optional<Preferences> readCachedPreferences(const CachedPreferenceSource& source, LoggingService& logging);

bool noAutoPunctuationEditable(const CachedPreferenceSource& source, LoggingService& logging);
bool noAutoPunctuationLocked(const CachedPreferenceSource& source, LoggingService& logging);
bool noAutoPunctuationHidden(const CachedPreferenceSource& source, LoggingService& logging);

}  // namespace app
