#pragma once
// What the dictation controller reads and follows of the dictionary: the
// published lists only (never one while loading or failed), and without
// entries whose heard or correct text is blank, which would make the
// engine replace every word or write nothing.
#include <functional>
#include <vector>

#include "app/macros/dictionary/enriched_dictionary_vm.h"
#include "app/macros/dictionary/personal_dictionary_vm.h"

namespace app {

struct DictionaryControllerFeeds {
  std::function<std::vector<PersonalDictionaryEntry>()> dictionaryEntries;
  std::function<std::vector<DictionaryEnrichment>()> dictionaryEnrichments;
  // The dictionary's listener hears the current list at once when one is
  // loaded, then every published list.
  std::function<std::function<void()>(std::function<void(const std::vector<PersonalDictionaryEntry>&)>)>
      listenDictionary;
  std::function<std::function<void()>(std::function<void(const std::vector<DictionaryEnrichment>&)>)>
      listenEnrichments;
};

// The entries the engine may have; each one left out is logged.
std::vector<PersonalDictionaryEntry> entriesForEngine(const std::vector<PersonalDictionaryEntry>& entries,
                                                      LoggingService& logging);

DictionaryControllerFeeds dictionaryControllerFeeds(PersonalDictionaryVM& dictionary, EnrichedDictionaryVm& enriched,
                                                    LoggingService& logging);

}  // namespace app
