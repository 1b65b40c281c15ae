#pragma once
// The dictionary screens' small state: which groups show their spellings,
// the entry a search asks the page to reveal, and whether the signed-in
// user may import vocabulary files.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>

#include "app/account/auth/auth_repository.h"
#include "app/account/auth/feature_flags_view.h"
#include "app/store/records/dictionary_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class ExpandedDictionaryGroups {
 public:
  const std::set<Text>& keys() const { return keys_; }
  bool holds(const Text& key) const { return keys_.contains(key); }
  // Removes the key when held, else adds it.
  void toggle(const Text& key);
  // Adds the key only when absent; nothing is published otherwise.
  void expand(const Text& key);
  uiruntime::ListenerId listen(std::function<void(const std::set<Text>&)> listener) {
    return listeners_.add(std::move(listener));
  }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }

 private:
  std::set<Text> keys_;
  uiruntime::Listeners<std::set<Text>> listeners_;
};

struct DictionaryReveal {
  std::int64_t entryId = 0;
  bool isSiteManaged = false;
  bool operator==(const DictionaryReveal&) const = default;
};

// None, or one pending reveal; the page takes it when it acts on it.
class DictionaryRevealRequest {
 public:
  const std::optional<DictionaryReveal>& pending() const { return pending_; }
  void request(DictionaryReveal reveal);
  std::optional<DictionaryReveal> take();
  uiruntime::ListenerId listen(std::function<void(const std::optional<DictionaryReveal>&)> listener) {
    return listeners_.add(std::move(listener));
  }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }

 private:
  std::optional<DictionaryReveal> pending_;
  uiruntime::Listeners<std::optional<DictionaryReveal>> listeners_;
};

// The row of `rows` that holds the entry id, if any: the row to scroll to
// for a reveal. An id no row holds scrolls nowhere.
std::optional<std::size_t> dictionaryRowHolding(std::span<const DictionaryRowView> rows, std::int64_t entryId);

// The signed-in user's vocabulary-import switch, following the flags.
class VocabularyImportEnabled {
 public:
  explicit VocabularyImportEnabled(AuthRepository& auth);
  VocabularyImportEnabled(const VocabularyImportEnabled&) = delete;
  VocabularyImportEnabled& operator=(const VocabularyImportEnabled&) = delete;

  bool value() const { return value_; }
  uiruntime::ListenerId listen(std::function<void(const bool&)> listener) { return listeners_.add(std::move(listener)); }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }

 private:
  void flagsChanged();

  bool value_ = false;
  uiruntime::Listeners<bool> listeners_;
  FeatureFlagsView flags_;
};

bool vocabularyImportEnabledProvider(const AuthRepository& auth);

}  // namespace app
