// The history's rating dialog over a scripted feedback repository: the
// draft an existing rating opens with, titles and labels, the sentiment
// row, a submission held while a second is asked, failure and success.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/engine_link/one_shot.h"
#include "app/macros/dareduziv_rating_lookup.h"
#include "app/ratings/rate_dareduziv_view_model.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/macros/fakes/kept_toasts.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

using enum DareduzivFeedbackCategory;

// Each submission waits until the test answers it.
class HeldFeedback final : public DareduzivFeedbackRepo {
 public:
  QCoro::Task<Outcome<std::optional<DareduzivRating>>> getDareduzivFeedback(Text) override {
    co_return std::optional<DareduzivRating>();
  }
  QCoro::Task<Outcome<DareduzivRating>> submitDareduzivFeedback(DareduzivRating rating) override {
    // The rating is recorded before the wait, so a test can look at it while the submission is
    // still held. `submitted[i]` and `answers[i]` belong to the same call.
    submitted.push_back(rating);
    // A copy, not a reference into the vector, which a retry's new entry could invalidate during
    // the wait.
    const OneShot<bool> answer = answers.emplace_back();
    auto waiting = answer.wait();
    const bool ok = co_await waiting;
    if (!ok) co_return makeFailure<NetworkFailure>("Network error. Please check your connection.");
    co_return rating;
  }
  std::vector<DareduzivRating> submitted;
  std::vector<OneShot<bool>> answers;
};

// Dialogs from open() borrow the view model, snackbar and tasks, and their closings land in this
// rig. Tests therefore declare the rig before their dialogs, so that it is destroyed after them.
struct DialogRig {
  std::unique_ptr<RateDareduzivDialogModel> open(std::optional<DareduzivRating> existing = std::nullopt) {
    auto dialog = std::make_unique<RateDareduzivDialogModel>(U"s1", std::move(existing), viewModel, snackbar, tasks);
    QObject::connect(dialog.get(), &RateDareduzivDialogModel::closed, [this](bool submitted) { closings.push_back(submitted); });
    return dialog;
  }

  HeldFeedback repo;
  DetachedTasks tasks;
  DareduzivRatingLookup lookup{[this](std::string id) { return repo.getDareduzivFeedback(toText(id)); }, tasks};
  SessionRatingsNotifier ratings;
  DareduzivRatingSubmitter submitter{repo, ratings, lookup};
  RecordedLogging logging;
  RateDareduzivViewModel viewModel{submitter, logging.service};
  KeptToasts toasts;
  AppSnackbar snackbar{toasts, logging.service};
  std::vector<bool> closings;
};

TEST(RateDareduzivDialog, AnExistingRatingOpensWithItsPunctuationFlagAndComment) {
  const auto draftOf = [](const char32_t* comment) {
    return draftOfRating(DareduzivRating({.sessionId = U"s", .comment = comment, .categories = {poorFormatting}}));
  };
  // The punctuation choice has no category of its own: it travels as a leading "Punctuation" in
  // the comment and is split off again when the dialog opens.
  EXPECT_TRUE(draftOf(U"Punctuation")->punctuationSelected);
  EXPECT_EQ(draftOf(U"Punctuation")->comment, U"");
  EXPECT_TRUE(draftOf(U"Punctuation. commas  gone ")->punctuationSelected);
  // The prefix and the outer spaces go, while the double space inside the user's own words stays.
  EXPECT_EQ(draftOf(U"Punctuation. commas  gone ")->comment, U"commas  gone");
  // The prefix is matched by case, so a comment that merely starts with the lower-case word is
  // kept whole and sets no flag.
  EXPECT_FALSE(draftOf(U"punctuation. commas gone")->punctuationSelected);
  EXPECT_EQ(draftOf(U"punctuation. commas gone")->comment, U"punctuation. commas gone");
  EXPECT_EQ(draftOf(U"x")->categories.size(), 1u);
  // Without a rating the dialog starts from the default draft.
  EXPECT_EQ(draftOfRating(std::nullopt), DareduzivFeedbackDraft());
}

TEST(RateDareduzivDialog, TitlesLabelsAndTheSentimentRow) {
  DialogRig rig;
  auto fresh = rig.open();
  EXPECT_EQ(fresh->title(), "Rate this dictation");
  EXPECT_EQ(fresh->submitLabel(), "Send feedback");
  fresh->chooseSentiment("positive");
  EXPECT_EQ(fresh->title(), "Great, what worked well?");
  fresh->chooseSentiment("negative");
  EXPECT_EQ(fresh->title(), "Sorry, this wasn't right. What could improve?");

  auto update = rig.open(DareduzivRating({.sessionId = U"s1", .sentiment = DareduzivSentiment::negative}));
  // An existing rating brings its sentiment along, so this dialog could be submitted without
  // touching the thumbs.
  EXPECT_EQ(update->sentiment(), "negative") << "preselected";
  int changes = 0;
  // Connected after opening, so the count covers just the choices made below.
  QObject::connect(update.get(), &RateDareduzivDialogModel::changed, [&] { ++changes; });
  update->chooseSentiment("negative");
  EXPECT_EQ(changes, 0) << "the thumb already shown changes nothing";
  update->chooseSentiment("positive");
  // An update keeps its own title whichever thumb is chosen, unlike a new rating, whose title
  // follows the sentiment.
  EXPECT_EQ(update->title(), "Update your rating");
  EXPECT_EQ(update->submitLabel(), "Update rating");
}

