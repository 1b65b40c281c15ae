// Ratings on the backend over a scripted server: the record's categories
// by sentiment, the submission's body, null replies, refused records, and
// the session id kept to one path segment.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/failures/error_mapper.h"
#include "app/ratings/dareduziv_feedback.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

using base::Json;
using enum DareduzivFeedbackCategory;

// The rating and the list are taken as raw JSON so that cases can pass nulls and values of the
// wrong kind; the other fields stay the same throughout.
Json record(Json rating, Json list) {
  return Json{{"id", 7},           {"dareduziv_id", "s1"}, {"rating", rating}, {"feedback", nullptr},
              {"category_list", list}, {"status", nullptr}, {"resolution", "Fixed"}};
}

std::vector<DareduzivFeedbackCategory> categoriesOf(const DareduzivRating& rating) {
  return std::vector<DareduzivFeedbackCategory>(rating->categories.begin(), rating->categories.end());
}

// Answers both calls with whatever `reply` holds at that moment, without suspending, and keeps the
// ids and bodies it was given. A test can change `reply` between calls.
class ScriptedFeedbackServer final : public FeedbackRemote {
 public:
  QCoro::Task<Json> getDareduzivFeedback(Text sessionId) override {
    asked.push_back(sessionId);
    const Json out = reply;
    co_return out;
  }
  QCoro::Task<Json> submitDareduzivFeedback(Text sessionId, Json body) override {
    asked.push_back(sessionId);
    bodies.push_back(body);
    const Json out = reply;
    co_return out;
  }
  Json reply;
  std::vector<Text> asked;
  std::vector<Json> bodies;
};

// The repository is built from the members above it, so they have to be declared first and in this
// order.
struct FeedbackRig {
  RecordedLogging logging;
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  ScriptedFeedbackServer server;
  BackendDareduzivFeedbackRepo repo{server, runner, logging.service, "0.6.82"};
};

TEST(DareduzivFeedback, RecordsKeepTheirSentimentsCategoriesInDeclarationOrder) {
  const Json mixed = Json::array({"Other", "CLEAR_AND_ACCURATE", "Transcription Issue", "Unknown text"});
  // Rating 1.0 drops "CLEAR_AND_ACCURATE" as a positive category and "Unknown text" as no category
  // at all. "Other" stands first in the list but last in the result, which shows that the reply's
  // order is not kept.
  const DareduzivRating negative = ratingFromFeedbackRecord(record(1.0, mixed), U"s1");
  EXPECT_EQ(negative->sentiment, DareduzivSentiment::negative);
  EXPECT_EQ(categoriesOf(negative), (std::vector{transcriptionIssue, otherNegative}));
  EXPECT_EQ(negative->resolution, std::optional<Text>(U"Fixed"));
  // The same list under 5.0 turns "Other" into `otherPositive`: the text alone doesn't name the
  // category, the sentiment decides between the two.
  EXPECT_EQ(categoriesOf(ratingFromFeedbackRecord(record(5.0, mixed), U"s1")), (std::vector{clearAndAccurate, otherPositive}));
  // A missing rating reads as negative, while 3.0 already falls on the positive side. A null list
  // is accepted in both.
  EXPECT_EQ(ratingFromFeedbackRecord(record(nullptr, nullptr), U"s1")->sentiment, DareduzivSentiment::negative);
  EXPECT_EQ(ratingFromFeedbackRecord(record(3.0, nullptr), U"s1")->sentiment, DareduzivSentiment::positive);

  // Most cases change one thing in a record that would otherwise be read, so the throw can be put
  // down to that change. The lambdas build such a record, alter it and are called on the spot.
  const struct {
    const char* name;
    Json value;
  } refused[] = {
      {"a list element that is not a text", record(1.0, Json::array({"Other", 3}))},
      {"no id", [] { Json r = record(1.0, nullptr); r.erase("id"); return r; }()},
      {"a rating of another kind", record("5", nullptr)},
      {"a status of another kind", [] { Json r = record(1.0, nullptr); r["status"] = 1; return r; }()},
      {"not an object", Json::array()},
  };
  // The case's name is added to the message because the expectation sits in a loop and its line
  // would not tell the cases apart.
  for (const auto& c : refused) EXPECT_THROW(ratingFromFeedbackRecord(c.value, U"s1"), std::runtime_error) << c.name;
}

