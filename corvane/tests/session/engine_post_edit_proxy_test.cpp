// The engine with its API URL at the development proxy, over the real UI
// link and real sockets: document and macro post-edits go through the one
// worker to the proxy's model stand-in; every reply form and failure comes
// back as a successful command with the edits that survived, and the
// session statistics count what was dispatched.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/session/engine_impl.h"
#include "corvane/tests/support/engine_harness.h"
#include "devproxy/replay_proxy.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using base::Json;
using platform::env::ScopedEnv;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;

constexpr char kPostEditPath[] = "/v1/tarvik/dareduziv/llm/post_edit_correction";

bool any_contains(const std::vector<std::string>& lines, std::string_view part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

struct EnginePostEditProxy : ::testing::Test {
  std::unique_ptr<tools::ReplayProxy> proxy;
  std::unique_ptr<EngineHarness> h;
  test::WsTestClient* app = nullptr;
  int next_id = 0;

  void start() {
    tools::ReplayProxyOptions options;
    options.script = std::make_shared<const tools::ReplayScript>(tools::parse_replay_script("stretch\n100 the\n"));
    options.http.misspellings = tools::parse_misspelling_table("recieve\treceive\nseperate\tseparate\n");
    proxy = std::make_unique<tools::ReplayProxy>(std::move(options));
    HarnessOptions harness;
    harness.settings.vestrel_api_url = proxy->http_url();
    harness.settings.vestrel_auth_token = base::Secret("token");
    h = std::make_unique<EngineHarness>(std::move(harness));
    ASSERT_TRUE(h->start());
    app = &h->connect();
  }

  // Sends one command and reads its response frame (null when none came).
  Json ask(std::string_view type, Json fields) {
    const std::string id = "pe-" + std::to_string(++next_id);
    if (!send_json(*app, command(type, id, std::move(fields)))) return Json();
    return read_until(*app, std::string(type) + ".response", id).back();
  }

  const SessionStats& stats() { return *h->engine->impl().reporting.session_stats; }
};

TEST_F(EnginePostEditProxy, AMisspellingAfterANonAsciiWordIsEditedAtItsCodePointOffsets) {
  base::log::Capture logs;
  start();
  const Json out = ask("document.post_edit", Json{{"target_text", "Café patient will recieve the dose"},
                                                  {"dispatch_id", "d-1"},
                                                  {"target_revision", "rev-7"},
                                                  {"target_hash", "h-7"}});
  EXPECT_EQ(out, Json::parse(R"({"type": "document.post_edit.response", "request_id": "pe-1", "success": true,
      "changed": true, "edits": [{"start": 18, "end": 25, "replacement_text": "receive", "reason": "spelling"}],
      "model": "", "provider": "proxy", "dispatch_id": "d-1", "target_revision": "rev-7", "target_hash": "h-7"})"));
  const auto seen = proxy->http_requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, kPostEditPath);
  EXPECT_EQ(seen[0].authorization, "Bearer token");
  EXPECT_TRUE(any_contains(logs.messages("corvane.engine"), "Post-edit enabled (timeout=8000ms)"));
}

TEST_F(EnginePostEditProxy, AMacroPlaceholderStaysUntouchedWhileTheRestIsEdited) {
  start();
  // "[recieve]" is the placeholder at 8..17; "seperate" lies outside it.
  const Json out = ask("macro.post_edit", Json{{"macro_text", "Pt will [recieve] the seperate dose"},
                                               {"placeholder_spans", Json::parse(R"([{"start": 8, "end": 17}])")},
                                               {"dispatch_id", "m-1"}});
  EXPECT_EQ(out["success"], true) << out;
  EXPECT_EQ(out["edits"], Json::parse(R"([{"start": 22, "end": 30, "replacement_text": "separate",
      "reason": "spelling"}])"));
  EXPECT_EQ(out["dispatch_id"], "m-1");
}

