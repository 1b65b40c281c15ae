#include "devproxy/dictionary_endpoints.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

#include "devproxy/multipart_form.h"

namespace corvane::tools {
namespace {

using base::Json;

constexpr std::string_view kBase = "/v1/tarvik/personal_dictionary/";
constexpr std::string_view kPreview = "/v1/tarvik/personal_dictionary/vocabulary_import/preview";
constexpr std::string_view kImport = "/v1/tarvik/personal_dictionary/vocabulary_import";
constexpr std::string_view kEnrich = "/v1/tarvik/dareduziv/llm/enrich_dictionary";

ProxyHttpReply reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}
std::string detail(std::string_view text) { return Json{{"detail", text}}.dump(); }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Every string member a number and every number a string.
Json with_wrong_member_types(Json value) {
  if (value.is_object() || value.is_array()) {
    for (auto& item : value) item = with_wrong_member_types(item);
    return value;
  }
  if (value.is_string()) return 7;
  if (value.is_number()) return value.dump();
  return value;
}

// The terms of a vocabulary file: distinct non-blank lines, in order.
std::vector<std::string> terms_of(std::string_view data) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  std::size_t start = 0;
  while (start <= data.size()) {
    const std::size_t end = std::min(data.find('\n', start), data.size());
    std::string term = trimmed(data.substr(start, end - start));
    if (!term.empty() && seen.insert(lower(term)).second) out.push_back(std::move(term));
    start = end + 1;
  }
  return out;
}

bool is_acronym(const std::string& text) {
  if (text.empty() || text.size() > 6) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); });
}

}  // namespace

DictionaryEndpoints::DictionaryEndpoints(AppEndpoints& app) : app_(app) {
  // The ids the test account starts with, then an imported term with two
  // generated spellings.
  const std::int64_t owner = app_.account().account_id;
  add(owner, "doctor smith", "Dr. Smith", nullptr);
  add(owner, "doctor smith", "Dr. Smith", nullptr, true);
  add(owner, "tylenal", "Tylenol", Json{{"source", "passive_learning"}, {"learned_at", "2025-03-01T10:00:00Z"}});
  add(owner, "see tee", "CT", Json{{"source", "vocabulary_file_import"}});
  add(owner, "sea tea", "CT", Json{{"source", "vocabulary_file_import"}});
}

Json DictionaryEndpoints::add(std::int64_t owner, std::string misspelled, std::string correct, Json metadata,
                              bool site) {
  const std::int64_t id = next_id_++;
  app_.add_dictionary_entry(id);
  owners_[id] = owner;
  Json entry{{"id", id},
             {"misspelled_text", lower(misspelled)},
             {"correct_text", lower(correct)},
             {"misspelled_text_case_sensitive", misspelled},
             {"correct_text_case_sensitive", correct},
             {"occurrence_count", 0},
             {"correction_count", 0},
             {"created_at", "2025-01-01T00:00:00Z"},
             {"updated_at", "2025-01-01T00:00:" + std::string(id < 10 ? "0" : "") + std::to_string(id % 60) + "Z"},
             {"is_site_specific", site},
             {"is_user_specific", !site},
             {"correct_text_metadata", std::move(metadata)}};
  entries_.push_back(entry);
  return entry;
}

Json DictionaryEndpoints::listed(std::int64_t owner) const {
  Json out = Json::array();
  for (const Json& entry : entries_) {
    const std::int64_t id = entry["id"].get<std::int64_t>();
    if (owners_.at(id) == owner && app_.has_dictionary_entry(id)) out.push_back(entry);
  }
  return out;
}

