/*
 * Stands between the controller's long-lived listeners and a dictionary that comes and goes.
 * Listeners register with the relay's own lists, while attach moves the relay's subscriptions from
 * one dictionary to the next and forwards what is published, entries filtered first. The feeds
 * read the attached pointers at the time of each call, so feeds taken while nothing is attached
 * work after a later attach.
 */
#include "app/macros/dictionary/dictionary_controller_relay.h"

#include <utility>

#include "base/unicode.h"

namespace app {

std::vector<PersonalDictionaryEntry> entriesForEngine(const std::vector<PersonalDictionaryEntry>& entries,
                                                      LoggingService& logging) {
  std::vector<PersonalDictionaryEntry> out;
  out.reserve(entries.size());
  for (const PersonalDictionaryEntry& entry : entries) {
    if (base::unicode::strip(entry->misspelledText).empty() || base::unicode::strip(entry->correctText).empty()) {
      logging.warning("Left dictionary entry " + std::to_string(entry->id) + " out of the engine's list: blank text",
                      "PersonalDictionaryVM", LogDetails{});
      continue;
    }
    out.push_back(entry);
  }
  return out;
}

// The old subscriptions end before the pointers are overwritten, since the stored ids mean
// something only to the objects that gave them. The destructor relies on this too, by attaching
// nothing.
void DictionaryControllerRelay::attach(PersonalDictionaryVM* dictionary, EnrichedDictionaryVm* enriched) {
  if (dictionary_ != nullptr) {
    dictionary_->unlisten(entriesId_);
    dictionary_->unlisten(stateId_);
  }
  if (enriched_ != nullptr) enriched_->unlisten(enrichmentsId_);
  // What waited for the old account's list hears nothing of the next.
  settling_.clear();
  dictionary_ = dictionary;
  enriched_ = enriched;
  if (enriched_ != nullptr) {
    enrichmentsId_ = enriched_->listen([this](const auto& enrichments) { enrichmentListeners_.notify(enrichments); });
  }
  if (dictionary_ == nullptr) return;
  entriesId_ = dictionary_->listenEntries(
      [this](const auto& entries) { entryListeners_.notify(entriesForEngine(entries, logging_)); });
  stateId_ = dictionary_->listenState([this](const DictionaryListState& state) {
    if (state.kind == DictionaryListState::Kind::loading || settling_.empty()) return;
    // The waiters are taken out before they are called, so each is told once, and one that asks
    // again from its callback joins a fresh list instead of changing the one being walked.
    std::vector<std::function<void(bool)>> settled = std::exchange(settling_, {});
    for (const auto& tell : settled) tell(state.loaded());
  });
  if (dictionary_->state().loaded()) entryListeners_.notify(entriesForEngine(dictionary_->state().entries, logging_));
}

void DictionaryControllerRelay::forgetDictionary() { entryListeners_.notify({}); }

DictionaryControllerFeeds DictionaryControllerRelay::feeds() {
  DictionaryControllerFeeds feeds;
  feeds.dictionaryEntries = [this]() -> std::optional<std::vector<PersonalDictionaryEntry>> {
    if (dictionary_ == nullptr || !dictionary_->state().loaded()) return std::nullopt;
    return entriesForEngine(dictionary_->state().entries, logging_);
  };
  feeds.dictionaryEnrichments = [this] {
    return enriched_ != nullptr ? enriched_->enrichments() : std::vector<DictionaryEnrichment>{};
  };
  feeds.listenDictionary = [this](auto listener) -> std::function<void()> {
    // Copied here because the listener is used again below.
    const uiruntime::ListenerId id = entryListeners_.add(listener);
    if (dictionary_ != nullptr && dictionary_->state().loaded()) {
      listener(entriesForEngine(dictionary_->state().entries, logging_));
    }
    return [this, id] { entryListeners_.remove(id); };
  };
  feeds.listenEnrichments = [this](auto listener) -> std::function<void()> {
    const uiruntime::ListenerId id = enrichmentListeners_.add(std::move(listener));
    return [this, id] { enrichmentListeners_.remove(id); };
  };
  feeds.reloadIfFailed = [this](std::function<void(bool loaded)> settled) {
    if (dictionary_ == nullptr) return;
    if (dictionary_->state().loaded()) {
      settled(true);
      return;
    }
    // Queued before the reload is asked for: a load that ended within that call would otherwise
    // find nobody waiting.
    settling_.push_back(std::move(settled));
    dictionary_->reloadIfFailed();
  };
  return feeds;
}

}  // namespace app
