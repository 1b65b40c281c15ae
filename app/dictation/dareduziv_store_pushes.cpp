// The engine's copy of the dictionary and the command hints follows the
// stores: a changed dictionary is pushed at once, new enrichments with the
// current dictionary, and a changed macro list refreshes the hints of an
// active session. Nothing is queued while the engine link is down: the
// next connection or session pushes the current lists.
#include "app/dictation/dareduziv_session_controller.h"
#include "base/text_forms.h"

namespace app {

void DareduzivSessionController::followStores() {
  const auto guarded = [alive = alive_](auto handler) {
    return [alive, handler](const auto&... args) {
      if (*alive) handler(args...);
    };
  };
  // The macros, the dictionary (its listener runs once at once), then the
  // enrichments, so that a push with both goes after the dictionary's own.
  if (deps_.listenMacros) storeSubscriptions_.push_back(deps_.listenMacros(guarded([this] { onMacrosChanged(); })));
  if (deps_.listenDictionary) {
    storeSubscriptions_.push_back(deps_.listenDictionary(
        guarded([this](const std::vector<PersonalDictionaryEntry>& entries) { onDictionaryChanged(entries); })));
  }
  if (deps_.listenEnrichments) {
    storeSubscriptions_.push_back(deps_.listenEnrichments(
        guarded([this](const std::vector<DictionaryEnrichment>& enrichments) { onEnrichmentsChanged(enrichments); })));
  }
}

void DareduzivSessionController::onDictionaryChanged(const std::vector<PersonalDictionaryEntry>& entries) {
  for (const PersonalDictionaryEntry& entry : entries) {
    deps_.debug("Personal dict from API: id=" + std::to_string(entry->id) +
                " misspelled=" + base::text_shape(entry->misspelledText) +
                " correct=" + base::text_shape(entry->correctText));
  }
  services().injection.updateDictionary(entries);
  deps_.detached.spawn([this, entries, alive = alive_]() -> QCoro::Task<> {
    if (*alive) co_await pushDictionaryEntries(entries);
  });
}

void DareduzivSessionController::onEnrichmentsChanged(const std::vector<DictionaryEnrichment>& enrichments) {
  if (enrichments.empty()) return;
  std::optional<std::vector<PersonalDictionaryEntry>> known;
  try {
    known = deps_.dictionaryEntries();
  } catch (const std::exception& error) {
    log().warning(std::string("Error pushing personal dictionary: ") + error.what());
    return;
  }
  if (!known || known->empty()) return;
  deps_.detached.spawn([this, entries = std::move(*known), enrichments, alive = alive_]() -> QCoro::Task<> {
    if (*alive) co_await pushDictionaryEntries(entries, enrichments);
  });
}

void DareduzivSessionController::onMacrosChanged() {
  if (core_.currentState().status != DareduzivStatus::active) return;
  if (deps_.client.state()->connection != EngineConnectionState::connected) return;
  deps_.detached.spawn([this, alive = alive_]() -> QCoro::Task<> {
    if (*alive) co_await pushCommandHints();
  });
}

}  // namespace app
