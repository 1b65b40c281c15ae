#pragma once
// EnrichmentCacheStore: the signed-in account's cached enrichments in the
// local store, through the account-scoped box. A save replaces the record
// of the same entry rather than adding a second one.
#include <cstdint>
#include <span>
#include <vector>

#include "app/store/db/dictionary_enrichment_store_provider.h"
#include "app/store/records/dictionary_records.h"

namespace app {

DictionaryEnrichment enrichmentFromEntity(const DictionaryEnrichmentEntity& entity);
// A new record (object id 0).
DictionaryEnrichmentEntity entityFromEnrichment(const DictionaryEnrichment& enrichment);

class EnrichmentCacheStore {
 public:
  explicit EnrichmentCacheStore(DictionaryEnrichmentStoreProvider& provider) : provider_(provider) {}
  virtual ~EnrichmentCacheStore() = default;

  virtual std::vector<DictionaryEnrichmentEntity> readAll();
  // Every record of each entry id; an id without one is skipped.
  virtual void removeByEntryIds(std::span<const std::int64_t> entryIds);
  // Each record takes the object id of the stored record of its entry, so
  // that it replaces it; all are written in one transaction.
  virtual void saveAll(std::vector<DictionaryEnrichmentEntity> records);

 private:
  DictionaryEnrichmentStoreProvider& provider_;
};

// The cached records of the account as enrichments (the seed of the view
// model).
std::vector<DictionaryEnrichment> cachedEnrichments(EnrichmentCacheStore& cache);

}  // namespace app
