/*
 * Follows an edit classification from request body to reply, then through the client's time limit
 * and the HTTP remote's cancelling. The body and reply tests call plain functions on text. The
 * client test runs on a fake scheduler and a scripted remote, so ten seconds pass at once. The
 * last test uses a real HTTP client against a scripted server and so has to wait on the event
 * loop.
 */
#include <string>
#include <vector>

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "app/core/http/http_client.h"
#include "app/postedit/learning/classify_edit_client.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/postedit/learning/learning_fakes.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;
using app::LearnedEditCandidate;

// The context is the same for each candidate, so the expected body can spell it out.
LearnedEditCandidate candidate(std::int64_t id, app::Text original, app::Text edited) {
  return LearnedEditCandidate({.candidateId = id,
                               .originalSpan = std::move(original),
                               .editedSpan = std::move(edited),
                               .context = U"Pt has hypertension."});
}

// One line per verdict: id, decision, rule type, reason code, confidence, then
// [misspelled|correct]. Texts that were left out show as "[|]".
std::vector<std::string> describe(const std::vector<app::ClassifyEditVerdict>& verdicts) {
  std::vector<std::string> out;
  for (const auto& v : verdicts) {
    out.push_back(std::to_string(v->candidateId) + " " + app::toUtf8(v->decision) + " " + app::toUtf8(v->ruleType) +
                  " " + app::toUtf8(v->reasonCode) + " " + app::toUtf8(v->confidence) + " [" +
                  app::toUtf8(v->misspelledText) + "|" + app::toUtf8(v->correctText) + "]");
  }
  return out;
}

// A bad element costs only itself: in the long row 1.5 is read as id 1 and 2.0 as id 2, while the
// id "2" in quotes, the numeric decision, the missing id and 1e30, too large for a 64-bit integer,
// are passed over.
TEST(ClassifyEditReplyTest, MalformedVerdictsAreSkippedAndDefaultsFilled) {
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> verdicts;
  } rows[] = {
      {"defaults", R"({"verdicts": [{"candidate_id": 1, "decision": "LEARN"}]})", {"1 LEARN OTHER OTHER MEDIUM [|]"}},
      {"no verdicts", R"({})", {}},
      {"null verdicts", R"({"verdicts": null})", {}},
      {"verdicts not a list", R"({"verdicts": {"candidate_id": 1}})", {}},
      {"elements not objects, ids not numbers, decisions not strings; a number's fraction dropped",
       R"({"verdicts": [7, "x", null, {"candidate_id": 1.5, "decision": "LEARN"}, {"candidate_id": "2", "decision": "SKIP"},
                        {"candidate_id": 3, "decision": 4}, {"decision": "SKIP"}, {"candidate_id": 1e30, "decision": "SKIP"},
                        {"candidate_id": 2.0, "decision": "SKIP", "rule_type": "GRAMMAR", "reason_code": "R",
                         "confidence": "HIGH", "misspelled_text": "a", "correct_text": "b"}]})",
       {"1 LEARN OTHER OTHER MEDIUM [|]", "2 SKIP GRAMMAR R HIGH [a|b]"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(describe(app::readClassifyEditReply(row.body)), row.verdicts) << row.name;
  }
  // A body that is not a JSON object throws, whereas an object without usable verdicts gives an
  // empty list. A caller can thus tell a broken reply from one with nothing to say.
  for (const std::string& bad : {std::string(""), std::string("[]"), std::string("not json")}) {
    EXPECT_THROW(app::readClassifyEditReply(bad), std::runtime_error) << bad;
  }
  // A reply is read whatever its size.
  const std::string large = R"({"verdicts": [{"candidate_id": 1, "decision": "SKIP"}], "pad": ")" +
                            std::string(1024 * 1024, 'x') + "\"}";
  EXPECT_EQ(describe(app::readClassifyEditReply(large)), std::vector<std::string>{"1 SKIP OTHER OTHER MEDIUM [|]"});
}

TEST(ClassifyEditRequestTest, BodyCarriesCandidatesAndOnlyKnownNames) {
  // The second candidate has a correction chain and the first has none, so one body shows the key
  // both written and left out.
  auto chained = LearnedEditCandidate({.candidateId = 2,
                                       .originalSpan = U"occured",
                                       .editedSpan = U"occurred",
                                       .context = U"It occurred.",
                                       .correctionChain = app::EditCorrectionChain(
                                           {.rawSttText = U"a cured", .layer = app::CorrectionChainLayer::phonetic})});
  const auto body = app::classifyEditRequestBody({candidate(1, U"hypertention", U"hypertension"), chained},
                                                 std::string("Dr Rhee"), std::string(""));
  // Comparing the dumped text fixes the order of the keys too. The empty session id leaves no key
  // behind.
  EXPECT_EQ(body.dump(),
            R"({"candidates":[{"candidate_id":1,"original_text":"hypertention","edited_text":"hypertension",)"
            R"("context":"Pt has hypertension."},{"candidate_id":2,"original_text":"occured","edited_text":"occurred",)"
            R"("context":"It occurred.","correction_chain":{"raw_stt_text":"a cured","layer":"phonetic"}}],)"
            R"("provider_name":"Dr Rhee"})");
  // No candidates still gives an empty list, and an absent provider name is left out just as an
  // empty one is.
  EXPECT_EQ(app::classifyEditRequestBody({}, std::nullopt, std::string("s-1")).dump(),
            R"({"candidates":[],"session_uuid":"s-1"})");
}

