/*
 * Runs real rating dialog models for the Qt Quick tests over a feedback repository that holds
 * submissions until the test answers them. A submission passes through the view model and the
 * submitter into the repository, which records the rating and then suspends on a one-shot.
 * answer() resolves the oldest one still open, and the result reaches the test as a toast or a
 * closing. All of it hangs off one World, so dialogs made by the same fixture share its ratings,
 * toasts and closings.
 */
#include "app/tests/qml/rating_dialog_fixture.h"

#include <QQmlEngine>

#include <optional>
#include <vector>

#include "app/core/logging/log_record.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/engine_link/one_shot.h"
#include "app/macros/dareduziv_rating_lookup.h"
#include "app/ratings/rate_dareduziv_view_model.h"
#include "app/tests/macros/fakes/kept_toasts.h"

namespace {

using namespace app;

class HeldFeedback final : public DareduzivFeedbackRepo {
 public:
  QCoro::Task<Outcome<std::optional<DareduzivRating>>> getDareduzivFeedback(Text) override {
    co_return std::optional<DareduzivRating>();
  }
  QCoro::Task<Outcome<DareduzivRating>> submitDareduzivFeedback(DareduzivRating rating) override {
    submitted.push_back(rating);
    // The coroutine keeps its own handle to the one-shot: a later submission may grow `answers`
    // and relocate its elements while this one is suspended. Setting the stored element still
    // wakes this wait.
    const OneShot<bool> answer = answers.emplace_back();
    auto waiting = answer.wait();
    const bool ok = co_await waiting;
    if (!ok) co_return makeFailure<NetworkFailure>("Network error. Please check your connection.");
    co_return rating;
  }
  std::vector<DareduzivRating> submitted;
  std::vector<OneShot<bool>> answers;
};

}  // namespace

// Members borrow from those declared above them, so the order matters: `dialogs` is destroyed
// before the view model, snackbar and tasks its models refer to.
struct RatingDialogFixture::World {
  LogFacility facility{[] { return std::chrono::system_clock::time_point{}; }};
  LoggingService logging{facility};
  HeldFeedback repo;
  DetachedTasks tasks;
  DareduzivRatingLookup lookup{[this](std::string id) { return repo.getDareduzivFeedback(toText(id)); }, tasks};
  SessionRatingsNotifier ratings;
  DareduzivRatingSubmitter submitter{repo, ratings, lookup};
  RateDareduzivViewModel viewModel{submitter, logging};
  test::KeptToasts toasts;
  AppSnackbar snackbar{toasts, logging};
  std::vector<std::unique_ptr<RateDareduzivDialogModel>> dialogs;
  QStringList closings;
};

RatingDialogFixture::RatingDialogFixture() : world_(std::make_unique<World>()) {}
RatingDialogFixture::~RatingDialogFixture() {
  // This runs before `world_` is released, so a submission still waiting gets its failure while
  // the objects around it exist.
  for (const OneShot<bool>& answer : world_->repo.answers) answer.set(false);
}

QString RatingDialogFixture::artifactsDir() const { return QStringLiteral(APP_ARTIFACTS_DIR); }

QObject* RatingDialogFixture::newDialog(const QString& existingSentiment, const QString& existingComment) {
  std::optional<DareduzivRating> existing;
  if (!existingSentiment.isEmpty()) {
    // Every text other than "positive" gives a negative rating. With an empty sentiment the
    // comment is ignored too, because no rating is built.
    const bool positive = existingSentiment == QStringLiteral("positive");
    existing = DareduzivRating(
        {.sessionId = U"s1",
         .sentiment = positive ? DareduzivSentiment::positive : DareduzivSentiment::negative,
         .comment = existingComment.toStdU32String(),
         .categories = positive ? List<DareduzivFeedbackCategory>{DareduzivFeedbackCategory::clearAndAccurate}
                                : List<DareduzivFeedbackCategory>{DareduzivFeedbackCategory::transcriptionIssue}});
  }
  auto dialog = std::make_unique<RateDareduzivDialogModel>(U"s1", std::move(existing), world_->viewModel,
                                                           world_->snackbar, world_->tasks);
  QObject::connect(dialog.get(), &RateDareduzivDialogModel::closed,
                   [this](bool submitted) { world_->closings << (submitted ? "true" : "false"); });
  // Qt gives QML ownership of a parentless object returned from an invokable; without this call
  // the JavaScript collector could delete a model that `dialogs` also owns.
  QQmlEngine::setObjectOwnership(dialog.get(), QQmlEngine::CppOwnership);
  world_->dialogs.push_back(std::move(dialog));
  // Growing the vector moves the owning pointers, not the models, so pointers handed out earlier
  // stay valid.
  return world_->dialogs.back().get();
}

void RatingDialogFixture::answer(bool stored) {
  for (const OneShot<bool>& waiting : world_->repo.answers) {
    // With two submissions waiting, answer(false) then answer(true) fails the first and stores the
    // second. With none waiting, the call does nothing.
    if (!waiting.isSet()) {
      waiting.set(stored);
      return;
    }
  }
}

QStringList RatingDialogFixture::submitted() const {
  QStringList out;
  for (const DareduzivRating& rating : world_->repo.submitted) {
    QStringList categories;
    for (const DareduzivFeedbackCategory category : rating->categories) {
      categories << QString::fromUtf8(memberName(category).data(), static_cast<qsizetype>(memberName(category).size()));
    }
    const std::string_view sentiment = memberName(rating->sentiment);
    // The separators are written even around empty parts, so a rating with no comment and no
    // categories ends in "||".
    out << QString::fromUtf8(sentiment.data(), static_cast<qsizetype>(sentiment.size())) + "|" +
               QString::fromStdU32String(rating->comment) + "|" + categories.join(",");
  }
  return out;
}

QStringList RatingDialogFixture::snackbars() const {
  QStringList out;
  for (const std::string& shown : world_->toasts.shown) out << QString::fromStdString(shown);
  return out;
}

QStringList RatingDialogFixture::closings() const { return world_->closings; }
