/*
 * Checks how upload addresses are asked for ahead of a session and handed over at its start. A
 * prefetch posts a request, and an answer with a usable .wav address becomes a record, which the
 * next ordinary start takes while the following request goes out. A start that finds no record
 * goes on without addresses. Request and record are tied to the identity they were asked for, so a
 * change of user discards them. The fixture holds each request at a gate, so a test picks when it
 * is answered and with what.
 */
#include "app/dictation/signed_url_prefetch.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "base/json.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using base::Json;
using uiruntime::testing::waitUntil;

// An address passes when it is https, or plain http to the loopback host; http elsewhere and a
// file address read as missing. The two names are judged apart, so metadata alone is still
// returned, and a reply of the wrong shape gives an empty pair and not an error.
TEST(SignedUrlReplyTest, Table) {
  struct Row {
    const char* name;
    Json reply;
    std::optional<std::string> wav;
    std::optional<std::string> meta;
  };
  const std::vector<Row> rows{
      {"both addresses",
       Json::parse(R"({"signed_urls_map": {"session.wav": "https://store.example/w?sig=1",
                      "session.json": "https://store.example/j?sig=2"}})"),
       "https://store.example/w?sig=1", "https://store.example/j?sig=2"},
      {"loopback http", Json::parse(R"({"signed_urls_map": {"session.wav": "http://127.0.0.1:9000/w"}})"),
       "http://127.0.0.1:9000/w", std::nullopt},
      {"only the metadata", Json::parse(R"({"signed_urls_map": {"session.json": "https://s.example/j"}})"),
       std::nullopt, "https://s.example/j"},
      {"plain http elsewhere", Json::parse(R"({"signed_urls_map": {"session.wav": "http://store.example/w"}})"),
       std::nullopt, std::nullopt},
      {"another scheme", Json::parse(R"({"signed_urls_map": {"session.wav": "file:///etc/passwd"}})"), std::nullopt,
       std::nullopt},
      {"an address that is no text", Json::parse(R"({"signed_urls_map": {"session.wav": 5}})"), std::nullopt,
       std::nullopt},
      {"a map that is no object", Json::parse(R"({"signed_urls_map": ["https://s.example/w"]})"), std::nullopt,
       std::nullopt},
      {"an answer that is no object", Json::parse(R"(["session.wav"])"), std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    const SignedUrlPair pair = readSignedUrlReply(row.reply);
    EXPECT_EQ(pair.wavUrl, row.wav) << row.name;
    EXPECT_EQ(pair.metaUrl, row.meta) << row.name;
  }
}

class CountingUuids final : public UuidSource {
 public:
  // Counts up before use, so the first id is "id-1".
  Text newUuid() override { return toText("id-" + std::to_string(++count)); }
  int count = 0;
};

struct SignedUrlPrefetchTest : ::testing::Test {
  // A request parked at its gate. Unless a test sets an answer, opening the gate makes the request
  // fail, which is how TearDown() ends those still open.
  struct Pending {
    Json body;
    std::shared_ptr<test::ManualGate> gate;
    Outcome<Json> answer = Outcome<Json>(makeFailure<ServerFailure>("no answer scripted"));
  };
  std::deque<std::shared_ptr<Pending>> posts;
  std::string identity = "account-1:token-a";
  CountingUuids uuids;
  DetachedTasks detached;
  test::CapturingLogger logger;
  SignedUrlPrefetch prefetch{SignedUrlPrefetchDeps{
      .post = [this](Json body) -> QCoro::Task<Outcome<Json>> {
        auto pending = std::make_shared<Pending>();
        pending->body = std::move(body);
        pending->gate = std::make_shared<test::ManualGate>();
        posts.push_back(pending);
        auto waiter = pending->gate->wait();
        co_await waiter;
        co_return pending->answer;
      },
      .identity = [this] { return identity; },
      .uuids = uuids,
      .detached = detached,
      .uploadsEnabled = [] { return true; },
      .log = TaggedLogger(logger, "Dareduziv"),
      .debug = [](std::string_view) {},
  }};

  // Requests still open end unanswered, so that no request outlives the test.
  void TearDown() override {
    for (const auto& pending : posts) pending->gate->open();
    EXPECT_TRUE(waitUntil([&] { return detached.running() == 0; }));
  }
  void answer(std::size_t index, Outcome<Json> reply) {
    // The reply has to be stored before the gate opens, because the waiting request reads it as
    // soon as it resumes.
    posts.at(index)->answer = std::move(reply);
    posts.at(index)->gate->open();
  }
  static Json good(const std::string& wav) {
    return Json{{"signed_urls_map", Json{{"session.wav", wav}, {"session.json", "https://s.example/j"}}}};
  }
};

TEST_F(SignedUrlPrefetchTest, OneRequestAtATimeAndTheRecordGoesToTheNextStart) {
  SignedUploadUrls first = prefetch.takeSignedUrlsForStart(false);  // nothing yet: starts without addresses
  EXPECT_FALSE(first.wavUrl);
  // The request went out with id-1, so the session that found no record got the next id.
  EXPECT_EQ(first.dareduzivId, "id-2");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]->body, Json::parse(R"({"upload_session_id": "id-1", "filenames": ["session.wav", "session.json"],
                                           "dareduziv_audio": true})"));
  prefetch.prefetchSignedUrls();
  EXPECT_EQ(posts.size(), 1u);

  answer(0, Outcome<Json>(good("https://s.example/w1")));
  ASSERT_TRUE(waitUntil([&] { return prefetch.hasRecord(); }));
  const SignedUploadUrls taken = prefetch.takeSignedUrlsForStart(false);
  // The session takes over id-1, the id its addresses were asked for with, and gets no fresh one.
  EXPECT_EQ(taken, (SignedUploadUrls{"https://s.example/w1", "id-1", "https://s.example/j"}));
  EXPECT_EQ(posts.size(), 2u);  // the next session's request

  // An onboarding start takes nothing and asks for nothing.
  answer(1, Outcome<Json>(good("https://s.example/w2")));
  ASSERT_TRUE(waitUntil([&] { return prefetch.hasRecord(); }));
  EXPECT_FALSE(prefetch.takeSignedUrlsForStart(true).wavUrl);
  EXPECT_TRUE(prefetch.hasRecord());
}

TEST_F(SignedUrlPrefetchTest, AFailedAnswerCostsOnlyTheUpload) {
  prefetch.prefetchSignedUrls();
  answer(0, Outcome<Json>(makeFailure<ServerFailure>("Server error (500)")));
  // Waits for the request to end, since a failure leaves no record to wait for.
  ASSERT_TRUE(waitUntil([&] { return !prefetch.requestInFlight(); }));
  EXPECT_FALSE(prefetch.hasRecord());
  EXPECT_EQ(logger.messages().back(), "Failed to get signed URLs: Server error (500)");

  prefetch.prefetchSignedUrls();
  // The .wav address is the one that counts: with metadata alone the whole answer is treated as a
  // failure and no record is kept.
  answer(1, Outcome<Json>(Json{{"signed_urls_map", Json{{"session.json", "https://s.example/j"}}}}));
  ASSERT_TRUE(waitUntil([&] { return !prefetch.requestInFlight(); }));
  EXPECT_FALSE(prefetch.hasRecord());
  EXPECT_EQ(logger.messages().back(), "Failed to get signed URLs: No .wav signed URL in response");
}

TEST_F(SignedUrlPrefetchTest, AnotherUserNeverGetsThePreviousUsersAddresses) {
  // A kept record is dropped when the account or token changes.
  prefetch.prefetchSignedUrls();
  answer(0, Outcome<Json>(good("https://s.example/first-user")));
  ASSERT_TRUE(waitUntil([&] { return prefetch.hasRecord(); }));
  identity = "account-2:token-b";
  EXPECT_FALSE(prefetch.takeSignedUrlsForStart(false).wavUrl);
  ASSERT_EQ(posts.size(), 2u);  // asked again, for the new user

  // An answer asked for before the change is dropped when it arrives.
  identity = "account-3:token-c";
  prefetch.prefetchSignedUrls();  // the old request no longer blocks a new one
  ASSERT_EQ(posts.size(), 3u);
  // This request was made for account-2, which is no longer the current identity. It is answered
  // before the right one, so if it were accepted it could become the record and the last check
  // would fail.
  answer(1, Outcome<Json>(good("https://s.example/second-user")));
  answer(2, Outcome<Json>(good("https://s.example/third-user")));
  ASSERT_TRUE(waitUntil([&] { return prefetch.hasRecord(); }));
  EXPECT_EQ(prefetch.takeSignedUrlsForStart(false).wavUrl, "https://s.example/third-user");
}

// Before the sign-in ends there is no token: nothing is asked (the
// backend would refuse it); the sign-in's own prefetch asks.
TEST_F(SignedUrlPrefetchTest, NothingIsAskedWhileNobodyIsSignedIn) {
  // An empty identity stands for nobody signed in. The start still goes ahead without addresses,
  // and nothing stays marked as in flight, so the prefetch after the sign-in is not blocked.
  identity.clear();
  prefetch.prefetchSignedUrls();
  EXPECT_FALSE(prefetch.takeSignedUrlsForStart(false).wavUrl);
  EXPECT_TRUE(posts.empty());
  EXPECT_FALSE(prefetch.requestInFlight());

  identity = "account-1:token-a";
  prefetch.prefetchSignedUrls();
  ASSERT_EQ(posts.size(), 1u);
}

}  // namespace
}  // namespace app