// One client makes four calls in turn: timed out, forbidden, failed and answered. Each scripted
// reply is pushed just before the call that uses it.
TEST(ClassifyEditClientTest, TimeOutCancelsAndForbiddenSwitchesOff) {
  app::test::FakeScheduler scheduler;
  app::test::ScriptedClassifyRemote remote;
  app::ClassifyEditClient client(remote, scheduler);

  // A reply after 10,001 ms is a failure even though it is valid.
  auto gate = std::make_shared<app::test::ManualGate>();
  remote.replies.push_back({R"({"verdicts": [{"candidate_id": 1, "decision": "LEARN"}]})", std::nullopt, gate});
  auto late = client.classify({candidate(1, U"hypertention", U"hypertension")}, std::nullopt, std::nullopt);
  scheduler.advance(9'999ms);
  EXPECT_FALSE(late.isReady());
  // 9,999 + 2 = 10,001 ms, just past the limit of 10,000.
  scheduler.advance(2ms);
  ASSERT_TRUE(late.isReady());
  try {
    app::test::runTask(std::move(late));
    // Without this a call that returned normally would pass unnoticed. The try block is there so
    // the message can be checked as well as the type.
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "classify_edit exceeded 10000ms");
  }
  // Must hold before `cancels[0]` is read. The client has to tell the remote to stop, not merely
  // stop waiting.
  ASSERT_EQ(remote.cancels.size(), 1u);
  EXPECT_TRUE(remote.cancels[0]->cancelled);
  EXPECT_EQ(remote.cancels[0]->reason, "classify_edit timed out");
  // Lets the held reply through after the call has already failed.
  gate->open();

  remote.replies.push_back({"{}", 403});
  auto forbidden = client.classify({candidate(2, U"occured", U"occurred")}, std::nullopt, std::nullopt);
  ASSERT_TRUE(forbidden.isReady());
  const auto disabled = app::test::runTask(std::move(forbidden));
  // A 403 is a normal result with the flag set and no verdicts, not an exception, so the caller
  // can switch the feature off.
  EXPECT_TRUE(disabled->featureDisabled);
  EXPECT_TRUE(disabled->verdicts.empty());

  remote.replies.push_back({"{}", 500});
  auto failing = client.classify({candidate(3, U"occured", U"occurred")}, std::nullopt, std::nullopt);
  ASSERT_TRUE(failing.isReady());
  // Other error statuses reach the caller as the HTTP error. The 403 before did not keep the
  // client from asking again.
  EXPECT_THROW(app::test::runTask(std::move(failing)), app::HttpError);

  remote.replies.push_back({R"({"verdicts": [{"candidate_id": 4, "decision": "SKIP"}]})"});
  auto answered = client.classify({candidate(4, U"occured", U"occurred")}, std::nullopt, std::nullopt);
  ASSERT_TRUE(answered.isReady());
  const auto result = app::test::runTask(std::move(answered));
  EXPECT_EQ(describe(std::vector<app::ClassifyEditVerdict>(result->verdicts.begin(), result->verdicts.end())),
            (std::vector<std::string>{"4 SKIP OTHER OTHER MEDIUM [|]"}));
  // Goes past the time limit of the calls already answered, so a timeout still waiting for one of
  // them would run here.
  scheduler.advance(20'000ms);
}

// The request the client gave up on ends then, not when the backend
// answers at last: its connection is not kept for a reply nobody reads.
TEST(HttpClassifyEditRemoteTest, ACancelledRequestEndsAtOnceWithTheCancelsReason) {
  app::test::ScriptedHttpServer server;
  app::test::ScriptedReply slow;
  slow.body = R"({"verdicts": []})";
  // Two minutes, so an early end can come only from the cancel.
  slow.delayMs = 120'000;
  server.script(std::string(app::kClassifyEditPath), slow);
  QNetworkAccessManager network;
  app::HttpClient client({.baseUrl = server.baseUrl(), .headers = {}}, network);
  app::HttpClassifyEditRemote remote(client);
  auto cancel = std::make_shared<app::ClassifyCancel>();
  std::optional<std::string> failure;
  bool ended = false;
  // The coroutine reaches its captures through this lambda object, so the lambda is kept in a
  // named variable that outlives the call.
  auto call = [&]() -> QCoro::Task<> {
    try {
      auto asking = remote.classifyEdit(base::Json::object(), cancel);
      (void)co_await std::move(asking);
    } catch (const std::runtime_error& error) {
      failure = error.what();
    }
    // Set on success and failure alike; `failure` tells the two apart.
    ended = true;
  };
  auto running = call();
  // Waits until the server has the request, so the cancel meets one that is under way and not one
  // still to be sent.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !server.requests().empty(); }));
  EXPECT_FALSE(ended);
  // The reason goes in before the flag, so whoever sees the flag finds the text ready.
  cancel->reason = "classify_edit timed out";
  cancel->cancelled = true;
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return ended; }));
  // Also fails if the call ended without an exception, since `failure` would then be empty.
  EXPECT_EQ(failure, "classify_edit timed out");
}

}  // namespace
