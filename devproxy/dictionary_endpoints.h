#pragma once
// The personal dictionary's routes, each account's entries its own (the
// test account starts with the ones below, any other with none), in
// memory:
//   GET  /v1/tarvik/personal_dictionary/        {"entries": [...]}: personal, practice, learned and
//                                               imported entries (an imported term with its generated spellings)
//   POST /v1/tarvik/personal_dictionary/        create from {misspelled_text, correct_text, correct_text_metadata}
//   PUT  /v1/tarvik/personal_dictionary/N       update; 404 "Entry not found"
//   POST .../vocabulary_import/preview          the multipart part "file": distinct non-blank lines, existing
//                                               ones compared case-insensitively
//   POST .../vocabulary_import                  creates the new terms, two generated spellings each, metadata
//                                               source "vocabulary_file_import"
//   POST /v1/tarvik/dareduziv/llm/enrich_dictionary   a deterministic stand-in: display = correct text,
//                                               all-caps words of up to six letters acronyms; each batch's size kept
// The delete stays with AppEndpoints, whose id set says which entries exist.
// A scripted fault may ask for members of the wrong type, or (for the
// enrichment) an empty "content". Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "devproxy/app_endpoints.h"
#include "devproxy/proxy_http.h"

namespace corvane::tools {

struct DictionaryFaults {
  bool wrong_member_types = false;
  bool empty_content = false;
};

class DictionaryEndpoints {
 public:
  explicit DictionaryEndpoints(AppEndpoints& app);

  std::optional<ProxyHttpReply> answer(std::string_view method, std::string_view path,
                                       std::string_view authorization, std::string_view content_type,
                                       std::string_view body, DictionaryFaults faults = {});

  // The account's entries that still exist, as the list answers them.
  base::Json entries(std::int64_t owner) const;
  // The entries of every batch the enrichment route answered, in order.
  std::vector<std::size_t> enrichment_batches() const;
  // Every request the routes answered: method and path.
  std::vector<std::string> requests() const;

 private:
  // Under the lock: the account's entries that still exist.
  base::Json listed(std::int64_t owner) const;
  base::Json add(std::int64_t owner, std::string misspelled, std::string correct, base::Json metadata,
                 bool site = false);

  AppEndpoints& app_;
  mutable std::mutex mutex_;
  std::vector<base::Json> entries_;
  // Each entry's account, by entry id.
  std::map<std::int64_t, std::int64_t> owners_;
  std::int64_t next_id_ = 1;
  std::vector<std::size_t> batches_;
  std::vector<std::string> requests_;
};

}  // namespace corvane::tools
