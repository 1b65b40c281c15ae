/*
 * Checks how a pre-inject hop chooses between the recognition client's socket and HTTPS, and what
 * travels on the way. The fixture tests replace both transports with recording fakes, so each rule
 * is seen alone: an answer from the socket is final, an unavailable socket passes the hop to
 * HTTPS, and other socket failures reach the caller. The payload and result tests pin the JSON
 * sent and the reading of the JSON received. The proxy test then runs a real recognition client on
 * an event loop while worker threads make blocking hops, and its scripted answers must be consumed
 * in the same order as its table of rows.
 */
#include "corvane/stt/stt_ws_pre_inject.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/mistral_stt_client.h"
#include "corvane/stt/socket_requests.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/support/run_loop_until.h"

namespace corvane {
namespace {

constexpr std::string_view kLogger = "corvane.stt_ws_pre_inject";

// The HTTPS transport as the socket-first client sees it.
class FakeHttpsClient final : public PreInjectClient {
 public:
  std::vector<PreInjectRequest> calls;
  PreInjectSyncResult answer{.text = "via https", .status = "ok", .transport = "https"};
  // The request is copied before the canned answer is returned, so a test can compare what arrived
  // with what the caller passed in.
  PreInjectSyncResult pre_inject_sync(const PreInjectRequest& request) override {
    calls.push_back(request);
    return answer;
  }
};

class FakeSocket final : public PreInjectSocket {
 public:
  // Must be set before a hop reaches this fake, because calling an empty std::function throws
  // std::bad_function_call. An outcome that throws plays a failing socket.
  std::function<base::Json()> outcome;
  std::vector<std::pair<base::Json, double>> requests;
  base::Json request_pre_inject(const base::Json& payload, double timeout_s) override {
    // Recorded before the outcome runs, so a request whose outcome throws is still counted.
    requests.emplace_back(payload, timeout_s);
    return outcome();
  }
};

// Builds an equal request on each call, which lets the tests compare a recorded request with a
// fresh hop() instead of keeping the original.
PreInjectRequest hop() {
  PreInjectRequest request;
  request.mode = "punctuated";
  request.text = "the patient is stable";
  request.timeout_s = 0.8;
  request.session_uuid = "s_1";
  request.commit_id = "c_7";
  request.end_punct = false;
  return request;
}

struct PreInjectFixture : ::testing::Test {
  // The threshold is process-wide state, so it is lowered for the captured messages here and set
  // to info again in TearDown for the tests that follow.
  void SetUp() override { base::log::set_threshold(base::log::Level::debug); }
  void TearDown() override { base::log::set_threshold(base::log::Level::info); }

