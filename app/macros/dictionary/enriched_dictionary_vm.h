#pragma once
// EnrichedDictionaryVm: follows the published dictionary, starts an
// enrichment whenever the list's content changes and publishes the
// enrichments. One enrichment runs at a time: a change while one runs
// queues one more with the newest list (a later change replaces the queued
// list), so an older run can never publish last, and two runs never save
// the same entry at once.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/macros/dictionary/dictionary_enrichment_service.h"
#include "app/macros/dictionary/personal_dictionary_vm.h"

namespace app {

struct EnrichmentState {
  enum class Kind { loading, data, error };
  Kind kind = Kind::loading;
  std::vector<DictionaryEnrichment> enrichments;
  std::string message;
};

class EnrichedDictionaryVm {
 public:
  EnrichedDictionaryVm(PersonalDictionaryVM& dictionary, DictionaryEnrichmentService& service,
                       EnrichmentCacheStore& cache, DetachedTasks& detached, LoggingService& logging);
  ~EnrichedDictionaryVm();
  EnrichedDictionaryVm(const EnrichedDictionaryVm&) = delete;
  EnrichedDictionaryVm& operator=(const EnrichedDictionaryVm&) = delete;

  const EnrichmentState& state() const { return state_; }
  // The latest list, or none.
  std::vector<DictionaryEnrichment> enrichments() const {
    return state_.kind == EnrichmentState::Kind::data ? state_.enrichments : std::vector<DictionaryEnrichment>{};
  }
  uiruntime::ListenerId listen(std::function<void(const std::vector<DictionaryEnrichment>&)> listener) {
    return listeners_.add(std::move(listener));
  }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }
  // True while an enrichment runs or one is queued.
  bool busy() const { return running_; }

 private:
  void onEntriesChanged(const std::vector<PersonalDictionaryEntry>& entries);
  QCoro::Task<> run(std::vector<PersonalDictionaryEntry> entries);
  void put(EnrichmentState state);

  PersonalDictionaryVM& dictionary_;
  DictionaryEnrichmentService& service_;
  DetachedTasks& detached_;
  LoggingService& logging_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uiruntime::ListenerId entriesListener_ = 0;
  EnrichmentState state_;
  std::optional<Text> lastSignature_;
  bool running_ = false;
  std::optional<std::vector<PersonalDictionaryEntry>> queued_;
  uiruntime::Listeners<std::vector<DictionaryEnrichment>> listeners_;
};

}  // namespace app
