#include "app/macros/dictionary/enrichment_cache_store.h"

namespace app {

DictionaryEnrichment enrichmentFromEntity(const DictionaryEnrichmentEntity& entity) {
  return DictionaryEnrichment({.entryId = entity.entryId,
                               .contentHash = entity.contentHash,
                               .preferredDisplay = entity.preferredDisplay,
                               .sentenceStartDisplay = entity.sentenceStartDisplay,
                               .casingRule = entity.casingRule,
                               .category = entity.category,
                               .isAcronym = entity.isAcronym,
                               .enrichedAt = entity.enrichedAt});
}

DictionaryEnrichmentEntity entityFromEnrichment(const DictionaryEnrichment& enrichment) {
  const auto& e = enrichment.fields();
  return DictionaryEnrichmentEntity{.objectBoxId = 0,
                                    .tarvikAccountId = 0,
                                    .entryId = e.entryId,
                                    .contentHash = e.contentHash,
                                    .preferredDisplay = e.preferredDisplay,
                                    .sentenceStartDisplay = e.sentenceStartDisplay,
                                    .casingRule = e.casingRule,
                                    .category = e.category,
                                    .isAcronym = e.isAcronym,
                                    .enrichedAt = e.enrichedAt};
}

std::vector<DictionaryEnrichmentEntity> EnrichmentCacheStore::readAll() { return provider_.read().query().find(); }

void EnrichmentCacheStore::removeByEntryIds(std::span<const std::int64_t> entryIds) {
  auto& box = provider_.read();
  for (const std::int64_t id : entryIds) box.query(box.equals("entryId", id)).remove();
}

void EnrichmentCacheStore::saveAll(std::vector<DictionaryEnrichmentEntity> records) {
  if (records.empty()) return;
  auto& box = provider_.read();
  for (DictionaryEnrichmentEntity& record : records) {
    const std::vector<std::int64_t> existing = box.query(box.equals("entryId", record.entryId)).findIds();
    if (!existing.empty()) record.objectBoxId = existing.front();
  }
  box.putAll(records);
}

std::vector<DictionaryEnrichment> cachedEnrichments(EnrichmentCacheStore& cache) {
  std::vector<DictionaryEnrichment> out;
  for (const DictionaryEnrichmentEntity& entity : cache.readAll()) out.push_back(enrichmentFromEntity(entity));
  return out;
}

}  // namespace app
