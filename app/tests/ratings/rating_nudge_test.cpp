#include "app/ratings/rating_nudge.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/macros/dareduziv_rating_lookup.h"
#include "app/tests/overlay/fakes/recording_overlay_host.h"

namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

class ScriptedPolicy final : public app::RatingNudgePolicy {
 public:
  QCoro::Task<bool> checkSession(std::int64_t durationMs, std::int64_t wordCount) override {
    asked.emplace_back(durationMs, wordCount);
    co_return allow;
  }
  bool allow = true;
  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
};

// The preferences whose writes can be made to fail.
class FailingPreferences final : public app::LocalPreferences {
 public:
  std::optional<base::Json> read(std::string_view) const override { return std::nullopt; }
  void write(std::string_view, base::Json) override { throw std::runtime_error("disk full"); }
  void remove(std::string_view) override {}
  std::vector<std::string> keys() const override { return {}; }
};

// A feedback repository that keeps what it was given and answers at once.
class KeptFeedback final : public app::DareduzivFeedbackRepo {
 public:
  QCoro::Task<app::Outcome<std::optional<app::DareduzivRating>>> getDareduzivFeedback(app::Text) override {
    ++reads;
    co_return std::optional<app::DareduzivRating>();
  }
  QCoro::Task<app::Outcome<app::DareduzivRating>> submitDareduzivFeedback(app::DareduzivRating rating) override {
    submitted.push_back(rating);
    if (throwing) throw std::invalid_argument("no session id");
    if (fail) co_return app::makeFailure<app::NetworkFailure>("Network error. Please check your connection.");
    co_return rating;
  }
  std::vector<app::DareduzivRating> submitted;
  bool fail = false;
  bool throwing = false;
  int reads = 0;
};

struct Nudge : ::testing::Test {
  app::test::OverlayWorld world;
  ScriptedPolicy policy;
  app::StorageRunner runner{world.logger};
  app::RatingNudgeStore store{world.preferences, runner};
  app::OverlayRatingNudge overlay{world.engine};
  KeptFeedback repo;
  app::DetachedTasks tasks;
  app::DareduzivRatingLookup lookup{[this](std::string id) { return repo.getDareduzivFeedback(app::toText(id)); },
                                    tasks};
  app::SessionRatingsNotifier ratings;
  app::DareduzivRatingSubmitter submitter{repo, ratings, lookup};
  app::RatingNudge nudge{policy, store, overlay, submitter, world.logger};

  void showFor(const std::string& id) {
    app::test::Started shown(nudge.showForSession(60000, id, 120));
    world.clock.advance(50ms);
    ASSERT_TRUE(world.engine.isRateNudgeShownFor(id));
    world.host.calls.clear();
  }
  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (const auto& call : world.host.callsOf("setOverlayRateNudgePhase")) {
      out.push_back(*call->arguments.map()->find("phase")->string());
    }
    return out;
  }
};

TEST_F(Nudge, TheOverlayShowsTheNudgeOnlyWhenThePolicyAllows) {
  for (const bool allow : {false, true}) {
    policy.allow = allow;
    world.host.calls.clear();
    app::test::Started shown(nudge.showForSession(60000, "s1", 120));
    world.clock.advance(50ms);
    EXPECT_TRUE(shown.done());
    EXPECT_EQ(world.host.callsOf("setOverlayRateNudge").size(), allow ? 1u : 0u);
    EXPECT_EQ(world.engine.isRateNudgeShownFor("s1"), allow);
  }
  EXPECT_EQ(policy.asked.front(), std::make_pair(std::int64_t{60000}, std::int64_t{120}));
}

// An overlay that refuses the nudge ends in the debug line, not an info one.
TEST_F(Nudge, ARefusedNudgeIsLoggedAtDebug) {
  world.forward("overlayMinimized");
  app::test::Started shown(nudge.showForSession(60000, "s1", 120));
  world.clock.advance(50ms);
  ASSERT_TRUE(shown.done());
  EXPECT_FALSE(world.engine.isRateNudgeShownFor("s1"));
  std::vector<std::string> debug;
  for (const auto& entry : world.logger.at(app::test::LogEntry::Level::debug)) debug.push_back(entry.message);
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Skipped rating nudge: Overlay dismissed this session"), debug.end());
  for (const auto& entry : world.logger.at(app::test::LogEntry::Level::info)) {
    EXPECT_FALSE(entry.message.starts_with("Skipped rating nudge")) << entry.message;
  }
}

