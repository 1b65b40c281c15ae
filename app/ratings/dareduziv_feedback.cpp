#include "app/ratings/dareduziv_feedback.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "app/core/http/http_client.h"
#include "app/core/logging/logging_service.h"
#include "app/macros/dareduziv_rating_lookup.h"
#include "app/shell/controls/rating_feedback_rules.h"
#include "base/unicode.h"

namespace app {
namespace {

using base::Json;
using enum DareduzivFeedbackCategory;

constexpr std::string_view kRecord = "DareduzivFeedbackDto";
constexpr std::string_view kHistoryPath = "/v1/tarvik/dareduziv/history/";

[[noreturn]] void refuse(std::string_view key, std::string_view problem) {
  throw std::runtime_error(std::string(kRecord) + ": \"" + std::string(key) + "\" " + std::string(problem));
}

// A present value of the wrong kind throws; null and absent are none.
const Json* optionalOf(const Json& record, const char* key, bool (Json::*isKind)() const noexcept,
                       std::string_view kind) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return nullptr;
  if (!((*found).*isKind)()) refuse(key, "is not " + std::string(kind));
  return &*found;
}

constexpr DareduzivFeedbackCategory kDeclared[] = {
    clearAndAccurate,     completeInformation,   easyToRead,        wellStructured,
    transcriptionIssue,   missingKeyInformation, poorFormatting,    otherNegative,
    medicationMisspelling, extraneousContent,    macroSelectionError, otherPositive};

QCoro::Task<Json> replyOf(HttpClient& client, HttpRequest request) {
  const HttpResponse response = co_await client.send(std::move(request));
  base::JsonParseError error;
  Json reply = base::parse_outside_json(response.body, error);
  if (reply.is_discarded()) throw std::runtime_error("The feedback reply is not JSON");
  co_return reply;
}

}  // namespace

std::string_view feedbackWireText(DareduzivFeedbackCategory category) {
  switch (category) {
    case clearAndAccurate: return "CLEAR_AND_ACCURATE";
    case completeInformation: return "COMPLETE_INFORMATION";
    case easyToRead: return "EASY_TO_READ";
    case wellStructured: return "WELL_STRUCTURED";
    case transcriptionIssue: return "Transcription Issue";
    case missingKeyInformation: return "Missing Key Information";
    case poorFormatting: return "Poor Formatting or Structure";
    case otherNegative: return "Other";
    case medicationMisspelling: return "Medication Misspelling";
    case extraneousContent: return "Extraneous or Irrelevant Content";
    case macroSelectionError: return "MACRO_SELECTION_ERROR";
    case otherPositive: return "Other";
  }
  return "Other";
}

double ratingNumber(DareduzivSentiment sentiment) { return sentiment == DareduzivSentiment::positive ? 5.0 : 1.0; }

DareduzivRating ratingFromFeedbackRecord(const Json& record, const Text& sessionId) {
  if (!record.is_object()) throw std::runtime_error(std::string(kRecord) + ": not a JSON object");
  if (!record.contains("id") || !record["id"].is_number()) refuse("id", "is not a number");
  if (!record.contains("dareduziv_id") || !record["dareduziv_id"].is_string()) refuse("dareduziv_id", "is not a text");
  const Json* rating = optionalOf(record, "rating", &Json::is_number, "a number");
  const Json* feedback = optionalOf(record, "feedback", &Json::is_string, "a text");
  const Json* list = optionalOf(record, "category_list", &Json::is_array, "a list");
  optionalOf(record, "status", &Json::is_string, "a text");
  const Json* resolution = optionalOf(record, "resolution", &Json::is_string, "a text");
  std::vector<std::string> texts;
  if (list) {
    for (const Json& element : *list) {
      if (!element.is_string()) refuse("category_list", "holds an element that is not a text");
      texts.push_back(element.get<std::string>());
    }
  }
  const DareduzivSentiment sentiment =
      rating && rating->get<double>() >= 3.0 ? DareduzivSentiment::positive : DareduzivSentiment::negative;
  std::vector<DareduzivFeedbackCategory> categories;
  for (const DareduzivFeedbackCategory category : kDeclared) {
    if (feedbackCategorySentiment(category) != sentiment) continue;
    if (std::find(texts.begin(), texts.end(), feedbackWireText(category)) != texts.end()) categories.push_back(category);
  }
  return DareduzivRating({.sessionId = sessionId,
                          .sentiment = sentiment,
                          .comment = feedback ? toText(feedback->get<std::string>()) : Text(),
                          .categories = std::move(categories),
                          .resolution = resolution ? std::optional<Text>(toText(resolution->get<std::string>()))
                                                   : std::nullopt});
}

Json feedbackRequestBody(const DareduzivRating& rating, std::string_view appVersion) {
  Json body = Json::object();
  body["rating"] = ratingNumber(rating->sentiment);
  const Text comment(base::unicode::strip(rating->comment));
  body["feedback"] = comment.empty() ? Json(nullptr) : Json(toUtf8(comment));
  std::vector<std::string_view> texts;
  for (const DareduzivFeedbackCategory category : rating->categories) {
    const std::string_view text = feedbackWireText(category);
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  }
  if (texts.empty()) {
    body["category_list"] = nullptr;
  } else {
    Json list = Json::array();
    for (const std::string_view text : texts) list.push_back(std::string(text));
    body["category_list"] = std::move(list);
  }
  body["app_version"] = std::string(appVersion);
  return body;
}

