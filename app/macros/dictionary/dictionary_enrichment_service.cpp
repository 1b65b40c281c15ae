/*
 * Brings the enrichments of a dictionary up to date with as few model calls as it can. enrich
 * splits the entries against the cache, prunes orphaned records, sends the stale entries through
 * enrichRemote and the runner to sendEnrichmentBatches, then stores the answers and appends them
 * to the fresh ones. Errors inside a batch are thrown and reach enrich as a failed outcome, which
 * costs only the new enrichments; cache errors fail the whole call. Since the service may be
 * destroyed during a wait, code that resumes checks a shared flag before it touches a member.
 */
#include "app/macros/dictionary/dictionary_enrichment_service.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <stdexcept>

#include "base/failure.h"
#include "base/json.h"

namespace app {
namespace {

constexpr std::string_view kTag = "DictionaryEnrichmentService";

// Its text is its string form: "DictionaryEnrichmentException: " and the
// message, as the failure it becomes carries it.
class DictionaryEnrichmentError : public std::runtime_error {
 public:
  explicit DictionaryEnrichmentError(const std::string& message)
      : std::runtime_error("DictionaryEnrichmentException: " + message) {}
};

// A JSON null counts as a missing member, so callers have one case to handle. The pointer leads
// into the item and is good only as long as the item is.
const base::Json* member(const base::Json& item, std::string_view key) {
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) return nullptr;
  return &*it;
}

// Missing and wrong are kept apart: no member gives none, so the caller's default applies, while a
// number or a list throws and ends the reading of the whole reply.
std::optional<Text> textMember(const base::Json& item, std::string_view key) {
  const base::Json* value = member(item, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) throw DictionaryEnrichmentError("Enrichment item \"" + std::string(key) + "\" is not a text");
  return toText(value->get_ref<const std::string&>());
}

// Returns a reference into the entry, so it must not outlive the entry.
const Text& correctOf(const PersonalDictionaryEntry& entry) {
  return entry->correctTextCaseSensitive ? *entry->correctTextCaseSensitive : entry->correctText;
}

}  // namespace

Text dictionarySignature(std::span<const PersonalDictionaryEntry> entries) {
  std::vector<const PersonalDictionaryEntry*> sorted;
  sorted.reserve(entries.size());
  for (const PersonalDictionaryEntry& entry : entries) sorted.push_back(&entry);
  // Sorting pointers by id makes the result independent of the list's order without copying
  // entries. Entries 7 (b, B) and 3 (a, A) give "3:a:A|7:b:B" in either order; an empty list gives
  // an empty text.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return (*a)->id < (*b)->id; });
  Text out;
  for (const PersonalDictionaryEntry* entry : sorted) {
    if (!out.empty()) out += U'|';
    out += toText(std::to_string((*entry)->id));
    out += U':';
    out += (*entry)->misspelledText;
    out += U':';
    out += (*entry)->correctText;
  }
  return out;
}

std::optional<DictionaryEnrichment> parseEnrichmentItem(const base::Json& item,
                                                        const std::map<std::int64_t, PersonalDictionaryEntry>& batch,
                                                        TimePoint readAt) {
  if (!item.is_object()) throw DictionaryEnrichmentError("Enrichment item is not an object");
  const base::Json* id = member(item, "entry_id");
  // "entry_id" wins when both are present; "id", the name under which the request sends it, is the
  // fallback.
  if (!id) id = member(item, "id");
  if (!id) return std::nullopt;
  if (!id->is_number_integer()) throw DictionaryEnrichmentError("Enrichment item id is not an integer");
  const auto found = batch.find(id->get<std::int64_t>());
  // An id that was not asked about is skipped without failing the other items.
  if (found == batch.end()) return std::nullopt;
  const PersonalDictionaryEntry& entry = found->second;
  // The id and the hash come from the entry that was sent, not from the reply. The hash is what
  // splitEnrichmentCache later compares, so editing the hashed content makes the stored record
  // stale. A display left empty here is passed over when dictionary rows choose their text.
  DictionaryEnrichmentFields fields{.entryId = entry->id,
                                    .contentHash = enrichmentContentHash(entry),
                                    .preferredDisplay = textMember(item, "preferred_display").value_or(Text()),
                                    .sentenceStartDisplay = textMember(item, "sentence_start_display").value_or(Text()),
                                    .casingRule = textMember(item, "casing_rule").value_or(U"preserve"),
                                    .category = textMember(item, "category").value_or(U"common"),
                                    .isAcronym = false,
                                    .enrichedAt = readAt};
  if (const base::Json* acronym = member(item, "is_acronym")) {
    if (!acronym->is_boolean()) throw DictionaryEnrichmentError("Enrichment item \"is_acronym\" is not a boolean");
    fields.isAcronym = acronym->get<bool>();
  }
  return DictionaryEnrichment(std::move(fields));
}

