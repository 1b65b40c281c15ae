#pragma once
// Entries for the dictionary's tests, built field by field.
#include <cstdint>
#include <optional>

#include "app/store/records/dictionary_records.h"
#include "base/json.h"

namespace app::test {

struct EntrySpec {
  std::int64_t id = 1;
  Text heard = U"heard";
  Text correct = U"correct";
  std::optional<Text> heardCase{};
  std::optional<Text> correctCase{};
  std::optional<bool> site{};
  const char* source = nullptr;
  std::optional<std::int64_t> updatedMicros{};
};

inline PersonalDictionaryEntry entry(const EntrySpec& spec) {
  PersonalDictionaryEntryFields f;
  f.id = spec.id;
  f.misspelledText = spec.heard;
  f.correctText = spec.correct;
  f.misspelledTextCaseSensitive = spec.heardCase;
  f.correctTextCaseSensitive = spec.correctCase;
  f.isSiteSpecific = spec.site;
  if (spec.source) f.correctTextMetadata = JsonMap(base::Json{{"source", spec.source}});
  if (spec.updatedMicros) f.updatedAt = TimePoint::utc(*spec.updatedMicros);
  return PersonalDictionaryEntry(std::move(f));
}

}  // namespace app::test