// Every reply form and failure of the proxy: the command succeeds, with the
// edit when the reply could be read and none otherwise; the kind is in the
// worker's lines and the statistics.
TEST_F(EnginePostEditProxy, EveryReplyFormAndFailureAnswersTheCommandAndIsCounted) {
  const ScopedEnv env{{"POST_EDIT_TIMEOUT_MS", "500"}};
  struct Case {
    const char* mode;
    bool edited;
    const char* line;  // a worker line that names the outcome
  };
  const Case cases[] = {
      {"fenced", true, "Post-edit accepted 1/1 edits"},
      {"truncated", true, "Post-edit accepted 1/1 edits"},
      {"single-edit", true, "Post-edit accepted 1/1 edits"},
      {"aliases", true, "Post-edit accepted 1/1 edits"},
      {"prose", false, "Post-edit returned non-JSON payload"},
      {"wrong-types", false, "Post-edit invalid JSON"},
      // The budget ends the call, not the stand-in's late answer.
      {"slow=3000", false, "Post-edit timed out after 0.50s"},
      {"status=503", false, "(kind=provider_error, status=503)"},
      {"status=429", false, "(kind=provider_error, status=429)"},
      {"status=400", false, "(kind=proxy_error, status=400)"},
      {"drop", false, "kind=proxy_error, status=n/a)"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    base::log::Capture logs;
    const Json out = ask("document.post_edit",
                         Json{{"target_text", std::string("we recieve it [[stand-in:") + c.mode + "]]"}});
    ASSERT_TRUE(out.is_object());
    EXPECT_EQ(out["success"], true) << out;
    EXPECT_EQ(out["edits"].size(), c.edited ? 1u : 0u) << out;
    if (c.edited) {
      EXPECT_EQ(out["edits"][0]["replacement_text"], "receive");
    }
    EXPECT_TRUE(any_contains(logs.messages(), c.line));
  }
  // One request a post-edit, none retried, the dropped one included.
  const auto seen = proxy->http_requests();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.path == kPostEditPath; }), 11);
  const SessionStats& s = stats();
  EXPECT_EQ(s.post_edit_request_count, 11);
  EXPECT_EQ(s.post_edit_requests_ok, 4);
  EXPECT_EQ(s.post_edit_requests_failed, 7);
  EXPECT_EQ(s.post_edit_requests_provider_error, 2);
  EXPECT_EQ(s.post_edit_requests_timeout, 1);
  EXPECT_EQ(s.post_edit_edits_applied, 4);
  EXPECT_GT(s.post_edit_prompt_tokens, 0);
  // The older family counts the same results.
  EXPECT_EQ(s.llm_request_count, 11);
  EXPECT_EQ(s.llm_edits_applied, 4);
  EXPECT_EQ(s.llm_prompt_tokens, s.post_edit_prompt_tokens);
  EXPECT_EQ(s.llm_output_tokens, s.post_edit_output_tokens);
  EXPECT_EQ(s.llm_cached_tokens, s.post_edit_cached_tokens);
}