std::optional<ProxyHttpReply> DictionaryEndpoints::answer(std::string_view method, std::string_view path,
                                                          std::string_view authorization,
                                                          std::string_view content_type, std::string_view body,
                                                          DictionaryFaults faults) {
  const bool ours = path.starts_with(kBase) || path == kEnrich;
  if (!ours || (path.starts_with(kBase) && method == "DELETE")) return std::nullopt;
  std::lock_guard lock(mutex_);
  requests_.push_back(std::string(method) + " " + std::string(path));
  const std::optional<std::int64_t> caller = app_.account_of(authorization);
  if (!caller) return reply(401, detail("Not authenticated"), "dictionary refused (401)");
  const auto answered = [&](Json value, std::string log) {
    if (faults.wrong_member_types) value = with_wrong_member_types(std::move(value));
    return reply(200, value.dump(), std::move(log));
  };

  if (path == kEnrich && method == "POST") {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("entries") || !request["entries"].is_array()) {
      return reply(422, detail("entries is required"), "enrichment refused (422)");
    }
    batches_.push_back(request["entries"].size());
    if (faults.empty_content) return reply(200, Json{{"content", ""}}.dump(), "enrichment with empty content");
    Json items = Json::array();
    for (const Json& entry : request["entries"]) {
      if (!entry.is_object() || !entry.contains("id") || !entry.contains("correct_text") ||
          !entry["correct_text"].is_string()) {
        continue;
      }
      const std::string correct = entry["correct_text"].get<std::string>();
      items.push_back(Json{{"entry_id", entry["id"]},
                           {"preferred_display", correct},
                           {"sentence_start_display", correct},
                           {"casing_rule", "preserve"},
                           {"category", "common"},
                           {"is_acronym", is_acronym(correct)}});
    }
    Json content{{"entries", std::move(items)}};
    if (faults.wrong_member_types) content = with_wrong_member_types(std::move(content));
    return reply(200, Json{{"content", content.dump()}}.dump(),
                 "enriched a batch of " + std::to_string(batches_.back()) + " entries");
  }
  if (path == kBase && method == "GET") {
    Json entries = listed(*caller);
    const std::size_t count = entries.size();
    return answered(Json{{"entries", std::move(entries)}}, "dictionary list of " + std::to_string(count));
  }
  if ((path == kPreview || path == kImport) && method == "POST") {
    std::string reason;
    const auto parts = parse_multipart_form(content_type, body, reason);
    const FormPart* file = parts ? find_form_part(*parts, "file") : nullptr;
    if (file == nullptr) {
      return reply(422, detail(parts ? "The part \"file\" is required" : reason), "vocabulary refused (422)");
    }
    const std::vector<std::string> terms = terms_of(file->data);
    std::set<std::string> existing_lower;
    for (const Json& entry : listed(*caller)) existing_lower.insert(lower(entry["correct_text"].get<std::string>()));
    Json existing = Json::array();
    std::vector<std::string> fresh;
    for (const std::string& term : terms) {
      if (existing_lower.contains(lower(term))) existing.push_back(term);
      else fresh.push_back(term);
    }
    if (path == kPreview) {
      return answered(Json{{"words", terms},
                           {"word_count", terms.size()},
                           {"existing_words", existing},
                           {"new_word_count", fresh.size()}},
                      "vocabulary preview: " + std::to_string(fresh.size()) + " new of " +
                          std::to_string(terms.size()));
    }
    for (const std::string& term : fresh) {
      add(*caller, lower(term) + " one", term, Json{{"source", "vocabulary_file_import"}});
      add(*caller, lower(term) + " two", term, Json{{"source", "vocabulary_file_import"}});
    }
    return answered(Json{{"words_requested", terms.size()},
                         {"words_imported", fresh.size()},
                         {"mappings_created", fresh.size() * 2},
                         {"words_skipped_existing", existing.size()},
                         {"words_skipped_no_misspellings", 0},
                         {"mappings_skipped_existing", 0},
                         {"imported_words", fresh}},
                    "vocabulary import of " + std::to_string(fresh.size()) + " terms");
  }
  const bool create = path == kBase && method == "POST";
  const bool update = path.size() > kBase.size() && method == "PUT";
  if (create || update) {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("misspelled_text") || !request["misspelled_text"].is_string() ||
        !request.contains("correct_text") || !request["correct_text"].is_string()) {
      return reply(422, detail("misspelled_text and correct_text are required"), "dictionary entry refused (422)");
    }
    const std::string misspelled = trimmed(request["misspelled_text"].get<std::string>());
    const std::string correct = trimmed(request["correct_text"].get<std::string>());
    if (misspelled.empty() || correct.empty()) {
      return reply(422, detail("misspelled_text and correct_text may not be blank"), "dictionary entry refused (422)");
    }
    Json metadata = request.contains("correct_text_metadata") && request["correct_text_metadata"].is_object()
                        ? request["correct_text_metadata"]
                        : Json(nullptr);
    if (create) {
      Json entry = add(*caller, misspelled, correct, std::move(metadata));
      return answered(std::move(entry), "dictionary entry " + entry["id"].dump() + " created");
    }
    const std::string_view text = path.substr(kBase.size());
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    for (Json& entry : entries_) {
      if (ec != std::errc() || end != text.data() + text.size() || entry["id"] != id ||
          !app_.has_dictionary_entry(id) || owners_.at(id) != *caller) {
        continue;
      }
      entry["misspelled_text"] = lower(misspelled);
      entry["misspelled_text_case_sensitive"] = misspelled;
      entry["correct_text"] = lower(correct);
      entry["correct_text_case_sensitive"] = correct;
      entry["updated_at"] = "2025-06-01T00:00:00Z";
      return answered(entry, "dictionary entry " + std::to_string(id) + " updated");
    }
    return reply(404, detail("Entry not found"), "dictionary entry " + std::string(text) + " not found (404)");
  }
  return std::nullopt;
}

Json DictionaryEndpoints::entries(std::int64_t owner) const {
  std::lock_guard lock(mutex_);
  return listed(owner);
}

std::vector<std::size_t> DictionaryEndpoints::enrichment_batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

std::vector<std::string> DictionaryEndpoints::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace corvane::tools
