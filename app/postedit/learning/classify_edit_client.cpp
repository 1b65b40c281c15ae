#include "app/postedit/learning/classify_edit_client.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/core/http/http_client.h"
#include "app/core/time/bounded_wait.h"
#include "app/store/enums/enum_table.h"
#include "app/store/enums/learning_enums.h"
#include "base/json.h"

namespace app {

namespace {

std::string textOr(const base::Json& object, const char* key, std::string_view fallback) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

// A number as an integer, its fraction dropped (1.5 is 1); none for
// anything else, and for a number beyond the integer range, which has no
// integer to become.
std::optional<std::int64_t> integralId(const base::Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    if (std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

QCoro::Task<std::string> HttpClassifyEditRemote::classifyEdit(base::Json body, std::shared_ptr<ClassifyCancel> cancel) {
  HttpRequest request;
  request.method = "POST";
  request.path = std::string(kClassifyEditPath);
  request.setHeader("Content-Type", "application/json");
  request.body = body.dump();
  // The cancel is held by this frame while the exchange runs.
  std::optional<HttpResponse> response;
  try {
    auto sending = client_.send(std::move(request), cancel->cancelled);
    response = co_await std::move(sending);
  } catch (const HttpError&) {
    if (!cancel->cancelled) throw;
  }
  if (cancel->cancelled) throw std::runtime_error(cancel->reason);
  co_return std::move(response->body);
}

base::Json classifyEditRequestBody(const std::vector<LearnedEditCandidate>& candidates,
                                   const std::optional<std::string>& providerName,
                                   const std::optional<std::string>& sessionUuid) {
  base::Json list = base::Json::array();
  for (const auto& candidate : candidates) {
    base::Json item = base::json_object_with_room(5);
    item["candidate_id"] = candidate->candidateId;
    item["original_text"] = toUtf8(candidate->originalSpan);
    item["edited_text"] = toUtf8(candidate->editedSpan);
    item["context"] = toUtf8(candidate->context);
    if (candidate->correctionChain) {
      const auto& chain = *candidate->correctionChain;
      item["correction_chain"] = {{"raw_stt_text", toUtf8(chain->rawSttText)},
                                  {"layer", std::string(memberName(chain->layer))}};
    }
    list.push_back(std::move(item));
  }
  base::Json body = base::json_object_with_room(3);
  body["candidates"] = std::move(list);
  if (providerName && !providerName->empty()) body["provider_name"] = *providerName;
  if (sessionUuid && !sessionUuid->empty()) body["session_uuid"] = *sessionUuid;
  return body;
}

std::vector<ClassifyEditVerdict> readClassifyEditReply(std::string_view body) {
  base::JsonParseError error;
  const base::Json reply = base::parse_outside_json(body, error);
  if (!reply.is_object()) throw std::runtime_error("classify_edit reply is not a JSON object");
  std::vector<ClassifyEditVerdict> verdicts;
  const auto list = reply.find("verdicts");
  if (list == reply.end() || !list->is_array()) return verdicts;
  for (const base::Json& element : *list) {
    if (!element.is_object()) continue;
    const auto id = element.find("candidate_id");
    const auto decision = element.find("decision");
    if (id == element.end() || decision == element.end() || !decision->is_string()) continue;
    const auto candidateId = integralId(*id);
    if (!candidateId) continue;
    verdicts.push_back(ClassifyEditVerdict({
        .candidateId = *candidateId,
        .decision = toText(decision->get<std::string>()),
        .ruleType = toText(textOr(element, "rule_type", "OTHER")),
        .reasonCode = toText(textOr(element, "reason_code", "OTHER")),
        .confidence = toText(textOr(element, "confidence", "MEDIUM")),
        .misspelledText = toText(textOr(element, "misspelled_text", "")),
        .correctText = toText(textOr(element, "correct_text", "")),
    }));
  }
  return verdicts;
}

QCoro::Task<ClassifyEditResult> ClassifyEditClient::classify(std::vector<LearnedEditCandidate> candidates,
                                                             std::optional<std::string> providerName,
                                                             std::optional<std::string> sessionUuid) {
  auto cancel = std::make_shared<ClassifyCancel>();
  auto reply = std::make_shared<std::optional<std::string>>();
  auto body = classifyEditRequestBody(candidates, providerName, sessionUuid);
  ClassifyEditRemote& remote = remote_;
  auto work = [&remote, cancel, reply, body = std::move(body)]() mutable -> QCoro::Task<> {
    auto call = remote.classifyEdit(std::move(body), cancel);
    std::string received = co_await std::move(call);
    *reply = std::move(received);
  };
  auto bounding = awaitWithin(std::move(work), scheduler_, kTimeout);
  const BoundedResult bounded = co_await std::move(bounding);
  if (bounded.timedOut) {
    cancel->reason = "classify_edit timed out";
    cancel->cancelled = true;
    throw std::runtime_error("classify_edit exceeded " + std::to_string(kTimeout.count()) + "ms");
  }
  if (bounded.error) {
    try {
      std::rethrow_exception(bounded.error);
    } catch (const HttpError& failed) {
      if (failed.info().status == 403) co_return ClassifyEditResult({.verdicts = {}, .featureDisabled = true});
      throw;
    }
  }
  co_return ClassifyEditResult({.verdicts = List<ClassifyEditVerdict>(readClassifyEditReply(**reply)),
                                .featureDisabled = false});
}

}  // namespace app
