// The hop over real components: the engine with its API URL at the
// development proxy on loopback, commits handed to its sink and read back
// on the real UI link. A bare colon is judged by the proxy's stand-in over
// HTTPS, or over the recognition socket when the proxy offers the hop there
// (a "busy" socket sends it to HTTPS); hanging answers cost each commit no
// more than its limit, trip the breaker, leave the proxy alone during the
// cool-down until one probe's "ok" closes it; an unavailable verbatim hop
// tells the client once; session.stats counts it all. Switched off, the hop
// runs over the disabled formatter and asks the proxy nothing. An API URL
// that would carry the token in the clear is refused and leaves the hop off.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/preinject/pre_inject_formatter.h"
#include "corvane/preinject/pre_inject_latch.h"
#include "corvane/session/engine_impl.h"
#include "corvane/stt/stt_client.h"
#include "corvane/tests/fakes/fake_loop_clock.h"
#include "corvane/tests/support/engine_harness.h"
#include "devproxy/pre_inject_standin.h"
#include "devproxy/replay_proxy.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;

constexpr char kPreInjectPath[] = "/v1/tarvik/dareduziv/llm/pre_inject_format";

struct EnginePreInjectProxy : ::testing::Test {
  // The commit path's clock, which the hop's breaker reads.
  std::shared_ptr<test::SteppedSteadyClock> clock = std::make_shared<test::SteppedSteadyClock>();
  std::shared_ptr<tools::PreInjectPlan> plan;
  std::unique_ptr<tools::ReplayProxy> proxy;
  std::unique_ptr<EngineHarness> h;
  test::WsTestClient* app = nullptr;
  std::vector<Json> frames;
  // What the engine reads for NO_AUTO_PUNCT_BACKEND; none: unset.
  std::optional<std::string> backend;
  // False: the engine has no API URL, so no proxy client.
  bool with_api_url = true;

  // `over_socket`: the proxy offers the hop on its recognition socket and
  // the engine's recogniser is the shipped one, connected to it.
  void start(std::string_view faults, bool verbatim, bool over_socket = false) {
    plan = std::make_shared<tools::PreInjectPlan>(tools::parse_pre_inject_faults(faults), over_socket);
    tools::ReplayProxyOptions options;
    options.script = std::make_shared<const tools::ReplayScript>(tools::parse_replay_script("stretch\n100 the\n"));
    options.http.pre_inject = plan;
    proxy = std::make_unique<tools::ReplayProxy>(std::move(options));
    HarnessOptions harness;
    if (with_api_url) harness.settings.vestrel_api_url = proxy->http_url();
    if (over_socket) {
      harness.settings.vestrel_ws_url = proxy->url();
      harness.settings.vestrel_auth_token = base::Secret("tok");
      harness.settings.stt_mode = SttMode::ASSEMBLY;
    }
    harness.tweak = [this, over_socket](EngineServices& services) {
      services.commit_clock = clock;
      if (over_socket) services.stt_clients = std::make_shared<const SttClientRegistry>(production_stt_clients());
      services.commit_socket_spellcheck = []() -> std::shared_ptr<SocketSpellcheck> { return nullptr; };
      // The longest budget a deployment may set: a hanging hop's limit
      // (budget + 0.5 s) stays small, and an answered hop has time to come
      // on a loaded machine.
      services.getenv = [backend = backend](std::string_view name) -> std::optional<std::string> {
        if (name == "NO_AUTO_PUNCT_TIMEOUT_MS") return std::to_string(PRE_INJECT_HARD_CAP_MS);
        if (name == "NO_AUTO_PUNCT_BACKEND") return backend;
        return std::nullopt;
      };
    };
    h = std::make_unique<EngineHarness>(std::move(harness));
    ASSERT_TRUE(h->start());
    app = &h->connect();
    base::log::Capture capture;
    ASSERT_TRUE(send_json(*app, command("session.start", "r1",
                                        Json{{"start_attempt_id", "a-r1"}, {"no_auto_punctuation", verbatim}})));
    ASSERT_TRUE(read_until(*app, "session.start.response", std::string("r1")).back().is_object());
    if (over_socket) {
      ASSERT_TRUE(await_socket_session(capture));
    }
  }