Text composedComment(const DareduzivFeedbackDraft& draft) {
  const Text trimmed(base::unicode::strip(draft->comment));
  if (!draft->punctuationSelected) return trimmed;
  if (trimmed.empty()) return U"Punctuation";
  return U"Punctuation. " + trimmed;
}

DareduzivRating ratingFromDraft(const DareduzivFeedbackDraft& draft, DareduzivSentiment sentiment, Text sessionId) {
  return DareduzivRating({.sessionId = std::move(sessionId),
                          .sentiment = sentiment,
                          .comment = composedComment(draft),
                          .categories = draft->categories,
                          .resolution = std::nullopt});
}

DareduzivRating ratingFromNudgeFeedback(const OverlayFeedback& feedback) {
  const DareduzivSentiment sentiment =
      feedback.sentiment == "positive" ? DareduzivSentiment::positive : DareduzivSentiment::negative;
  std::vector<DareduzivFeedbackCategory> categories;
  for (const DareduzivFeedbackCategory category : offeredFeedbackCategories(sentiment)) {
    if (std::find(feedback.categories.begin(), feedback.categories.end(), category) != feedback.categories.end()) {
      categories.push_back(category);
    }
  }
  const DareduzivFeedbackDraft draft({.categories = std::move(categories),
                                      .punctuationSelected = feedback.punctuation,
                                      .comment = toText(feedback.comment)});
  return ratingFromDraft(draft, sentiment, toText(feedback.sessionId));
}

std::string DareduzivFeedbackApi::feedbackPath(const Text& sessionId) {
  if (sessionId.empty()) throw std::invalid_argument("No session id to rate");
  // One segment: "/", "?", "%" and dots are escaped too, so ".." never
  // climbs.
  const QByteArray segment =
      QUrl::toPercentEncoding(QString::fromStdU32String(sessionId), QByteArray(), QByteArray("."));
  return std::string(kHistoryPath) + segment.toStdString() + "/feedback";
}

QCoro::Task<Json> DareduzivFeedbackApi::getDareduzivFeedback(Text sessionId) {
  HttpRequest request{.method = "GET", .path = feedbackPath(sessionId), .headers = {}, .body = {},
                      .networkTimingStart = {}};
  co_return co_await replyOf(client_, std::move(request));
}

QCoro::Task<Json> DareduzivFeedbackApi::submitDareduzivFeedback(Text sessionId, Json body) {
  HttpRequest request{.method = "POST", .path = feedbackPath(sessionId), .headers = {}, .body = body.dump(),
                      .networkTimingStart = {}};
  request.setHeader("Content-Type", "application/json");
  co_return co_await replyOf(client_, std::move(request));
}

QCoro::Task<Outcome<std::optional<DareduzivRating>>> BackendDareduzivFeedbackRepo::getDareduzivFeedback(
    Text sessionId) {
  FeedbackRemote* remote = &remote_;
  DeferredTask<std::optional<DareduzivRating>> call = runner_.run<std::optional<DareduzivRating>>(
      [remote, sessionId]() -> QCoro::Task<std::optional<DareduzivRating>> {
        QCoro::Task<Json> reading = remote->getDareduzivFeedback(sessionId);
        const Json reply = co_await std::move(reading);
        if (reply.is_null()) co_return std::nullopt;
        co_return ratingFromFeedbackRecord(reply, sessionId);
      },
      std::string("getDareduzivFeedback"));
  co_return co_await call.run();
}

QCoro::Task<Outcome<DareduzivRating>> BackendDareduzivFeedbackRepo::submitDareduzivFeedback(DareduzivRating rating) {
  FeedbackRemote* remote = &remote_;
  const Text sessionId = rating->sessionId;
  Json body = feedbackRequestBody(rating, appVersion_);
  DeferredTask<DareduzivRating> call = runner_.run<DareduzivRating>(
      [remote, sessionId, body = std::move(body)]() -> QCoro::Task<DareduzivRating> {
        QCoro::Task<Json> sending = remote->submitDareduzivFeedback(sessionId, body);
        const Json reply = co_await std::move(sending);
        if (reply.is_null()) throw std::runtime_error("The feedback reply is empty");
        co_return ratingFromFeedbackRecord(reply, sessionId);
      },
      std::string("submitDareduzivFeedback"));
  Outcome<DareduzivRating> stored = co_await call.run();
  if (stored.ok()) {
    logging_.info("Submitted " + std::string(memberName(rating->sentiment)) + " rating for session " +
                      toUtf8(sessionId),
                  "DareduzivFeedbackRepo");
  }
  co_return stored;
}

void SessionRatingsNotifier::setSentiment(const Text& sessionId, DareduzivSentiment sentiment) {
  const auto found = ratings_.find(sessionId);
  if (found != ratings_.end() && found->second == sentiment) return;
  ratings_[sessionId] = sentiment;
  listeners_.notify(ratings_);
}

void SessionRatingsNotifier::clear() {
  if (ratings_.empty()) return;
  ratings_.clear();
  listeners_.notify(ratings_);
}

QCoro::Task<Outcome<DareduzivRating>> DareduzivRatingSubmitter::submit(DareduzivRating rating) {
  QCoro::Task<Outcome<DareduzivRating>> sending = repo_.submitDareduzivFeedback(std::move(rating));
  Outcome<DareduzivRating> stored = co_await std::move(sending);
  if (stored.ok()) {
    ratings_.setSentiment(stored.value()->sessionId, stored.value()->sentiment);
    lookup_.invalidate(toUtf8(stored.value()->sessionId));
  }
  co_return stored;
}

}  // namespace app
