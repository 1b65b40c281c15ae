// The personal dictionary's screens over 5,000 entries (a quarter the
// practice's, a third in imported groups of three spellings): a keystroke
// in a search field, with the rows kept and with them made again after a
// change of the list (target: p99 under 5 ms); and the enrichment check that every
// change of the list runs first, the content hashes and the split of the
// entries against the cached records, a tenth of them stale (target: p99
// under 20 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/macros/dictionary/dictionary_enrichment_service.h"
#include "app/macros/dictionary/dictionary_rows.h"
#include "app/macros/dictionary/enrichment_cache_store.h"
#include "bench/support/latency_samples.h"
#include "base/json.h"

namespace {

using namespace app;

const char* const kTerms[] = {"metoprolol", "lisinopril", "atorvastatin", "furosemide", "amlodipine",
                              "warfarin",   "apixaban",   "pantoprazole", "gabapentin", "sertraline"};

std::vector<PersonalDictionaryEntry> entries(int count) {
  std::vector<PersonalDictionaryEntry> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int term = i / 3;
    PersonalDictionaryEntryFields f;
    f.id = i + 1;
    const std::string correct = std::string(kTerms[term % 10]) + " " + std::to_string(term);
    f.correctText = toText(correct);
    f.misspelledText = toText(correct.substr(0, correct.size() - 1) + " heard " + std::to_string(i));
    f.isSiteSpecific = term % 4 == 0;
    if (term % 3 == 0) f.correctTextMetadata = JsonMap(base::Json{{"source", "vocabulary_file_import"}});
    if (term % 3 != 0 && i % 3 != 0) f.correctText = toText(correct + " single " + std::to_string(i));
    out.push_back(PersonalDictionaryEntry(std::move(f)));
  }
  return out;
}

template <class F>
void run(benchmark::State& state, F&& body, corvane::bench::LatencyUnit unit) {
  corvane::bench::LatencySamples samples(unit);
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    body();
    const auto elapsed = samples.add_since(begin);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
}

struct KeystrokeInput {
  std::vector<PersonalDictionaryEntry> list = entries(5'000);
  DictionaryEnrichmentMap byId;
  KeystrokeInput() {
    std::vector<DictionaryEnrichment> enrichments;
    for (std::size_t i = 0; i < list.size(); i += 2) {
      enrichments.push_back(DictionaryEnrichment({.entryId = list[i]->id, .preferredDisplay = list[i]->correctText}));
    }
    byId = dictionaryEnrichmentByEntryId(enrichments);
  }
};

// The query as it is typed, one letter more each keystroke.
const Text kTyped = U"metoprolol 1";

// A keystroke as the page's model answers it: the rows and tables are
// kept, the typed table is filtered again.
void BM_DictionaryKeystroke(benchmark::State& state) {
  const KeystrokeInput input;
  const std::vector<DictionaryRowView> personal = dictionaryTables(input.list, input.byId).personal;
  std::size_t keystroke = 0;
  std::size_t shown = 0;
  run(
      state,
      [&] {
        const Text query = kTyped.substr(0, 1 + keystroke++ % kTyped.size());
        shown = matchingDictionaryRows(personal, query).size();
        benchmark::DoNotOptimize(shown);
      },
      corvane::bench::LatencyUnit::micros);
  state.counters["rows_shown_last"] = static_cast<double>(shown);
}
BENCHMARK(BM_DictionaryKeystroke)->UseManualTime();

// The worst keystroke: the list changed just before, so the rows, the two
// tables (as the screen's model splits them) and both filters are made
// again.
void BM_DictionaryRowsRebuilt(benchmark::State& state) {
  const KeystrokeInput input;
  std::size_t keystroke = 0;
  std::size_t shown = 0;
  run(
      state,
      [&] {
        const Text query = kTyped.substr(0, 1 + keystroke++ % kTyped.size());
        const DictionaryTables tables = dictionaryTables(input.list, input.byId);
        shown = matchingDictionaryRows(tables.personal, query).size() + matchingDictionaryRows(tables.practice, query).size();
        benchmark::DoNotOptimize(shown);
      },
      corvane::bench::LatencyUnit::micros);
  state.counters["rows_shown_last"] = static_cast<double>(shown);
}
BENCHMARK(BM_DictionaryRowsRebuilt)->UseManualTime();

void BM_EnrichmentCheck(benchmark::State& state) {
  const std::vector<PersonalDictionaryEntry> list = entries(5'000);
  std::vector<DictionaryEnrichmentEntity> records;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i % 10 == 0) continue;
    DictionaryEnrichmentEntity record =
        entityFromEnrichment(DictionaryEnrichment({.entryId = list[i]->id, .contentHash = enrichmentContentHash(list[i])}));
    records.push_back(std::move(record));
  }
  std::size_t stale = 0;
  run(
      state,
      [&] {
        const EnrichmentCacheSplit split = splitEnrichmentCache(list, records);
        stale = split.stale.size();
        benchmark::DoNotOptimize(split);
      },
      corvane::bench::LatencyUnit::millis);
  state.counters["stale"] = static_cast<double>(stale);
}
BENCHMARK(BM_EnrichmentCheck)->UseManualTime();

}  // namespace
