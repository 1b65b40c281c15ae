#pragma once
// The dictation controller lives longer than one account's dictionary:
// the relay keeps the controller's listeners and follows whichever
// dictionary is attached (none while signed out), so that a new sign-in's
// lists reach the same listeners.
#include <functional>
#include <vector>

#include "app/macros/dictionary/dictionary_controller_feeds.h"
#include "app/macros/dictionary/enriched_dictionary_vm.h"
#include "app/macros/dictionary/personal_dictionary_vm.h"

namespace app {

// The entries the engine may have; each one left out is logged.
std::vector<PersonalDictionaryEntry> entriesForEngine(const std::vector<PersonalDictionaryEntry>& entries,
                                                      LoggingService& logging);

class DictionaryControllerRelay {
 public:
  explicit DictionaryControllerRelay(LoggingService& logging) : logging_(logging) {}
  ~DictionaryControllerRelay() { attach(nullptr, nullptr); }
  DictionaryControllerRelay(const DictionaryControllerRelay&) = delete;
  DictionaryControllerRelay& operator=(const DictionaryControllerRelay&) = delete;

  // Follows these lists from now on (both or neither); a loaded list is
  // heard at once. Detach before they end.
  void attach(PersonalDictionaryVM* dictionary, EnrichedDictionaryVm* enriched);
  // At sign-out, once detached: the listeners hear an empty list, so that
  // the engine's copy of the account's dictionary goes with the account.
  void forgetDictionary();
  // Valid while the relay lives.
  DictionaryControllerFeeds feeds();

 private:
  LoggingService& logging_;
  PersonalDictionaryVM* dictionary_ = nullptr;
  EnrichedDictionaryVm* enriched_ = nullptr;
  uiruntime::ListenerId entriesId_ = 0;
  uiruntime::ListenerId enrichmentsId_ = 0;
  uiruntime::ListenerId stateId_ = 0;
  // Told once the attached dictionary's load under way has ended.
  std::vector<std::function<void(bool loaded)>> settling_;
  uiruntime::Listeners<std::vector<PersonalDictionaryEntry>> entryListeners_;
  uiruntime::Listeners<std::vector<DictionaryEnrichment>> enrichmentListeners_;
};

}  // namespace app