TEST(DareduzivFeedback, SubmissionBodies) {
  // A comment of spaces and an empty category list are both sent as null, not as "" or [].
  // Comparing the dumped text also fixes the key order and the rating's form as 5.0.
  const Json blank = feedbackRequestBody(DareduzivRating({.sessionId = U"s", .sentiment = DareduzivSentiment::positive,
                                                          .comment = U"  "}),
                                         "0.6.82");
  EXPECT_EQ(blank.dump(), R"({"rating":5.0,"feedback":null,"category_list":null,"app_version":"0.6.82"})");
  const Json twice = feedbackRequestBody(
      DareduzivRating({.sessionId = U"s", .sentiment = DareduzivSentiment::positive, .comment = U" ok ",
                       .categories = {otherPositive, otherPositive}}),
      "0.6.82");
  // A category given twice is sent once, and the comment loses its outer spaces.
  EXPECT_EQ(twice["category_list"], Json::array({"Other"}));
  EXPECT_EQ(twice["feedback"], "ok");
  // Sending follows the order the rating lists its categories in, whereas reading a record sorts
  // them by declaration.
  EXPECT_EQ(feedbackRequestBody(DareduzivRating({.sentiment = DareduzivSentiment::negative,
                                                 .categories = {poorFormatting, transcriptionIssue}}),
                                "x")["category_list"],
            Json::array({"Poor Formatting or Structure", "Transcription Issue"}))
      << "the rating's order";
}

TEST(DareduzivFeedback, ANullReadIsNoRatingButANullSubmitReplyFails) {
  FeedbackRig rig;
  rig.server.reply = nullptr;
  const Outcome<std::optional<DareduzivRating>> none = runTask(rig.repo.getDareduzivFeedback(U"s1"));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value());
  // The same null that means "not rated yet" on a read is a failure here, since a submission has
  // to be answered with the stored record.
  EXPECT_FALSE(runTask(rig.repo.submitDareduzivFeedback(DareduzivRating({.sessionId = U"s1"}))).ok());

  rig.server.reply = record(5.0, Json::array({"EASY_TO_READ"}));
  const Outcome<DareduzivRating> stored = runTask(rig.repo.submitDareduzivFeedback(
      DareduzivRating({.sessionId = U"s1", .sentiment = DareduzivSentiment::positive, .comment = U"private words"})));
  ASSERT_TRUE(stored.ok());
  // The submitted rating had no categories, so `easyToRead` can only come from the reply: the
  // outcome is what the server stored, not an echo of the input.
  EXPECT_EQ(categoriesOf(stored.value()), (std::vector{easyToRead}));
  EXPECT_EQ(rig.logging.messages("DareduzivFeedbackRepo", LogLevel::info),
            (std::vector<std::string>{"Submitted positive rating for session s1"}));
  // Goes through the records of every level and logger, not just the info line checked above.
  for (const LogRecord& line : rig.logging.records()) {
    EXPECT_EQ(line.message.find("private words"), std::string::npos) << "a comment is never logged";
  }
}

TEST(DareduzivFeedback, TheSessionIdIsOnePathSegment) {
  EXPECT_EQ(DareduzivFeedbackApi::feedbackPath(U"abc-1"), "/v1/tarvik/dareduziv/history/abc-1/feedback");
  // Unescaped, the slash would add a path segment and the question mark would start a query.
  EXPECT_EQ(DareduzivFeedbackApi::feedbackPath(U"a/b?c"), "/v1/tarvik/dareduziv/history/a%2Fb%3Fc/feedback");
  // Dots are normally left alone by percent-encoding, but a bare ".." segment means the parent
  // path, so they are escaped here.
  EXPECT_EQ(DareduzivFeedbackApi::feedbackPath(U".."), "/v1/tarvik/dareduziv/history/%2E%2E/feedback");
  // An empty id would leave an empty segment in the path, so it is refused before a request can be
  // built.
  EXPECT_THROW(DareduzivFeedbackApi::feedbackPath(U""), std::invalid_argument);
}

}  // namespace
}  // namespace app::test