TEST_F(Nudge, DismissingWithOptOutStoresItAndClearsTheNudgeAtOnce) {
  app::test::Started shown(nudge.showForSession(60000, "s1", 120));
  world.clock.advance(50ms);
  world.host.calls.clear();
  world.forward("dismissRateNudge", ChannelMap{{"optOut", true}});
  world.clock.advance(0ms);
  EXPECT_EQ(world.preferences.read(app::kRatingNudgeOptedOutKey), base::Json(true));
  EXPECT_FALSE(world.engine.isRateNudgeShownFor("s1"));
  EXPECT_EQ(world.host.callsOf("hideOverlay").size(), 1u);
}

TEST_F(Nudge, DismissingWithoutOptOutStoresNothing) {
  world.forward("dismissRateNudge", ChannelMap{});
  EXPECT_FALSE(world.preferences.read(app::kRatingNudgeOptedOutKey));
}

TEST_F(Nudge, FeedbackFromThePillIsStoredWithTheSentimentsOwnCategoriesAndThanked) {
  showFor("s1");
  world.forward("rateDareduziv", ChannelMap{{"sessionId", std::string("s1")}});
  world.forward("submitDareduzivFeedback",
                ChannelMap{{"sessionId", std::string("s1")},
                           {"sentiment", std::string("positive")},
                           {"categories", uiruntime::ChannelList{std::string("poorFormatting"), std::string("easyToRead"),
                                                                 std::string("clearAndAccurate")}},
                           {"comment", std::string("  fine  ")}});
  world.clock.advance(0ms);
  ASSERT_EQ(repo.submitted.size(), 1u);
  const auto categories = repo.submitted[0]->categories;
  EXPECT_EQ(std::vector<app::DareduzivFeedbackCategory>(categories.begin(), categories.end()),
            (std::vector<app::DareduzivFeedbackCategory>{app::DareduzivFeedbackCategory::clearAndAccurate,
                                                         app::DareduzivFeedbackCategory::easyToRead}));
  EXPECT_EQ(repo.submitted[0]->comment, U"fine");
  EXPECT_EQ(phases(), (std::vector<std::string>{"answered"}));
  EXPECT_EQ(ratings.state().at(U"s1"), app::DareduzivSentiment::positive);
  world.clock.advance(2199ms);
  EXPECT_TRUE(world.engine.isRateNudgeShownFor("s1"));
  world.clock.advance(1ms);
  EXPECT_FALSE(world.engine.isRateNudgeShownFor("s1")) << "thanked for 2.2 s";
}

TEST_F(Nudge, AFailedSubmissionLeavesTheFormOpenWithItsError) {
  showFor("s1");
  repo.fail = true;
  world.forward("submitDareduzivFeedback",
                ChannelMap{{"sessionId", std::string("s1")}, {"sentiment", std::string("neutral")}});
  world.clock.advance(0ms);
  ASSERT_EQ(repo.submitted.size(), 1u);
  EXPECT_EQ(repo.submitted[0]->sentiment, app::DareduzivSentiment::negative) << "any text but positive";
  EXPECT_EQ(phases(), (std::vector<std::string>{"failed"}));
  EXPECT_TRUE(ratings.state().empty());
  const auto warnings = world.logger.at(app::test::LogEntry::Level::warning);
  const auto sent = std::find_if(warnings.begin(), warnings.end(), [](const auto& e) { return e.tag == "RatingNudge"; });
  ASSERT_NE(sent, warnings.end());
  EXPECT_EQ(sent->message, "Feedback from the nudge failed to send");
  EXPECT_TRUE(sent->errorText.ends_with("Network error. Please check your connection.")) << sent->errorText;
  world.clock.advance(60000ms);
  EXPECT_EQ(phases(), (std::vector<std::string>{"failed"}));
  // Feedback for another session leaves this pill alone.
  repo.fail = false;
  world.forward("submitDareduzivFeedback",
                ChannelMap{{"sessionId", std::string("other")}, {"sentiment", std::string("positive")}});
  world.clock.advance(0ms);
  EXPECT_EQ(phases(), (std::vector<std::string>{"failed"}));
}