  // Turns the loop until the recogniser has read the proxy's
  // session_created (and with it the requests the socket accepts).
  bool await_socket_session(const base::log::Capture& capture) {
    const auto created = [&] {
      const std::vector<std::string> lines = capture.messages();
      return std::any_of(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with("STT proxy session created"); });
    };
    const auto deadline = std::chrono::steady_clock::now() + test::kEngineWait;
    while (!created() && std::chrono::steady_clock::now() < deadline) {
      if (const std::optional<Json> frame = app->read_json(std::chrono::milliseconds(20))) frames.push_back(*frame);
    }
    return created();
  }

  Corvane::Impl& impl() { return h->engine->impl(); }

  std::size_t hop_requests() const {
    const auto seen = proxy->http_requests();
    return static_cast<std::size_t>(
        std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.path == kPreInjectPath; }));
  }

  std::size_t events(std::string_view type) const {
    return static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [&](const Json& f) { return f.value("type", "") == type; }));
  }

  // Hands one built commit to the engine's sink and reads its text.
  std::optional<std::string> commit(std::u32string text) {
    InjectCommit commit;
    commit.boundary_kind = BoundaryKind::HARD_PAUSE;
    commit.final_text = std::move(text);
    commit.char_count = static_cast<std::int64_t>(commit.final_text.size());
    commit.word_count = 3;
    CommitSink& sink = *impl().commit_sink;
    boost::asio::post(h->loop(), [&sink, commit] { sink.accept(commit); });
    const auto deadline = std::chrono::steady_clock::now() + test::kEngineWait;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<Json> frame = app->read_json(std::chrono::milliseconds(20));
      if (!frame) continue;
      frames.push_back(*frame);
      if (frame->value("type", "") == "inject.commit") return (*frame)["payload"]["text"].get<std::string>();
    }
    return std::nullopt;
  }

  Json stop_stats() {
    EXPECT_TRUE(send_json(*app, command("session.stop", "s1")));
    const std::vector<Json> seen = read_until(*app, "session.stats");
    frames.insert(frames.end(), seen.begin(), seen.end());
    return seen.back()["payload"]["no_auto_punct_stats"];
  }
};

TEST_F(EnginePreInjectProxy, ABareColonIsJudgedByTheProxyOverHttps) {
  start("", true);
  const std::optional<std::string> text = commit(U"plan colon rest and fluids");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("plan: rest and fluids"), std::string::npos) << *text;
  EXPECT_EQ(hop_requests(), 1u);
  EXPECT_EQ(plan->requests("https"), 1);
  EXPECT_EQ(plan->requests("socket"), 0);
  const Json stats = stop_stats();
  EXPECT_EQ(stats["commits"], 1);
  EXPECT_EQ(stats["by_status"], (Json{{"ok", 1}}));
  EXPECT_EQ(stats["by_mode"], (Json{{"verbatim", 1}}));
}

TEST_F(EnginePreInjectProxy, TheRecognitionSocketCarriesTheHopAndBusySendsItToHttps) {
  start("ok,busy", true, true);
  const std::optional<std::string> first = commit(U"plan colon rest and fluids");
  ASSERT_TRUE(first);
  EXPECT_NE(first->find("plan: rest and fluids"), std::string::npos) << *first;
  EXPECT_EQ(plan->requests("socket"), 1);
  EXPECT_EQ(plan->requests("https"), 0) << "the socket's answer is the one typed";
  EXPECT_EQ(hop_requests(), 0u);
  // The proxy's socket is busy: the same hop goes out over HTTPS.
  const std::optional<std::string> second = commit(U"diet colon soft");
  ASSERT_TRUE(second);
  EXPECT_NE(second->find("diet: soft"), std::string::npos) << *second;
  EXPECT_EQ(plan->requests("socket"), 2);
  EXPECT_EQ(plan->requests("https"), 1);
  EXPECT_EQ(hop_requests(), 1u);
  const Json stats = stop_stats();
  EXPECT_EQ(stats["commits"], 2);
  EXPECT_EQ(stats["by_status"], (Json{{"ok", 2}}));
}

TEST_F(EnginePreInjectProxy, HangingAnswersTripTheBreakerUntilAProbeClosesIt) {
  start("hang,hang,hang,hang,hang", true);
  base::log::Capture capture;
  for (int i = 0; i < 5; ++i) {
    const auto sent = std::chrono::steady_clock::now();
    const std::optional<std::string> text = commit(U"the plan period");
    ASSERT_TRUE(text) << i;
    // The proxy holds the request for minutes; the limit lets it go.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(8)) << i;
    EXPECT_NE(text->find("plan."), std::string::npos) << *text << " (the local rules still decide)";
  }
  EXPECT_EQ(hop_requests(), 5u);
  const std::vector<std::string> lines = capture.messages("corvane.pre_inject_formatter");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("pre-inject latch tripped: "); }),
            1);
  // During the cool-down the proxy is not asked.
  const std::optional<std::string> latched = commit(U"the exam period");
  ASSERT_TRUE(latched);
  EXPECT_NE(latched->find("exam."), std::string::npos) << *latched;
  EXPECT_EQ(hop_requests(), 5u);
  // Once the first trip's cool-down is over, the next commit goes out as the
  // probe; the stand-in's "ok" closes the breaker.
  clock->step(PreInjectLatchConfig{}.cooldown_s);
  ASSERT_TRUE(commit(U"the exam period"));
  ASSERT_EQ(hop_requests(), 6u);
  const std::vector<std::string> after = capture.messages("corvane.pre_inject_formatter");
  EXPECT_EQ(std::count_if(after.begin(), after.end(),
                          [](const std::string& l) { return l.starts_with("pre-inject latch closed: "); }),
            1);
  ASSERT_TRUE(commit(U"the plan period"));
  EXPECT_EQ(hop_requests(), 7u) << "a closed breaker lets every hop through";
  const Json stats = stop_stats();
  EXPECT_EQ(stats["commits"], 5 + 1 + 1 + 1);
  EXPECT_EQ(stats["unavailable"], 5 + 1);
  EXPECT_EQ(stats["by_status"]["ok"], 2);
  // The first unavailable hop told the client; later ones stay silent.
  EXPECT_EQ(events("pre_inject.unavailable"), 1u);
}