// Faults a test scripts on the post-edit route itself, whatever the target
// says: a delay still answers with the stand-in's edit, a status and a
// close come back as no edits; clearing the route gives its answer again.
TEST_F(EnginePostEditProxy, ADelayStatusOrCloseScriptedOnTheRouteIsWhatTheEngineGets) {
  const ScopedEnv env{{"POST_EDIT_TIMEOUT_MS", "3000"}};
  struct Case {
    const char* label;
    tools::ScriptedFault fault;
    bool edited;
    const char* line;
  };
  tools::ScriptedFault late;
  late.delay = std::chrono::milliseconds(400);
  tools::ScriptedFault unavailable;
  unavailable.status = 503;
  unavailable.detail = std::string("upstream unavailable");
  tools::ScriptedFault closed;
  closed.close_without_reply = true;
  const Case cases[] = {
      {"delay", late, true, "Post-edit accepted 1/1 edits"},
      {"status", unavailable, false, "(kind=provider_error, status=503)"},
      {"close", closed, false, "kind=proxy_error, status=n/a)"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    proxy->faults().set(kPostEditPath, c.fault);
    base::log::Capture logs;
    const auto asked = std::chrono::steady_clock::now();
    const Json out = ask("document.post_edit", Json{{"target_text", "we recieve it"}});
    ASSERT_TRUE(out.is_object());
    EXPECT_EQ(out["success"], true) << out;
    EXPECT_EQ(out["edits"].size(), c.edited ? 1u : 0u) << out;
    EXPECT_GE(std::chrono::steady_clock::now() - asked, c.fault.delay);
    EXPECT_TRUE(any_contains(logs.messages(), c.line));
  }
  proxy->faults().clear(kPostEditPath);
  const Json out = ask("document.post_edit", Json{{"target_text", "we recieve it"}});
  EXPECT_EQ(out["edits"].size(), 1u) << out;
}

// The stand-in's unsafe edits through the worker's guard: only the spelling
// fix and the auto-capitalised sentence start come back; every other edit
// is dropped with its own line.
TEST_F(EnginePostEditProxy, TheGuardKeepsTheSafeEditsAndLogsEachDrop) {
  start();
  // "Pain" (43..47) is protected; "Patient" follows a sentence end.
  const std::string text = "Pt will recieve 2 tablets. Patient reports Pain in 5 areas daily [[stand-in:unsafe]]";
  base::log::Capture logs;
  const Json out = ask("document.post_edit", Json{{"target_text", text},
                                                  {"protected_spans", Json::parse(R"([{"start": 43, "end": 47}])")},
                                                  {"dispatch_id", "d-9"}});
  EXPECT_EQ(out["success"], true) << out;
  EXPECT_EQ(out["edits"], Json::parse(R"([
      {"start": 8, "end": 15, "replacement_text": "receive", "reason": "spelling"},
      {"start": 27, "end": 34, "replacement_text": "Patient,", "reason": "unsafe: sentence start"}])"))
      << out;
  std::vector<std::string> guard_lines;
  for (const std::string& line : logs.messages()) {
    if (line.find("Post-edit dropped edit #") != std::string::npos ||
        line.find("Post-edit auto-capitalized") != std::string::npos) {
      guard_lines.push_back(line);
    }
  }
  EXPECT_EQ(guard_lines, (std::vector<std::string>{
                             "Post-edit dropped edit #1: intersects protected span [43,47] (dispatch_id=d-9)",
                             "Post-edit auto-capitalized edit #2 to preserve sentence-start casing (old=\u20397 chars\u203a, "
                             "new=\u20398 chars\u203a \u2192 \u20398 chars\u203a, dispatch_id=d-9)",
                             "Post-edit dropped edit #3: introduces subject pronoun (old=\u20394 chars\u203a, new=\u20397 chars\u203a, "
                             "dispatch_id=d-9)",
                             "Post-edit dropped edit #4: introduces adjacent token duplication (dispatch_id=d-9, "
                             "old=\u20397 chars\u203a, new=\u203915 chars\u203a)",
                             "Post-edit dropped edit #5: numeric change old=[\u20391 char\u203a] new=[\u20392 chars\u203a] (dispatch_id=d-9)",
                             "Post-edit dropped edit #6: adds measurement unit (old=\u20391 char\u203a, new=\u20394 chars\u203a, dispatch_id=d-9)",
                         }))
      << out;
}

// Seeded random replies, malformed ones among them: the command always
// answers with edits inside the target.
TEST_F(EnginePostEditProxy, SeededRandomRepliesNeverFailTheCommand) {
  start();
  const std::u32string body = U"Pt is status post 2 days.\r\n1. 3.5 mg daily\u2028She reports 50% relief \u0663 cm\n\n";
  base::log::Capture logs;
  int edited = 0;
  for (int seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    const std::string text = base::u32_to_utf8(body) + "[[stand-in:random=" + std::to_string(seed) + "]]";
    const Json out = ask("document.post_edit", Json{{"target_text", text}});
    ASSERT_TRUE(out.is_object());
    EXPECT_EQ(out["success"], true) << out;
    ASSERT_TRUE(out["edits"].is_array()) << out;
    const auto length = static_cast<std::int64_t>(base::utf8_to_u32(text).size());
    std::int64_t previous_end = 0;
    for (const Json& edit : out["edits"]) {
      const std::int64_t start = edit.value("start", -1);
      const std::int64_t end = edit.value("end", -1);
      EXPECT_LE(previous_end, start) << out;
      EXPECT_LE(start, end) << out;
      EXPECT_LE(end, length) << out;
      previous_end = end;
    }
    if (!out["edits"].empty()) ++edited;
  }
  // The replies reach the guard: some edits survive it, some it drops.
  EXPECT_GT(edited, 0);
  EXPECT_TRUE(any_contains(logs.messages(), "Post-edit dropped edit #"));
  const auto seen = proxy->http_requests();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.path == kPostEditPath; }), 40);
}

TEST_F(EnginePostEditProxy, WithPostEditOffTheCommandIsRefusedAndNothingIsSent) {
  const ScopedEnv env{{"POST_EDIT_ENABLED", "0"}};
  base::log::Capture logs;
  start();
  const Json out = ask("document.post_edit", Json{{"target_text", "we recieve it"}});
  EXPECT_EQ(out["success"], false);
  EXPECT_EQ(out["error"], "Document post-edit is disabled");
  EXPECT_TRUE(proxy->http_requests().empty());
  EXPECT_FALSE(any_contains(logs.messages("corvane.engine"), "Post-edit enabled"));
}

}  // namespace
}  // namespace corvane