QCoro::Task<std::vector<DictionaryEnrichment>> DictionaryEnrichmentService::sendEnrichmentBatches(
    std::vector<PersonalDictionaryEntry> stale) {
  std::vector<DictionaryEnrichment> out;
  // Batches go out one after another: 120 entries make the ranges 0 to 50, 50 to 100 and 100 to
  // 120. An error in a later batch discards what the earlier ones gathered, as nothing is stored
  // until all have been answered.
  for (std::size_t start = 0; start < stale.size(); start += kEnrichmentBatchSize) {
    const std::size_t end = std::min(stale.size(), start + kEnrichmentBatchSize);
    std::map<std::int64_t, PersonalDictionaryEntry> batch;
    base::Json entries = base::Json::array();
    for (std::size_t i = start; i < end; ++i) {
      const PersonalDictionaryEntry& entry = stale[i];
      // Kept by id so that the reply's items can be matched to what this batch sent.
      batch.insert_or_assign(entry->id, entry);
      // The model gets the forms as typed where there are any, and "casing_as_typed" tells it
      // whether the correct text's letter case came from the user.
      entries.push_back({{"id", entry->id},
                         {"misspelled_text", toUtf8(entry->misspelledTextCaseSensitive
                                                        ? *entry->misspelledTextCaseSensitive
                                                        : entry->misspelledText)},
                         {"correct_text", toUtf8(correctOf(entry))},
                         {"casing_as_typed", entry->correctTextCaseSensitive.has_value()}});
    }
    HttpRequest request{.method = "POST", .path = "/v1/tarvik/dareduziv/llm/enrich_dictionary", .headers = {},
                        .body = base::Json{{"entries", std::move(entries)}}.dump(), .networkTimingStart = {}};
    request.setHeader("Content-Type", "application/json");
    auto sending = client_.send(std::move(request));
    // The flag is shared and copied into the coroutine's frame, so it can still be read after the
    // service is gone.
    const std::shared_ptr<bool> alive = alive_;
    const HttpResponse response = co_await std::move(sending);
    // Must come before the clock and the next batch's client are used, since both are reached
    // through the service.
    if (!*alive) throw DictionaryEnrichmentError("Enrichment ended");
    const TimePoint readAt = clock_.now();
    if (response.body.empty()) throw DictionaryEnrichmentError("Empty response from enrichment proxy");
    base::JsonParseError error;
    const base::Json reply = base::parse_outside_json(response.body, error);
    if (reply.is_discarded() || !reply.is_object()) throw DictionaryEnrichmentError("Empty response from enrichment proxy");
    const base::Json* content = member(reply, "content");
    if (!content || !content->is_string() || content->get_ref<const std::string&>().empty()) {
      throw DictionaryEnrichmentError("No content in enrichment proxy response");
    }
    // The content is itself JSON held in a string, so the reply is parsed twice: first the
    // envelope, then the model's text.
    const base::Json parsed = base::parse_outside_json(content->get_ref<const std::string&>(), error);
    if (parsed.is_discarded() || !parsed.is_object()) {
      throw DictionaryEnrichmentError("Enrichment content is not a JSON object");
    }
    const base::Json* items = member(parsed, "entries");
    if (!items || !items->is_array()) throw DictionaryEnrichmentError("Enrichment content has no \"entries\" list");
    for (const base::Json& item : *items) {
      if (std::optional<DictionaryEnrichment> enrichment = parseEnrichmentItem(item, batch, readAt)) {
        out.push_back(std::move(*enrichment));
      }
    }
  }
  co_return out;
}

QCoro::Task<Outcome<std::vector<DictionaryEnrichment>>> DictionaryEnrichmentService::enrichRemote(
    std::vector<PersonalDictionaryEntry> stale) {
  // The lambda owns the list and passes a copy on each call, so calling it again would start from
  // the full list. The task is a local so that it lives until the awaited run has ended.
  const DeferredTask<std::vector<DictionaryEnrichment>> task = runner_.run<std::vector<DictionaryEnrichment>>(
      [this, stale = std::move(stale)]() { return sendEnrichmentBatches(stale); },
      std::string("enrichDictionaryEntries"));
  co_return co_await task.run();
}