// A submission that throws is logged by the error's type, as a reader
// knows it, and fails the form as a refused one does.
TEST_F(Nudge, ASubmissionThatThrowsIsLoggedByItsTypeAndFailsTheForm) {
  showFor("s1");
  repo.throwing = true;
  world.forward("submitDareduzivFeedback",
                ChannelMap{{"sessionId", std::string("s1")}, {"sentiment", std::string("positive")}});
  world.clock.advance(0ms);
  EXPECT_EQ(phases(), (std::vector<std::string>{"failed"}));
  std::vector<std::string> lines;
  for (const auto& entry : world.logger.at(app::test::LogEntry::Level::warning)) {
    if (entry.tag == "OverlayRatingNudge") lines.push_back(entry.message);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Storing the rating failed: std::invalid_argument"}));
}

// An opt-out that cannot be stored warns with the storage failure as its
// error.
TEST_F(Nudge, AnOptOutThatCannotBeStoredWarnsWithTheStorageFailure) {
  FailingPreferences full;
  app::StorageRunner fullRunner(world.logger);
  app::RatingNudgeStore fullStore(full, fullRunner);
  app::RatingNudge stored(policy, fullStore, overlay, submitter, world.logger);
  stored.dismissNudge(true);
  const auto warnings = world.logger.at(app::test::LogEntry::Level::warning);
  const auto optOut = std::find_if(warnings.begin(), warnings.end(), [](const auto& e) { return e.tag == "RatingNudge"; });
  ASSERT_NE(optOut, warnings.end());
  EXPECT_EQ(optOut->message, "Failed to persist rating-nudge opt-out");
  EXPECT_TRUE(optOut->errorText.ends_with("storage: setNudgeOptedOut failed")) << optOut->errorText;
}

TEST_F(Nudge, TheSameSentimentTwiceReloadsTheStoredRatingButLeavesTheMapAlone) {
  int told = 0;
  ratings.listen([&](const auto&) { ++told; });
  lookup.read("s1");
  world.clock.advance(0ms);
  const int readsBefore = repo.reads;
  for (int i = 0; i < 2; ++i) {
    app::test::Started sent(app::test::ignoring(
        submitter.submit(app::DareduzivRating({.sessionId = U"s1", .sentiment = app::DareduzivSentiment::negative}))));
    world.clock.advance(0ms);
    lookup.read("s1");
  }
  EXPECT_EQ(told, 1);
  EXPECT_EQ(repo.reads, readsBefore + 2) << "each submission invalidates the stored rating";
}

TEST(NudgeFeedback, PunctuationComposesTheComment) {
  const auto commentOf = [](bool punctuation, const char* comment) {
    app::OverlayFeedback feedback{.sessionId = "s", .sentiment = "negative", .categories = {},
                                  .comment = comment, .punctuation = punctuation};
    return app::toUtf8(app::ratingFromNudgeFeedback(feedback)->comment);
  };
  EXPECT_EQ(commentOf(true, ""), "Punctuation");
  EXPECT_EQ(commentOf(true, "  commas  missing "), "Punctuation. commas  missing");
  EXPECT_EQ(commentOf(false, "  plain "), "plain");
}

TEST(NudgeStore, AFailedWriteIsLoggedAsTheStorageRunnerDoes) {
  FailingPreferences preferences;
  app::test::CapturingLogger logger;
  app::StorageRunner runner(logger);
  app::RatingNudgeStore store(preferences, runner);
  const app::Outcome<app::Unit> stored = store.setNudgeOptedOut();
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(app::toUtf8(stored.failure().message()), "storage: setNudgeOptedOut failed");
  const auto warnings = logger.at(app::test::LogEntry::Level::warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].tag, "StorageRunner");
  EXPECT_EQ(warnings[0].code, "storage_operation_failed");
  EXPECT_EQ(warnings[0].message, "storage: setNudgeOptedOut failed \u2014 disk full");
}

}  // namespace
