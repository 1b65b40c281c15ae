#include "app/macros/dictionary/enriched_dictionary_vm.h"

#include <utility>

namespace app {
namespace {

constexpr std::string_view kTag = "EnrichedDictionaryVm";

}  // namespace

EnrichedDictionaryVm::EnrichedDictionaryVm(PersonalDictionaryVM& dictionary, DictionaryEnrichmentService& service,
                                           EnrichmentCacheStore& cache, DetachedTasks& detached,
                                           LoggingService& logging)
    : dictionary_(dictionary), service_(service), detached_(detached), logging_(logging) {
  entriesListener_ = dictionary_.listenEntries([this](const auto& entries) { onEntriesChanged(entries); });
  std::vector<DictionaryEnrichment> seed;
  try {
    seed = cachedEnrichments(cache);
    if (!seed.empty()) logging_.debug("Seeded " + std::to_string(seed.size()) + " enrichments from cache", kTag);
  } catch (const std::exception& error) {
    logging_.warning(std::string("Failed to load enrichment cache: ") + error.what(), kTag, LogDetails{});
  }
  const std::vector<PersonalDictionaryEntry> entries = dictionary_.entries();
  if (!seed.empty()) {
    state_ = {.kind = EnrichmentState::Kind::data, .enrichments = std::move(seed), .message = {}};
  } else if (entries.empty()) {
    state_ = {.kind = EnrichmentState::Kind::data, .enrichments = {}, .message = {}};
  }
  if (dictionary_.state().loaded()) onEntriesChanged(entries);
}

EnrichedDictionaryVm::~EnrichedDictionaryVm() {
  *alive_ = false;
  dictionary_.unlisten(entriesListener_);
}

void EnrichedDictionaryVm::put(EnrichmentState state) {
  state_ = std::move(state);
  listeners_.notify(state_.enrichments);
}

void EnrichedDictionaryVm::onEntriesChanged(const std::vector<PersonalDictionaryEntry>& entries) {
  if (running_) {
    queued_ = entries;
    return;
  }
  running_ = true;
  detached_.spawn([this, entries, alive = alive_]() -> QCoro::Task<> {
    if (*alive) co_await run(entries);
  });
}

QCoro::Task<> EnrichedDictionaryVm::run(std::vector<PersonalDictionaryEntry> entries) {
  auto alive = alive_;
  for (;;) {
    if (entries.empty()) {
      lastSignature_.reset();
      put({.kind = EnrichmentState::Kind::data, .enrichments = {}, .message = {}});
    } else {
      Text signature = dictionarySignature(entries);
      if (signature != lastSignature_ || state_.kind != EnrichmentState::Kind::data) {
        auto call = service_.enrich(entries);
        const Outcome<std::vector<DictionaryEnrichment>> outcome = co_await std::move(call);
        if (!*alive) co_return;
        if (outcome.ok()) {
          lastSignature_ = std::move(signature);
          logging_.info("Enriched " + std::to_string(outcome.value().size()) + " entries", kTag);
          put({.kind = EnrichmentState::Kind::data, .enrichments = outcome.value(), .message = {}});
        } else {
          const std::string message = toUtf8(outcome.failure().message());
          logging_.warning("Enrichment failed: " + message, kTag, LogDetails{});
          if (state_.kind != EnrichmentState::Kind::data) {
            put({.kind = EnrichmentState::Kind::error, .enrichments = {}, .message = message});
          }
        }
      }
    }
    if (!queued_) break;
    entries = std::move(*queued_);
    queued_.reset();
  }
  running_ = false;
}

}  // namespace app