  std::shared_ptr<FakeHttpsClient> https = std::make_shared<FakeHttpsClient>();
  std::shared_ptr<FakeSocket> socket = std::make_shared<FakeSocket>();
  // Kept apart from socket so that a test can take the client's socket away by nulling this
  // pointer while the fake itself stays reachable.
  std::shared_ptr<PreInjectSocket> current = socket;
  // The callback reads current when it is invoked, so a change made in a test body after
  // construction still takes effect. It captures this, so the client must not outlive the fixture.
  SocketFirstPreInjectClient client{https, [this] { return current; }};
  base::log::Capture capture;
};

TEST_F(PreInjectFixture, WithoutARecognitionClientTheHopGoesOverHttpsSilently) {
  current = nullptr;
  const PreInjectSyncResult result = client.pre_inject_sync(hop());
  ASSERT_EQ(https->calls.size(), 1u);
  EXPECT_EQ(https->calls[0], hop());
  EXPECT_EQ(result, https->answer);
  // Having no socket at all is logged nowhere, unlike a socket that refuses the hop, which leaves
  // one message with its reason.
  EXPECT_TRUE(capture.messages(kLogger).empty());
}

TEST_F(PreInjectFixture, ASocketAnswerIsTheResultWithTheSocketTransport) {
  struct Case {
    const char* name;
    base::Json answer;
    const char* text;
  };
  // An absent text and an empty one both fall back to the text that was sent, so an answer can
  // never blank out the dictated words.
  const std::array cases{
      Case{"formatted", base::Json{{"text", "The patient is stable."}, {"status", "ok"}, {"changed", true}},
           "The patient is stable."},
      Case{"no text", base::Json{{"status", "ok"}}, "the patient is stable"},
      Case{"empty text", base::Json{{"text", ""}, {"status", "ok"}}, "the patient is stable"},
  };
  for (const Case& c : cases) {
    // The fake is shared by all cases; without clearing it the count of one below would hold for
    // the first case only.
    socket->requests.clear();
    socket->outcome = [&] { return c.answer; };
    const PreInjectSyncResult result = client.pre_inject_sync(hop());
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.status, "ok") << c.name;
    EXPECT_EQ(result.transport, "socket") << c.name;
    ASSERT_EQ(socket->requests.size(), 1u) << c.name;
    // The HTTPS body, and the HTTPS request's whole allowance as the wait.
    EXPECT_EQ(socket->requests[0].first, build_pre_inject_payload(hop())) << c.name;
    // For the hop's budget of 0.8 s the socket is waited on for 1.3 s, which is 0.5 s more than
    // the timeout_ms of 800 in the payload.
    EXPECT_DOUBLE_EQ(socket->requests[0].second, 1.3) << c.name;
  }
  EXPECT_TRUE(https->calls.empty());
}

TEST_F(PreInjectFixture, ASocketThatCannotCarryTheHopHandsItToHttpsWithTheWholeBudget) {
  // Each reason is thrown as the same exception type, so the fallback depends on the type and the
  // reason only shows up in the log.
  for (const char* reason : {"not_available", "busy", "socket_closed", "session_reset", "on_client_loop"}) {
    https->calls.clear();
    capture.clear();
    socket->outcome = [&]() -> base::Json { throw SocketUnavailable(reason); };
    const PreInjectSyncResult result = client.pre_inject_sync(hop());
    EXPECT_EQ(result.transport, "https") << reason;
    ASSERT_EQ(https->calls.size(), 1u) << reason;
    // The failed socket attempt takes nothing off the budget: HTTPS still gets 0.8 s.
    EXPECT_DOUBLE_EQ(https->calls[0].timeout_s, 0.8) << reason;
    EXPECT_EQ(https->calls[0], hop()) << reason;
    // Compares the whole list, so a second message for the same hop would fail as well.
    EXPECT_EQ(capture.messages(kLogger),
              std::vector<std::string>{"pre-inject over HTTP: socket unavailable (" + std::string(reason) + ")"});
  }
}

TEST_F(PreInjectFixture, AHopTheProxyTookFailsWithoutAnHttpsRepeat) {
  // Only SocketUnavailable leads to HTTPS. After a timeout or an error answer the proxy may
  // already have worked on the request, and a repeat would submit the same text twice.
  socket->outcome = []() -> base::Json { throw SocketRequestTimeout("pre_inject_request timed out"); };
  EXPECT_THROW(client.pre_inject_sync(hop()), SocketRequestTimeout);
  socket->outcome = []() -> base::Json { throw SocketRequestError("model_failed"); };
  EXPECT_THROW(client.pre_inject_sync(hop()), SocketRequestError);
  socket->outcome = []() -> base::Json { throw std::runtime_error("anything else"); };
  EXPECT_THROW(client.pre_inject_sync(hop()), std::runtime_error);
  // An answer that is no object cannot be read: it fails too.
  socket->outcome = [] { return base::Json::array(); };
  EXPECT_THROW(client.pre_inject_sync(hop()), std::invalid_argument);
  EXPECT_TRUE(https->calls.empty());
}

TEST_F(PreInjectFixture, TheHttpsResultIsReturnedUnchanged) {
  // A status other than ok is still a result, not an exception: the client hands it on with its
  // reason and latency instead of judging it.
  https->answer = PreInjectSyncResult{.text = "the patient is stable", .status = "unavailable",
                                      .reason = "not_configured", .server_latency_ms = 12, .transport = "https"};
  socket->outcome = []() -> base::Json { throw SocketUnavailable("not_available"); };
  EXPECT_EQ(client.pre_inject_sync(hop()), https->answer);
}

TEST(PreInjectPayload, DefaultsGiveTheFiveAlwaysPresentMembersInOrder) {
  PreInjectRequest request;
  request.mode = "verbatim";
  request.text = "x";
  // Compared as a string, so the member order is part of the check. The 800 comes from the
  // request's default budget of 0.8 s.
  EXPECT_EQ(build_pre_inject_payload(request).dump(),
            R"({"mode":"verbatim","text":"x","colon_command_mode":"standard","client_source":"ovelin_dareduziv","timeout_ms":800})");
}

TEST(PreInjectPayload, OptionalMembersFollowInTheirOrderWhenGiven) {
  struct Case {
    const char* name;
    std::function<void(PreInjectRequest&)> set;
    const char* tail;  // what follows "timeout_ms"
  };
  // Budgets become whole milliseconds: 0.2509 s is 250.9 ms and is cut to 250, while 0.0004 s is
  // 0.4 ms, would be cut to 0, and is raised to 1.
  const std::array cases{
      Case{"budget floor", [](auto& r) { r.timeout_s = 0.0004; }, R"("timeout_ms":1})"},
      Case{"budget truncated", [](auto& r) { r.timeout_s = 0.2509; }, R"("timeout_ms":250})"},
      Case{"explicit colons", [](auto& r) { r.colon_command_mode = "explicit"; }, R"("timeout_ms":800})"},
      Case{"empty indices are sent", [](auto& r) { r.voiced_command_indices = std::vector<std::int64_t>{}; },
           R"("timeout_ms":800,"voiced_command_indices":[]})"},
      Case{"empty texts are left out",
           [](auto& r) {
             // Empty strings, an empty keep_caps list and the mode "unknown" count as not given.
             // An empty voiced_command_indices list is different: the case above expects it in the
             // body.
             r.session_uuid = "";
             r.commit_id = "";
             r.keep_caps = std::vector<std::string>{};
             r.stt_mode = "unknown";
           },
           R"("timeout_ms":800})"},
      Case{"terms only with spellcheck", [](auto& r) { r.protected_terms = std::vector<std::string>{"Zyrtec"}; },
           R"("timeout_ms":800})"},
      Case{"everything",
           [](auto& r) {
             r.document_context = base::Json{{"text_before", "a"}};
             r.keep_caps = std::vector<std::string>{"nasa"};
             r.preferred_casing = base::Json{{"nasa", {{"mid_sentence", "NASA"}}}};
             r.voiced_command_indices = std::vector<std::int64_t>{3};
             r.session_uuid = "s";
             r.commit_id = "c";
             r.stt_mode = "streaming";
             // Needed for the next member to be sent; the case before this one sets
             // protected_terms alone and expects them to be left out.
             r.spellcheck = true;
             r.protected_terms = std::vector<std::string>{"Zyrtec"};
             r.leading_join = true;
             // A false that was set explicitly is sent, so these flags are tested for being
             // present, not for being true.
             r.join_casing = false;
             r.end_punct = true;
           },
           R"("timeout_ms":800,"document_context":{"text_before":"a"},"keep_caps":["nasa"],)"
           R"("preferred_casing":{"nasa":{"mid_sentence":"NASA"}},"voiced_command_indices":[3],"session_uuid":"s",)"
           R"("commit_id":"c","stt_mode":"streaming","spellcheck":true,"protected_terms":["Zyrtec"],)"
           R"("leading_join":true,"join_casing":false,"end_punct":true})"},
  };
  for (const Case& c : cases) {
    PreInjectRequest request;
    request.mode = "punctuated";
    request.text = "x";
    c.set(request);
    const std::string body = build_pre_inject_payload(request).dump();
    // Stops before the colon mode's value because one case changes it. rfind with position 0
    // matches at the start only, which makes the check below a starts-with test.
    const std::string prefix = R"({"mode":"punctuated","text":"x","colon_command_mode":")";
    EXPECT_EQ(body.rfind(prefix, 0), 0u) << c.name;
    // Everything from timeout_ms to the closing brace is compared, so an unexpected optional
    // member fails the case too.
    const std::string rest = body.substr(body.find("\"timeout_ms\""));
    EXPECT_EQ(rest, c.tail) << c.name;
  }
}