// Uses the logger, so a resumed coroutine may call it only after the alive check.
FailurePtr DictionaryEnrichmentService::failed(std::exception_ptr error) {
  logging_.error("Enrichment service error", kTag,
                 LogDetails{.code = "dict_enrichment_failed", .context = {}, .data = {{"phase", LogValue("enrich")}},
                            .error = error, .stackTrace = {}});
  return makeFailure<EnrichmentFailure>("Cache or enrichment error: " + base::failure_message(error));
}

EnrichmentCacheSplit splitEnrichmentCache(std::span<const PersonalDictionaryEntry> entries,
                                          std::vector<DictionaryEnrichmentEntity> records) {
  std::unordered_map<std::int64_t, DictionaryEnrichmentEntity> cached;
  cached.reserve(records.size());
  // Should two records share an entry id, the later one counts.
  for (DictionaryEnrichmentEntity& record : records) cached.insert_or_assign(record.entryId, std::move(record));
  std::unordered_set<std::int64_t> ids;
  ids.reserve(entries.size());
  for (const PersonalDictionaryEntry& entry : entries) ids.insert(entry->id);
  EnrichmentCacheSplit split;
  for (const auto& [entryId, record] : cached) {
    if (!ids.contains(entryId)) split.orphans.push_back(entryId);
  }
  // In id order, as they are pruned.
  std::sort(split.orphans.begin(), split.orphans.end());
  for (const PersonalDictionaryEntry& entry : entries) {
    const auto found = cached.find(entry->id);
    // Entries 1, 2 and 3 against records for 1 (same hash), 2 (another hash) and 9 give fresh 1,
    // stale 2 and 3, and orphan 9. A missing record and an outdated one are treated alike.
    if (found != cached.end() && found->second.contentHash == enrichmentContentHash(entry)) {
      split.fresh.push_back(enrichmentFromEntity(found->second));
    } else {
      split.stale.push_back(entry);
    }
  }
  return split;
}

QCoro::Task<Outcome<std::vector<DictionaryEnrichment>>> DictionaryEnrichmentService::enrich(
    std::vector<PersonalDictionaryEntry> entries) {
  std::vector<DictionaryEnrichment> fresh;
  std::vector<PersonalDictionaryEntry> stale;
  try {
    EnrichmentCacheSplit split = splitEnrichmentCache(entries, cache_.readAll());
    if (!split.orphans.empty()) {
      // Pruning comes before the model is asked, so it holds even when that call fails or nothing
      // is stale.
      cache_.removeByEntryIds(split.orphans);
      logging_.debug("Pruned " + std::to_string(split.orphans.size()) + " orphaned enrichment cache entries", kTag);
    }
    fresh = std::move(split.fresh);
    stale = std::move(split.stale);
    logging_.debug("Enrichment check: " + std::to_string(fresh.size()) + " fresh, " + std::to_string(stale.size()) +
                       " stale",
                   kTag);
  } catch (...) {
    co_return failed(std::current_exception());
  }
  if (stale.empty()) co_return fresh;
  auto call = enrichRemote(std::move(stale));
  const std::shared_ptr<bool> alive = alive_;
  const Outcome<std::vector<DictionaryEnrichment>> remote = co_await std::move(call);
  // Nothing of the service may be touched past this point if it has ended, neither the logger nor
  // the cache.
  if (!*alive) co_return makeFailure<EnrichmentFailure>("Enrichment ended");
  if (!remote.ok()) {
    logging_.warning("Enrichment LLM call failed, returning cached-only: " + toUtf8(remote.failure().message()), kTag,
                     LogDetails{});
    co_return fresh;
  }
  try {
    std::vector<DictionaryEnrichmentEntity> records;
    for (const DictionaryEnrichment& enrichment : remote.value()) records.push_back(entityFromEnrichment(enrichment));
    // Stored before they are returned, so the next call finds these entries fresh as long as their
    // content hash stays the same. An error here fails the call, fresh enrichments included.
    cache_.saveAll(std::move(records));
  } catch (...) {
    co_return failed(std::current_exception());
  }
  for (const DictionaryEnrichment& enrichment : remote.value()) fresh.push_back(enrichment);
  co_return fresh;
}

}  // namespace app
