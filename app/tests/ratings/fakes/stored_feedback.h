#pragma once
// A feedback repository of stored ratings by session id (an id in
// `failing` fails its read; while `held` is there, reads wait for it), and
// the rating chain the history's screens stand on over it: the lookup, the
// run's ratings map, the submitter, the rating view model and the rating
// dialogs.
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/engine_link/one_shot.h"
#include "app/macros/dareduziv_rating_lookup.h"
#include "app/ratings/session_rating_dialogs.h"

namespace app::test {

class StoredFeedback final : public DareduzivFeedbackRepo {
 public:
  QCoro::Task<Outcome<std::optional<DareduzivRating>>> getDareduzivFeedback(Text sessionId) override {
    ++reads;
    if (held) {
      const OneShot<bool> gate = *held;
      auto waiting = gate.wait();
      co_await waiting;
    }
    if (failing.contains(sessionId)) co_return makeFailure<NetworkFailure>("offline");
    const auto found = stored.find(sessionId);
    if (found == stored.end()) co_return std::optional<DareduzivRating>();
    co_return std::optional<DareduzivRating>(found->second);
  }
  QCoro::Task<Outcome<DareduzivRating>> submitDareduzivFeedback(DareduzivRating rating) override {
    stored.insert_or_assign(rating->sessionId, rating);
    co_return rating;
  }
  std::map<Text, DareduzivRating> stored;
  std::set<Text> failing;
  int reads = 0;
  // While set, reads answer once it is.
  std::optional<OneShot<bool>> held;
};

struct RatingChain {
  RatingChain(LoggingService& logging, AppSnackbar& snackbar, DetachedTasks& tasks)
      : lookup([this](std::string id) { return feedback.getDareduzivFeedback(toText(id)); }, tasks),
        rateViewModel(submitter, logging),
        dialogs(lookup, ratings, rateViewModel, snackbar, logging, tasks) {}
  StoredFeedback feedback;
  DareduzivRatingLookup lookup;
  SessionRatingsNotifier ratings;
  DareduzivRatingSubmitter submitter{feedback, ratings, lookup};
  RateDareduzivViewModel rateViewModel;
  SessionRatingDialogs dialogs;
};

}  // namespace app::test
