#pragma once
// Ratings of dictations on the backend: the categories' wire texts, the
// feedback record read and the submission written, the feedback API and
// repository, the ratings built from the rating form's draft and from the
// nudge's feedback, the run's map of sessions rated here, and the one
// submitter every rating goes through.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/overlay/overlay_engine.h"
#include "app/store/records/rating_records.h"
#include "base/json.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class DareduzivRatingLookup;
class HttpClient;

// The text a category travels as ("Other" for both sentiments' Other).
std::string_view feedbackWireText(DareduzivFeedbackCategory category);
double ratingNumber(DareduzivSentiment sentiment);

// The backend's record: positive from 3.0 (a missing rating is negative),
// the sentiment's categories in declaration order whose texts the list
// holds. A key of the wrong kind, a missing id or a non-text list element
// throws std::runtime_error.
DareduzivRating ratingFromFeedbackRecord(const base::Json& record, const Text& sessionId);
// {rating, feedback (trimmed, null when empty), category_list (each text
// once, null when empty), app_version}.
base::Json feedbackRequestBody(const DareduzivRating& rating, std::string_view appVersion);

// The draft's categories and its comment: trimmed, with "Punctuation"
// ahead when ticked.
Text composedComment(const DareduzivFeedbackDraft& draft);
DareduzivRating ratingFromDraft(const DareduzivFeedbackDraft& draft, DareduzivSentiment sentiment, Text sessionId);
// "positive" is positive, any other text negative; the categories kept are
// the sentiment's offered ones, in their order.
DareduzivRating ratingFromNudgeFeedback(const OverlayFeedback& feedback);

class FeedbackRemote {
 public:
  virtual ~FeedbackRemote() = default;
  // Null when the session has no rating.
  virtual QCoro::Task<base::Json> getDareduzivFeedback(Text sessionId) = 0;
  virtual QCoro::Task<base::Json> submitDareduzivFeedback(Text sessionId, base::Json body) = 0;
};

// The session id enters the path as one percent-encoded segment; an empty
// id fails before any request.
class DareduzivFeedbackApi final : public FeedbackRemote {
 public:
  explicit DareduzivFeedbackApi(HttpClient& client) : client_(client) {}
  QCoro::Task<base::Json> getDareduzivFeedback(Text sessionId) override;
  QCoro::Task<base::Json> submitDareduzivFeedback(Text sessionId, base::Json body) override;
  static std::string feedbackPath(const Text& sessionId);

 private:
  HttpClient& client_;
};

class DareduzivFeedbackRepo {
 public:
  virtual ~DareduzivFeedbackRepo() = default;
  virtual QCoro::Task<Outcome<std::optional<DareduzivRating>>> getDareduzivFeedback(Text sessionId) = 0;
  virtual QCoro::Task<Outcome<DareduzivRating>> submitDareduzivFeedback(DareduzivRating rating) = 0;
};

class BackendDareduzivFeedbackRepo final : public DareduzivFeedbackRepo {
 public:
  BackendDareduzivFeedbackRepo(FeedbackRemote& remote, ApiRunner& runner, LoggingService& logging,
                               std::string appVersion)
      : remote_(remote), runner_(runner), logging_(logging), appVersion_(std::move(appVersion)) {}
  QCoro::Task<Outcome<std::optional<DareduzivRating>>> getDareduzivFeedback(Text sessionId) override;
  QCoro::Task<Outcome<DareduzivRating>> submitDareduzivFeedback(DareduzivRating rating) override;

 private:
  FeedbackRemote& remote_;
  ApiRunner& runner_;
  LoggingService& logging_;
  std::string appVersion_;
};

// The sentiments given to sessions during this run, which the session
// cards show at once.
class SessionRatingsNotifier {
 public:
  const std::map<Text, DareduzivSentiment>& state() const { return ratings_; }
  // Changes (and tells) only when the session did not hold that sentiment.
  void setSentiment(const Text& sessionId, DareduzivSentiment sentiment);
  // The signed-in account changed: its sessions' sentiments go (told when
  // there were any).
  void clear();
  uiruntime::ListenerId listen(std::function<void(const std::map<Text, DareduzivSentiment>&)> listener) {
    return listeners_.add(std::move(listener));
  }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }

 private:
  std::map<Text, DareduzivSentiment> ratings_;
  uiruntime::Listeners<std::map<Text, DareduzivSentiment>> listeners_;
};

// Every rating goes through here: a stored rating is set in the run's map
// and its session's stored rating is read again.
class DareduzivRatingSubmitter {
 public:
  DareduzivRatingSubmitter(DareduzivFeedbackRepo& repo, SessionRatingsNotifier& ratings, DareduzivRatingLookup& lookup)
      : repo_(repo), ratings_(ratings), lookup_(lookup) {}
  QCoro::Task<Outcome<DareduzivRating>> submit(DareduzivRating rating);

 private:
  DareduzivFeedbackRepo& repo_;
  SessionRatingsNotifier& ratings_;
  DareduzivRatingLookup& lookup_;
};

}  // namespace app
