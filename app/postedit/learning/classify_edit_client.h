#pragma once
// The backend's judgement of buffered candidates: one POST of the
// candidates, bounded to 10 s on the injected clock. A reply is read
// leniently, verdict by verdict; HTTP 403 means the backend switched the
// feature off.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/records/learning_records.h"
#include "base/json_fwd.h"

namespace app {

class HttpClient;
class Scheduler;

inline constexpr std::string_view kClassifyEditPath = "/v1/tarvik/dareduziv/llm/classify_edit";

// Marks a request the caller gave up on: the transport ends it (the
// reason set first) and drops a reply that still comes.
struct ClassifyCancel {
  std::atomic<bool> cancelled{false};
  std::string reason;
};

class ClassifyEditRemote {
 public:
  virtual ~ClassifyEditRemote() = default;
  // The reply's body; throws HttpError for a reply that is not a success.
  virtual QCoro::Task<std::string> classifyEdit(base::Json body, std::shared_ptr<ClassifyCancel> cancel) = 0;
};

// Over the app's authenticated client.
class HttpClassifyEditRemote final : public ClassifyEditRemote {
 public:
  explicit HttpClassifyEditRemote(HttpClient& client) : client_(client) {}
  QCoro::Task<std::string> classifyEdit(base::Json body, std::shared_ptr<ClassifyCancel> cancel) override;

 private:
  HttpClient& client_;
};

// The request body: the candidates in order, and the provider name and
// session uuid when known and not empty.
base::Json classifyEditRequestBody(const std::vector<LearnedEditCandidate>& candidates,
                                   const std::optional<std::string>& providerName,
                                   const std::optional<std::string>& sessionUuid);

// The verdicts of a reply object: elements that are not objects, without
// a numeric "candidate_id" (its fraction dropped) or without a string
// "decision" are skipped;
// a missing, null or non-list "verdicts" gives none. Throws when the body
// is not a JSON object.
std::vector<ClassifyEditVerdict> readClassifyEditReply(std::string_view body);

class ClassifyEditClient {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10'000};

  ClassifyEditClient(ClassifyEditRemote& remote, Scheduler& scheduler) : remote_(remote), scheduler_(scheduler) {}

  // Throws on every failure but a 403, which gives featureDisabled.
  QCoro::Task<ClassifyEditResult> classify(std::vector<LearnedEditCandidate> candidates,
                                           std::optional<std::string> providerName,
                                           std::optional<std::string> sessionUuid);

 private:
  ClassifyEditRemote& remote_;
  Scheduler& scheduler_;
};

}  // namespace app
