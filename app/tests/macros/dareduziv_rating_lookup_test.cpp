#include "app/macros/dareduziv_rating_lookup.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include "app/tests/core/fakes/manual_gate.h"

namespace app {
namespace {

using Answer = Outcome<std::optional<DareduzivRating>>;

// The feedback repository's answers per session id, each able to wait at
// a gate.
class ScriptedFeedback {
 public:
  DareduzivRatingLookup::Fetch fetch() {
    return [this](std::string sessionId) -> QCoro::Task<Answer> {
      calls.push_back(sessionId);
      std::deque<std::pair<Answer, std::shared_ptr<test::ManualGate>>>& queue = answers[sessionId];
      if (queue.empty()) co_return Answer(makeFailure<UnknownFailure>("nothing scripted"));
      auto next = std::move(queue.front());
      queue.pop_front();
      if (next.second) co_await next.second->wait();
      co_return next.first;
    };
  }
  std::map<std::string, std::deque<std::pair<Answer, std::shared_ptr<test::ManualGate>>>> answers;
  std::vector<std::string> calls;
};

DareduzivRating rating(const char32_t* sessionId, const char32_t* comment) {
  return DareduzivRating({.sessionId = sessionId, .sentiment = DareduzivSentiment::negative, .comment = comment,
                          .categories = {}, .resolution = std::nullopt});
}

using Kind = DareduzivRatingValue::Kind;

TEST(DareduzivRatingLookupTest, EachSessionIsAskedOnceAndANeverRatedOneIsNoError) {
  ScriptedFeedback feedback;
  DetachedTasks detached;
  DareduzivRatingLookup lookup(feedback.fetch(), detached);
  feedback.answers["never"].push_back({Answer(std::optional<DareduzivRating>()), nullptr});
  feedback.answers["rated"].push_back({Answer(std::optional(rating(U"rated", U"too slow"))), nullptr});
  feedback.answers["broken"].push_back({Answer(makeFailure<ServerFailure>("Server error")), nullptr});

  EXPECT_EQ(lookup.read("never").kind, Kind::data);
  EXPECT_FALSE(lookup.read("never").rating);
  EXPECT_EQ(lookup.read("rated").rating.value()->comment, U"too slow");
  const DareduzivRatingValue& broken = lookup.read("broken");
  ASSERT_EQ(broken.kind, Kind::error);
  EXPECT_EQ(broken.failure->code(), "server");
  EXPECT_EQ(feedback.calls, (std::vector<std::string>{"never", "rated", "broken"}));
}

TEST(DareduzivRatingLookupTest, InvalidatingOneSessionReloadsOnlyThatOne) {
  ScriptedFeedback feedback;
  DetachedTasks detached;
  DareduzivRatingLookup lookup(feedback.fetch(), detached);
  auto slow = std::make_shared<test::ManualGate>();
  feedback.answers["a"].push_back({Answer(std::optional<DareduzivRating>()), slow});
  feedback.answers["a"].push_back({Answer(std::optional(rating(U"a", U"now rated"))), nullptr});
  feedback.answers["b"].push_back({Answer(std::optional(rating(U"b", U"fine"))), nullptr});
  std::vector<std::string> settled;
  lookup.listen([&](const std::string& id, const DareduzivRatingValue&) { settled.push_back(id); });

  EXPECT_EQ(lookup.read("a").kind, Kind::loading);
  lookup.read("b");
  // Submitted while the first answer is still on its way: the late answer
  // of the old call is dropped.
  lookup.invalidate("a");
  EXPECT_EQ(lookup.read("a").rating.value()->comment, U"now rated");
  slow->open();
  EXPECT_EQ(lookup.read("a").rating.value()->comment, U"now rated");
  EXPECT_EQ(lookup.read("b").rating.value()->comment, U"fine");
  EXPECT_EQ(feedback.calls, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(settled, (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace app