TEST(PreInjectResult, MissingMembersReadAsTheirDefaults) {
  // Values of the wrong kind are mostly tolerated. The number 0 as text gives "sent", an empty
  // status gives "error", "17" is read as 17, and 2.9 retries become 2. The correction that is not
  // an object is skipped and the extra "why" ignored; of the positions, true and "2" are dropped,
  // leaving 1 and 4.
  const PreInjectSyncResult read = pre_inject_result_from_response(
      base::Json::parse(R"({"text":0,"status":"","disable_verbatim":false,"usage":{},"server_latency_ms":"17",
        "provider_latency_ms":"x","retries":2.9,"spellcheck_corrections":[{"original":"a","corrected":"b","why":1},7],
        "spellcheck_latency_ms":"3.5","ambiguous_command_positions":[1,true,"2",4]})"),
      "sent", "socket");
  PreInjectSyncResult expected{.text = "sent", .status = "error"};
  expected.usage = std::map<std::string, std::int64_t>{};
  expected.server_latency_ms = 17;
  expected.retries = 2;
  expected.spellcheck_corrections = {{"a", "b"}};
  expected.spellcheck_latency_ms = 3.5;
  expected.ambiguous_command_positions = {1, 4};
  expected.transport = "socket";
  EXPECT_EQ(read, expected);
  // Tolerance ends here: unreadable text in retries or spellcheck_latency_ms throws, whereas the
  // "x" in provider_latency_ms above merely left that member at its default.
  EXPECT_THROW(pre_inject_result_from_response(base::Json{{"retries", "two"}}, "sent"), std::invalid_argument);
  EXPECT_THROW(pre_inject_result_from_response(base::Json{{"spellcheck_latency_ms", "soon"}}, "sent"),
               std::invalid_argument);
}

