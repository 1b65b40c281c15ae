#include "app/macros/dictionary/dictionary_state_holders.h"

#include <algorithm>

namespace app {

void ExpandedDictionaryGroups::toggle(const Text& key) {
  if (!keys_.erase(key)) keys_.insert(key);
  listeners_.notify(keys_);
}

void ExpandedDictionaryGroups::expand(const Text& key) {
  if (!keys_.insert(key).second) return;
  listeners_.notify(keys_);
}

void DictionaryRevealRequest::request(DictionaryReveal reveal) {
  pending_ = reveal;
  listeners_.notify(pending_);
}

std::optional<DictionaryReveal> DictionaryRevealRequest::take() {
  std::optional<DictionaryReveal> out = std::exchange(pending_, std::nullopt);
  if (out) listeners_.notify(pending_);
  return out;
}

std::optional<std::size_t> dictionaryRowHolding(std::span<const DictionaryRowView> rows, std::int64_t entryId) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto ids = rows[i]->entryIds.view();
    if (std::find(ids.begin(), ids.end(), entryId) != ids.end()) return i;
  }
  return std::nullopt;
}

bool vocabularyImportEnabledProvider(const AuthRepository& auth) {
  return auth.currentFlags()->vocabularyFileImportEnabled;
}

VocabularyImportEnabled::VocabularyImportEnabled(AuthRepository& auth)
    : value_(vocabularyImportEnabledProvider(auth)), flags_(&auth, [this] { flagsChanged(); }) {}

void VocabularyImportEnabled::flagsChanged() {
  const bool next = flags_.value()->vocabularyFileImportEnabled;
  if (next == value_) return;
  value_ = next;
  listeners_.notify(value_);
}

}  // namespace app