TEST_F(EnginePreInjectProxy, AnUnavailableVerbatimHopTellsTheClientOnce) {
  struct Case {
    bool verbatim;
    std::size_t notices;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
    SCOPED_TRACE(c.verbatim ? "verbatim" : "punctuated");
    start("unavailable=Speak your marks later.,unavailable=Speak your marks later.", c.verbatim);
    // A bare "colon" hops in both modes.
    ASSERT_TRUE(commit(U"plan colon rest"));
    ASSERT_TRUE(commit(U"diet colon soft"));
    EXPECT_EQ(hop_requests(), 2u);
    const Json stats = stop_stats();
    EXPECT_EQ(stats["unavailable"], 2);
    EXPECT_EQ(events("pre_inject.unavailable"), c.notices);
    if (c.notices > 0) {
      const auto notice = std::find_if(frames.begin(), frames.end(), [](const Json& f) {
        return f.value("type", "") == "pre_inject.unavailable";
      });
      EXPECT_EQ((*notice)["payload"]["message"], "Speak your marks later.");
    }
    frames.clear();
    h.reset();
    proxy.reset();
  }
}

// Switched off, or without a proxy client to carry it, the hop still runs
// over the disabled formatter: nothing goes to the proxy, its pass-through
// rules on bare marks by the local rules, and session.stats counts every
// commit as "disabled".
TEST_F(EnginePreInjectProxy, TheHopSwitchedOffRulesMarksLocallyAndIsCounted) {
  struct Case {
    const char* name;
    std::optional<std::string> backend;
    bool with_api_url;
  };
  for (const Case& c : {Case{"NO_AUTO_PUNCT_BACKEND=off", "off", true}, Case{"no proxy client", std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    backend = c.backend;
    with_api_url = c.with_api_url;
    start("", true);
    base::log::Capture capture;
    const std::optional<std::string> text = commit(U"plan colon rest and fluids");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("plan: rest and fluids"), std::string::npos) << *text;
    const std::vector<std::string> lines = capture.messages("corvane.engine");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[AMBIGUOUS_PUNCT] path=hop_disabled verdicts=colon:unresolved:punctuation"),
              lines.end());
    EXPECT_EQ(hop_requests(), 0u);
    const Json stats = stop_stats();
    EXPECT_EQ(stats["commits"], 1);
    EXPECT_EQ(stats["by_status"], (Json{{"disabled", 1}}));
    EXPECT_EQ(stats["by_mode"], (Json{{"verbatim", 1}}));
    EXPECT_EQ(events("pre_inject.unavailable"), 0u);
    frames.clear();
    h.reset();
    proxy.reset();
  }
}

TEST(EnginePreInjectRefusedUrl, AnApiUrlThatWouldSendTheTokenInTheClearLeavesTheHopOff) {
  for (const char* url : {"http://records.example.org/v1", "records.example.org"}) {
    SCOPED_TRACE(url);
    base::log::Capture capture;
    HarnessOptions harness;
    harness.settings.vestrel_api_url = url;
    harness.settings.vestrel_auth_token = base::Secret("tok");
    EngineHarness h(std::move(harness));
    ASSERT_TRUE(h.start());
    EXPECT_FALSE(h.engine->impl().services.vestrel_llm);
    const std::vector<base::log::Record> records = capture.records();
    const auto line = [&](base::log::Level level, std::string_view prefix) {
      return std::count_if(records.begin(), records.end(), [&](const base::log::Record& r) {
        return r.level == level && r.message.starts_with(prefix);
      });
    };
    EXPECT_EQ(line(base::log::Level::error, "VESTREL_API_URL refused ("), 1);
    EXPECT_EQ(line(base::log::Level::warning, "pre-inject DISABLED \u2014 Vestrel client is not configured"), 1);
  }
}

}  // namespace
}  // namespace corvane