// The whole hop against the scripted proxy: a plain recognition client's
// socket, the proxy's answers in request order, and the HTTPS fake.
TEST(SocketFirstOverTheProxy, EachAnswerTakesItsTransport) {
  using Answer = test::FakeProxyAction::Answer;
  struct Row {
    const char* name;
    Answer answer;
    double budget_s;
    std::string outcome;  // "socket:<text>", "https" or the error kind
  };
  // A budget the answer (or the drop) ends long before, even on a busy
  // machine; only the unanswered hop waits its budget out.
  constexpr double kAnswered = 30.0;
  // The row order is the order of requests on the first socket, so a new row must go before the
  // last one, whose request drops the connection.
  const std::vector<Row> rows = {
      {"answered", Answer::result, kAnswered, "socket:The plan."},
      {"busy", Answer::busy, kAnswered, "https"},
      {"another error", Answer::error, kAnswered, "SocketRequestError"},
      {"no answer in time", Answer::none, 0.05, "SocketRequestTimeout"},
      {"dropped while waiting", Answer::none, kAnswered, "https"},
  };
  test::FakeSttProxy proxy;
  // The accepts list in the session frame is what opens the socket to pre-inject requests; the
  // second script omits it.
  test::FakeProxyScript script = {
      test::on_config(test::send_json(test::session_created_frame({{"accepts", {"pre_inject"}}})))};
  // Covers all rows but the last, and i + 1 is the ordinal of the request to answer: rows 0 to 3
  // answer requests 1 to 4, and request 5 triggers the drop scripted after the loop.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    script.push_back(test::on_frame_type(
        "pre_inject_request", test::answer_request("pre_inject_request", rows[i].answer, {{"text", "The plan."}}),
        static_cast<std::int64_t>(i + 1)));
  }
  script.push_back(test::on_frame_type("pre_inject_request", test::drop_socket(), static_cast<std::int64_t>(rows.size())));
  proxy.add_script("mistral", script);
  // The next socket does not take pre-inject requests.
  proxy.add_script("mistral", {test::on_config(test::send_json(test::session_created_frame()))});

  boost::asio::io_context loop;
  audio::AudioRingBuffer ring;
  ring.bind_loop(loop);
  SttClientConfig config;
  config.mode = SttMode::MISTRAL;
  config.ws_url = proxy.url();
  config.auth_token = base::Secret("tok-1");
  SttClientServices services;
  // Waits made through this service end at once, so reconnecting after the drop costs no real
  // time. The token is still checked, so a cancelled task stops here.
  services.sleep = [](double, base::CancelToken token) -> boost::asio::awaitable<void> {
    token.throw_if_cancelled();
    co_return;
  };
  // The stop is not what this test is about: no silence pad, no drain.
  services.stop_sleep = services.sleep;
  services.stop.stop_silence_pad_s = 0.0;
  services.stop.drain_timeout_s = 0.0;
  const auto recognition = std::make_shared<MistralSttClient>(config, services);
  PreInjectSocketSlot slot;
  slot.set(pre_inject_socket_of(recognition));
  const auto https = std::make_shared<FakeHttpsClient>();
  SocketFirstPreInjectClient client(https, [&slot] { return slot.get(); });
  // The task holds references to ring and recognition, which is why the test ends by running the
  // loop until the task is done.
  const base::TaskHandle run = base::spawn_task(loop.get_executor(), "stt", [&](base::CancelToken token) {
    return recognition->run(ring, token);
  });
  const auto until = [&](const std::function<bool()>& done) { return test::run_loop_until(loop, done); };
  // A hop from a worker thread while this thread runs the client's loop.
  const auto hop_outcome = [&](double budget_s) {
    std::string outcome;
    std::atomic<bool> done = false;
    // pre_inject_sync blocks until the answer comes, and the answer only comes while the loop
    // runs, so the two need separate threads.
    std::thread worker([&] {
      PreInjectRequest request = hop();
      request.timeout_s = budget_s;
      try {
        const PreInjectSyncResult result = client.pre_inject_sync(request);
        outcome = result.transport == "socket" ? "socket:" + result.text : result.transport;
      } catch (const SocketRequestError&) {
        outcome = "SocketRequestError";
      } catch (const SocketRequestTimeout&) {
        outcome = "SocketRequestTimeout";
      }
      // Set last, after outcome is written. The string itself needs no lock because it is read
      // only after the join.
      done = true;
    });
    EXPECT_TRUE(until([&] { return done.load(); }));
    worker.join();
    return outcome;
  };
  // The first hop must wait for the session configuration; before it arrives the client does not
  // know that the proxy accepts pre-inject requests.
  ASSERT_TRUE(until([&] { return proxy.accepts() == 1 && recognition->session_config().has_value(); }));
  // A running total, so rows that expect a socket result or an error also prove that they added no
  // HTTPS call.
  std::size_t https_calls = 0;
  for (const Row& row : rows) {
    EXPECT_EQ(hop_outcome(row.budget_s), row.outcome) << row.name;
    if (row.outcome == "https") {
      ++https_calls;
      ASSERT_EQ(https->calls.size(), https_calls) << row.name;
      EXPECT_DOUBLE_EQ(https->calls.back().timeout_s, row.budget_s) << row.name;
    }
    EXPECT_EQ(https->calls.size(), https_calls) << row.name;
  }
  // The proxy counts connections from 0, so connection(1) is the second socket, while the client's
  // connection_index reaches 2 for the same one.
  ASSERT_TRUE(until([&] { return proxy.accepts() == 2 && proxy.connection(1)->texts().size() >= 1; }));
  ASSERT_TRUE(until([&] { return recognition->connection_index() == 2; }));
  // The new socket is connected but did not announce pre-inject support, so the hop goes to HTTPS.
  EXPECT_EQ(hop_outcome(0.8), "https");
  EXPECT_EQ(https->calls.size(), https_calls + 1);
  // Each hop the socket carried went out as the HTTPS body would.
  const auto first = proxy.connection(0);
  ASSERT_TRUE(first);
  std::size_t requests = 0;
  for (const base::Json& frame : first->texts()) {
    if (frame.value("type", "") != "pre_inject_request") continue;
    ++requests;
    EXPECT_EQ(frame["payload"]["text"], hop().text);
    EXPECT_EQ(frame["payload"]["client_source"], "ovelin_dareduziv");
  }
  // All five hops were sent on the first socket, including the busy, unanswered and dropped ones.
  // The fifth also shows that a timed-out request does not block the one after it.
  EXPECT_EQ(requests, rows.size());
  EXPECT_TRUE(proxy.connection(1)->texts().size() == 1);  // the configuration only
  // The stop is only a request; the loop has to keep running for the client's task to finish.
  recognition->request_stop();
  EXPECT_TRUE(until([&] { return run.done(); }));
}

TEST(PreInjectSocketOf, WrapsPlainSocketClientsAndRefusesClientsWithoutASocket) {
  SttClientConfig config;
  config.mode = SttMode::MISTRAL;
  EXPECT_NE(pre_inject_socket_of(std::make_shared<MistralSttClient>(config)), nullptr);
  // Null means there is no socket to use, the same value that sends a hop straight to HTTPS in the
  // first fixture test.
  EXPECT_EQ(pre_inject_socket_of(std::make_shared<NullSttClient>(config)), nullptr);
  EXPECT_EQ(pre_inject_socket_of(nullptr), nullptr);
}

}  // namespace
}  // namespace corvane
