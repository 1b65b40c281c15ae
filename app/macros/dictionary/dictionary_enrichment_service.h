#pragma once
// DictionaryEnrichmentService: compares the entries with the cached
// enrichments (keyed by each entry's content hash), prunes the records of
// deleted entries, asks the model behind the proxy about the stale ones in
// batches of at most 50 and stores the answers. The model may say how the
// correct word is written but never change it: a display that differs from
// the correct text other than in letter case is dropped for that entry.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/core/http/http_client.h"
#include "app/core/logging/logging_service.h"
#include "app/macros/dictionary/enrichment_cache_store.h"
#include "app/store/records/clock.h"
#include "base/json_fwd.h"

namespace app {

// The order-free signature of an entry list: ids and both texts.
Text dictionarySignature(std::span<const PersonalDictionaryEntry> entries);

inline constexpr std::size_t kEnrichmentBatchSize = 50;

// One reply item read against its batch: none for an item without an id
// or for an id outside the batch; a member of the wrong kind throws (and
// fails the reply). The displays are the model's own, whatever they spell.
std::optional<DictionaryEnrichment> parseEnrichmentItem(const base::Json& item,
                                                        const std::map<std::int64_t, PersonalDictionaryEntry>& batch,
                                                        TimePoint readAt);

// The entries against the cached records: fresh ones (the record's content
// hash is the entry's) with their enrichments, stale ones to ask about, and
// the entry ids of records whose entry is gone.
struct EnrichmentCacheSplit {
  std::vector<DictionaryEnrichment> fresh;
  std::vector<PersonalDictionaryEntry> stale;
  std::vector<std::int64_t> orphans;
};
EnrichmentCacheSplit splitEnrichmentCache(std::span<const PersonalDictionaryEntry> entries,
                                          std::vector<DictionaryEnrichmentEntity> records);

class DictionaryEnrichmentService {
 public:
  DictionaryEnrichmentService(EnrichmentCacheStore& cache, HttpClient& client, ApiRunner& runner,
                              const WallClock& clock, LoggingService& logging)
      : cache_(cache), client_(client), runner_(runner), clock_(clock), logging_(logging) {}
  // A call still waiting for the model ends without touching the cache.
  ~DictionaryEnrichmentService() { *alive_ = false; }
  DictionaryEnrichmentService(const DictionaryEnrichmentService&) = delete;
  DictionaryEnrichmentService& operator=(const DictionaryEnrichmentService&) = delete;

  // Fresh cached enrichments, then the new ones; a failed model call still
  // yields the fresh ones.
  QCoro::Task<Outcome<std::vector<DictionaryEnrichment>>> enrich(std::vector<PersonalDictionaryEntry> entries);
  // "enrichDictionaryEntries".
  QCoro::Task<Outcome<std::vector<DictionaryEnrichment>>> enrichRemote(std::vector<PersonalDictionaryEntry> stale);

 private:
  QCoro::Task<std::vector<DictionaryEnrichment>> sendEnrichmentBatches(std::vector<PersonalDictionaryEntry> stale);
  // Logs an error of the cache or the hashing and makes its failure.
  FailurePtr failed(std::exception_ptr error);

  EnrichmentCacheStore& cache_;
  HttpClient& client_;
  ApiRunner& runner_;
  const WallClock& clock_;
  LoggingService& logging_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
