#pragma once
// The signed-in account's personal dictionary with what it stands on: the
// list, its enrichments (cached in the account's box) and the screens'
// small state. Built at sign-in, so that the list loads and reaches the
// speech engine before any dictionary page opens, and dropped at sign-out.
#include <memory>

#include "app/core/time/detached_tasks.h"
#include "app/macros/dictionary/dictionary_enrichment_service.h"
#include "app/macros/dictionary/dictionary_state_holders.h"
#include "app/macros/dictionary/enriched_dictionary_vm.h"
#include "app/macros/dictionary/enrichment_cache_store.h"
#include "app/macros/dictionary/personal_dictionary_page_model.h"
#include "app/macros/dictionary/personal_dictionary_vm.h"

namespace app {

struct DictionaryWorldDeps {
  PersonalDictionaryRepository& repository;
  DictionaryEnrichmentStoreProvider& boxes;
  // What the enrichment asks the model through.
  HttpClient& client;
  ApiRunner& runner;
  // Outlives the world: a reply after its end finds the view models gone
  // and stops.
  DetachedTasks& detached;
  LoggingService& logging;
  // The flags the import switch follows; none: no import.
  AuthRepository* auth = nullptr;
  // The open-file dialog of the import; none: the pick fails.
  uiruntime::FileSelector* files = nullptr;
};

class DictionaryWorld {
 public:
  explicit DictionaryWorld(DictionaryWorldDeps deps);
  ~DictionaryWorld();
  DictionaryWorld(const DictionaryWorld&) = delete;
  DictionaryWorld& operator=(const DictionaryWorld&) = delete;

  PersonalDictionaryVM& dictionary() { return dictionary_; }
  EnrichedDictionaryVm& enriched() { return enriched_; }
  DictionaryRevealRequest& revealRequest() { return reveal_; }
  // What the dictionary screens show.
  PersonalDictionaryPageModel& page() { return *page_; }

 private:
  SystemWallClock clock_;
  EnrichmentCacheStore cache_;
  DictionaryEnrichmentService service_;
  PersonalDictionaryVM dictionary_;
  EnrichedDictionaryVm enriched_;
  ExpandedDictionaryGroups expanded_;
  DictionaryRevealRequest reveal_;
  std::unique_ptr<VocabularyImportEnabled> importEnabled_;
  std::unique_ptr<PersonalDictionaryPageModel> page_;
};

}  // namespace app
