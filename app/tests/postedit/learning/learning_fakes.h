/*
 * Answers the collaborators' calls from plain vectors, a reply queue and flags that a test sets
 * beforehand and reads afterwards. A classify request is recorded, then answered by the queue, by
 * the callback, or by an empty verdict list, in that order of preference. Dictionary calls work
 * directly on the same vector a test seeds and inspects, and toasts are built at once and kept.
 * Only a reply with a gate suspends its coroutine, so other calls have finished by the time they
 * return to the test.
 */
#pragma once
// Scripted collaborators of passive learning: the classify endpoint, a
// dictionary held in memory, and a toast presenter that keeps each banner.
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/http/http_error.h"
#include "app/macros/dictionary/personal_dictionary_repository.h"
#include "app/postedit/learning/classify_edit_client.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "base/json.h"

namespace app::test {

// Every candidate of a request learned as sent: the well-behaved backend.
inline std::string learnEverything(const base::Json& request) {
  base::Json verdicts = base::Json::array();
  // Reads just candidate_id, original_text and edited_text, so a request built by hand with those
  // three fields works as well as a real one.
  for (const auto& c : request["candidates"]) {
    verdicts.push_back({{"candidate_id", c["candidate_id"]},
                        {"decision", "LEARN"},
                        {"rule_type", "SPELL_CORRECTION"},
                        {"reason_code", "MISSPELLING"},
                        {"confidence", "HIGH"},
                        {"misspelled_text", c["original_text"]},
                        {"correct_text", c["edited_text"]}});
  }
  return base::Json{{"verdicts", verdicts}}.dump();
}

// Each call answers the next scripted reply body, or the scripted HTTP
// status as an HttpError; a call may wait at a gate first.
class ScriptedClassifyRemote final : public ClassifyEditRemote {
 public:
  struct Reply {
    std::string body;
    std::optional<int> status{};
    std::shared_ptr<ManualGate> gate{};
  };

  QCoro::Task<std::string> classifyEdit(base::Json body, std::shared_ptr<ClassifyCancel> cancel) override {
    // Recorded before the gate and before a scripted failure, so calls still waiting and calls
    // that end in an error count in requests too.
    requests.push_back(body);
    cancels.push_back(cancel);
    // The reply is taken out of the queue before the wait at its gate. A second call made
    // meanwhile therefore gets the next reply, not the same one.
    Reply reply = replies.empty() ? Reply{respond ? respond(body) : std::string(R"({"verdicts": []})")}
                                  : std::move(replies.front());
    if (!replies.empty()) replies.pop_front();
    if (reply.gate) co_await reply.gate->wait();
    // Any scripted status throws, whatever its number; a successful reply leaves it empty.
    if (reply.status) {
      throw HttpError(HttpErrorInfo{.method = "POST",
                                    .path = std::string(kClassifyEditPath),
                                    .status = reply.status,
                                    .body = reply.body,
                                    .type = TransportErrorType::badResponse,
                                    .message = "HTTP " + std::to_string(*reply.status)});
    }
    co_return reply.body;
  }

  std::deque<Reply> replies;
  // The reply body when none is scripted.
  std::function<std::string(const base::Json&)> respond;
  std::vector<base::Json> requests;
  std::vector<std::shared_ptr<ClassifyCancel>> cancels;
};

// The dictionary as a list: creates append, removes delete unless the id
// is scripted to fail.
class MemoryDictionary final : public PersonalDictionaryRepository {
 public:
  QCoro::Task<Outcome<std::vector<PersonalDictionaryEntry>>> list() override { co_return entries; }
  QCoro::Task<Outcome<PersonalDictionaryEntry>> create(Text correctText, Text misspelledText,
                                                      std::optional<JsonMap> metadata) override {
    // Returns before the id is advanced, so a refused create uses up no id. Accepted entries are
    // numbered 101, 102 and so on, in order of writing, and the undo rows name those ids.
    if (failCreates) co_return Outcome<PersonalDictionaryEntry>(makeFailure<ServerFailure>("create refused"));
    PersonalDictionaryEntry entry({.id = ++lastId,
                                   .misspelledText = std::move(misspelledText),
                                   .correctText = std::move(correctText),
                                   .correctTextMetadata = std::move(metadata)});
    entries.push_back(entry);
    co_return entry;
  }
  QCoro::Task<Outcome<PersonalDictionaryEntry>> update(Text, std::int64_t, Text) override {
    co_return Outcome<PersonalDictionaryEntry>(makeFailure<UnknownFailure>("not used"));
  }
  QCoro::Task<Outcome<Unit>> remove(std::int64_t id) override {
    // A listed id leaves its entry in place and reports a failure. An id that matches no entry
    // succeeds and erases nothing.
    if (std::find(failingRemoves.begin(), failingRemoves.end(), id) != failingRemoves.end()) {
      co_return Outcome<Unit>(makeFailure<NetworkFailure>("offline"));
    }
    std::erase_if(entries, [&](const PersonalDictionaryEntry& e) { return e->id == id; });
    co_return Unit{};
  }
  QCoro::Task<Outcome<VocabularyImportPreview>> previewVocabulary(std::filesystem::path) override {
    co_return Outcome<VocabularyImportPreview>(makeFailure<UnknownFailure>("not used"));
  }
  QCoro::Task<Outcome<VocabularyImportResult>> importVocabulary(std::filesystem::path) override {
    co_return Outcome<VocabularyImportResult>(makeFailure<UnknownFailure>("not used"));
  }

  std::vector<PersonalDictionaryEntry> entries;
  std::vector<std::int64_t> failingRemoves;
  bool failCreates = false;
  std::int64_t lastId = 100;
};

class KeptBanners final : public ToastPresenter {
 public:
  ToastItem show(ToastAlignment, std::chrono::milliseconds displayTime,
                 std::function<SnackbarContent(const ToastItem&)> build) override {
    // The handle exists before the content is built, because the builder receives it. Ids start at
    // 1.
    const ToastItem item{++next_};
    banners.push_back(build(item));
    times.push_back(displayTime);
    return item;
  }
  // The banner stays in the vector, so tests also see toasts that were taken down.
  bool remove(ToastAlignment, const ToastItem&) override { return true; }

  std::vector<SnackbarContent> banners;
  std::vector<std::chrono::milliseconds> times;

 private:
  std::uint64_t next_ = 0;
};

}  // namespace app::test
