/*
 * Wires the controller's reads and subscriptions straight to one dictionary and one enrichment
 * source, passing the entries through the blank-text filter on the way. The closures hold both
 * sources and the logger by reference, so these must outlive the feeds and the unsubscribe
 * functions they hand out. Enrichments pass through unfiltered.
 */
#include "app/macros/dictionary/dictionary_controller_feeds.h"

#include "base/unicode.h"

namespace app {

std::vector<PersonalDictionaryEntry> entriesForEngine(const std::vector<PersonalDictionaryEntry>& entries,
                                                      LoggingService& logging) {
  std::vector<PersonalDictionaryEntry> out;
  out.reserve(entries.size());
  for (const PersonalDictionaryEntry& entry : entries) {
    // Stripping serves the test only: an entry that stays is passed on with whatever spaces its
    // texts have.
    if (base::unicode::strip(entry->misspelledText).empty() || base::unicode::strip(entry->correctText).empty()) {
      logging.warning("Left dictionary entry " + std::to_string(entry->id) + " out of the engine's list: blank text",
                      "PersonalDictionaryVM", LogDetails{});
      continue;
    }
    out.push_back(entry);
  }
  return out;
}

DictionaryControllerFeeds dictionaryControllerFeeds(PersonalDictionaryVM& dictionary, EnrichedDictionaryVm& enriched,
                                                    LoggingService& logging) {
  DictionaryControllerFeeds feeds;
  feeds.dictionaryEntries = [&dictionary, &logging] { return entriesForEngine(dictionary.entries(), logging); };
  feeds.dictionaryEnrichments = [&enriched] { return enriched.enrichments(); };
  feeds.listenDictionary = [&dictionary, &logging](auto listener) -> std::function<void()> {
    // The listener is copied into the subscription, not moved, because it is called once more
    // below with the current list.
    const uiruntime::ListenerId id = dictionary.listenEntries(
        [listener, &logging](const std::vector<PersonalDictionaryEntry>& entries) {
          listener(entriesForEngine(entries, logging));
        });
    if (dictionary.state().loaded()) listener(entriesForEngine(dictionary.state().entries, logging));
    return [&dictionary, id] { dictionary.unlisten(id); };
  };
  feeds.listenEnrichments = [&enriched](auto listener) -> std::function<void()> {
    const uiruntime::ListenerId id = enriched.listen(std::move(listener));
    return [&enriched, id] { enriched.unlisten(id); };
  };
  return feeds;
}

}  // namespace app