TEST(RateDareduzivDialog, OneSubmissionAtATimeAFailureKeepsItOpenASuccessClosesIt) {
  DialogRig rig;
  auto dialog = rig.open();
  dialog->chooseSentiment("negative");
  const DareduzivFeedbackDraft draft({.categories = {}, .punctuationSelected = true, .comment = U"  commas  "});
  // Spawned rather than run to its end, because the submission can't finish until the test answers
  // it. The next line relies on spawn() having run it up to its first wait. `dialog` and `draft`
  // are captured by reference and live until the test ends.
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await dialog->submit(draft); });
  EXPECT_TRUE(dialog->submitting());
  // This returns although nothing has been answered, because the call is turned away at once; had
  // it reached the repository, it would wait for an answer nobody gives.
  runTask(dialog->submit(draft));
  ASSERT_EQ(rig.repo.submitted.size(), 1u) << "a second submit while one runs does nothing";
  // The flag and the trimmed comment are joined into the form that draftOfRating() takes apart
  // again.
  EXPECT_EQ(rig.repo.submitted[0]->comment, U"Punctuation. commas");

  rig.repo.answers[0].set(false);
  // The waiting coroutine may resume through the event loop, so its effects are waited for instead
  // of being expected right after set().
  ASSERT_TRUE(waitUntil([&] { return !dialog->submitting(); }));
  EXPECT_TRUE(rig.closings.empty());
  EXPECT_EQ(rig.toasts.shown,
            (std::vector<std::string>{"Could not submit feedback | Network error. Please check your connection."}));
  EXPECT_EQ(rig.logging.messages("RateDareduzivViewModel", LogLevel::severe),
            (std::vector<std::string>{"Failed to submit dictation rating"}));

  // The retry uses the same dialog and draft, which shows that the failure left it usable. It gets
  // a new one-shot at index 1; the failed one stays at 0.
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await dialog->submit(draft); });
  rig.repo.answers[1].set(true);
  ASSERT_TRUE(waitUntil([&] { return !rig.closings.empty(); }));
  EXPECT_EQ(rig.closings, (std::vector<bool>{true}));
  EXPECT_EQ(rig.toasts.shown.back(), "Thanks for the feedback");
  // The stored sentiment also reaches the shared ratings map under the dialog's session id.
  EXPECT_EQ(rig.ratings.state().at(U"s1"), DareduzivSentiment::negative);

  auto closedEarly = rig.open();
  closedEarly->cancel();
  // Cancelling reports a closing too, with false to tell it apart from a submission.
  EXPECT_EQ(rig.closings.back(), false);
  runTask(closedEarly->submit(draft));
  EXPECT_EQ(rig.repo.submitted.size(), 2u) << "a closed dialog submits nothing";
}

TEST(RateDareduzivDialog, TwoPressesSendOneRequestAndAClosedDialogIsLeftAlone) {
  DialogRig rig;
  auto dialog = rig.open();
  // Without a sentiment the press is dropped before it reaches the repository.
  dialog->submitDraft(QVariantMap{{"comment", "first"}});
  EXPECT_TRUE(rig.repo.submitted.empty()) << "no rating chosen yet";
  dialog->chooseSentiment("positive");
  const QVariantMap draft{{"categories", QVariantList{}}, {"punctuationSelected", false}, {"comment", "quick"}};
  dialog->submitDraft(draft);
  // Pressed again before the event loop runs, so the second press can't count on the first having
  // reached the repository.
  dialog->submitDraft(draft);
  ASSERT_TRUE(waitUntil([&] { return !rig.repo.answers.empty(); }));
  // Both presses have run by the time the event loop is idle again.
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.repo.submitted.size(), 1u);

  bool changedAfterClose = false;
  // Listening starts before the close, so a change signalled by closing itself would be caught as
  // well.
  QObject::connect(dialog.get(), &RateDareduzivDialogModel::changed, [&] { changedAfterClose = true; });
  dialog->closeShown();
  rig.repo.answers[0].set(true);
  // The request outlives its dialog: the rating still lands in the map, which is the one visible
  // sign that the submission has finished.
  ASSERT_TRUE(waitUntil([&] { return !rig.ratings.state().empty(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->submitting()) << "the submitting mark of a closed dialog is not touched";
  EXPECT_FALSE(changedAfterClose);
  // closeShown() emits no closing of its own, and the late success adds neither a closing nor a
  // toast.
  EXPECT_TRUE(rig.closings.empty());
  EXPECT_TRUE(rig.toasts.shown.empty());
}

}  // namespace
}  // namespace app::test
