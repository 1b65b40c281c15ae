// The engine with its API URL at the development proxy, over the real UI
// link and real sockets: a commit's misspelling is corrected by the proxy's
// spellcheck over HTTP and tracked; a failing or late proxy lets the commit
// out uncorrected with its audit row; a token update changes the next
// request's Authorization.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/utf.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_impl.h"
#include "corvane/tests/support/engine_harness.h"
#include "devproxy/replay_proxy.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;

constexpr char kSpellcheckPath[] = "/v1/tarvik/dareduziv/spellcheck";
constexpr char kTrackPath[] = "/v1/tarvik/dareduziv/spellcheck/track";

std::size_t count_path(const std::vector<tools::ProxyHttpRequest>& requests, std::string_view path) {
  return static_cast<std::size_t>(
      std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; }));
}

struct EngineProxySpellcheck : ::testing::Test {
  std::unique_ptr<tools::ReplayProxy> proxy;
  std::unique_ptr<EngineHarness> h;
  test::WsTestClient* app = nullptr;

  void start(tools::ProxyHttpOptions http) {
    tools::ReplayProxyOptions options;
    options.script = std::make_shared<const tools::ReplayScript>(tools::parse_replay_script("stretch\n100 the\n"));
    options.http = std::move(http);
    options.http.misspellings = tools::parse_misspelling_table("recieve\treceive\n");
    proxy = std::make_unique<tools::ReplayProxy>(std::move(options));
    HarnessOptions harness;
    harness.settings.vestrel_api_url = proxy->http_url();
    harness.settings.vestrel_auth_token = base::Secret("first");
    // The scripted recogniser offers no socket requests: HTTPS answers.
    harness.tweak = [](EngineServices& services) {
      services.commit_socket_spellcheck = []() -> std::shared_ptr<SocketSpellcheck> { return nullptr; };
    };
    h = std::make_unique<EngineHarness>(std::move(harness));
    ASSERT_TRUE(h->start());
    app = &h->connect();
    ASSERT_TRUE(send_json(*app, command("session.start", "r1", Json{{"start_attempt_id", "a-r1"}})));
    ASSERT_TRUE(read_until(*app, "session.start.response", std::string("r1")).back().is_object());
  }

  Corvane::Impl& impl() { return h->engine->impl(); }

  // Hands one built commit to the engine's sink and reads its inject.commit.
  std::optional<Json> commit(std::u32string text) {
    InjectCommit commit;
    commit.boundary_kind = BoundaryKind::HARD_PAUSE;
    commit.final_text = std::move(text);
    commit.char_count = static_cast<std::int64_t>(commit.final_text.size());
    commit.word_count = 4;
    CommitSink& sink = *impl().commit_sink;
    boost::asio::post(h->loop(), [&sink, commit] { sink.accept(commit); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<Json> frame = app->read_json(std::chrono::milliseconds(20));
      if (frame && frame->value("type", "") == "inject.commit") return (*frame)["payload"];
    }
    return std::nullopt;
  }

  std::vector<SpellcheckEntry> rows() { return impl().reporting.spellcheck_audit.entries(); }
};

TEST_F(EngineProxySpellcheck, AMisspellingIsCorrectedOverHttpAndTracked) {
  start({});
  const std::optional<Json> payload = commit(U" we recieve the report");
  ASSERT_TRUE(payload);
  const std::string text = (*payload)["text"].get<std::string>();
  EXPECT_NE(text.find("receive the report"), std::string::npos) << text;
  EXPECT_EQ(text.find("recieve"), std::string::npos) << text;
  // The report runs on the engine's loop, which only the harness turns.
  ASSERT_TRUE(h->run_until([&] { return count_path(proxy->http_requests(), kTrackPath) == 1; },
                           std::chrono::seconds(10)));
  const auto seen = proxy->http_requests();
  EXPECT_EQ(count_path(seen, kSpellcheckPath), 1u);
  EXPECT_EQ(seen.front().authorization, "Bearer first");
  const Json track = Json::parse(seen.back().body);
  EXPECT_EQ(track["correction_count"], 1);
  EXPECT_EQ(track["corrections"][0], (Json{{"corrected", "receive"}, {"original", "recieve"}}));
  ASSERT_TRUE(h->run_until([&] { return !rows().empty(); }));
  EXPECT_EQ(rows().back().status, "ok");
}

// A failing and a slow proxy: the commit goes out as dictated, and its row
// says why (the slow one ended on the 0.5 s limit, not the proxy's answer).
TEST_F(EngineProxySpellcheck, AFailingOrLateProxyLetsTheCommitOutUncorrected) {
  struct Case {
    const char* name;
    std::optional<int> status;
    std::chrono::milliseconds delay;
    const char* row_status;
    const char* error_kind;
  };
  const Case cases[] = {
      {"503", 503, std::chrono::milliseconds(0), "error", "LlmProxyError:503"},
      {"2 s late", std::nullopt, std::chrono::milliseconds(2000), "timeout", "TimeoutError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::ProxyHttpOptions http;
    http.spellcheck_status = c.status;
    http.spellcheck_delay = c.delay;
    start(http);
    const std::optional<Json> payload = commit(U" we recieve the report");
    ASSERT_TRUE(payload);
    EXPECT_NE((*payload)["text"].get<std::string>().find("recieve the report"), std::string::npos);
    ASSERT_TRUE(h->run_until([&] { return !rows().empty(); }));
    EXPECT_EQ(rows().back().status, c.row_status);
    EXPECT_EQ(rows().back().error_kind, c.error_kind);
    EXPECT_EQ(count_path(proxy->http_requests(), kTrackPath), 0u);
    h.reset();
    proxy.reset();
  }
}

TEST_F(EngineProxySpellcheck, ATokenUpdateChangesTheNextAuthorization) {
  start({});
  ASSERT_TRUE(commit(U" the first report"));
  ASSERT_TRUE(send_json(*app, command("auth.token_update", "t1", Json{{"token", "second"}})));
  ASSERT_TRUE(read_until(*app, "auth.token_update.response", std::string("t1")).back().is_object());
  ASSERT_TRUE(commit(U" the second report"));
  const auto seen = proxy->http_requests();
  ASSERT_EQ(count_path(seen, kSpellcheckPath), 2u);
  EXPECT_EQ(seen[0].authorization, "Bearer first");
  EXPECT_EQ(seen[1].authorization, "Bearer second");
}

}  // namespace
}  // namespace corvane
