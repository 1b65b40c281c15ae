// The proxy client against a scripted loopback proxy: the request rules
// (URL, headers, bodies, settings), the readings of every reply form of
// `complete`, the spellcheck requests, the tracking report and the
// pre-inject transport, and its lifecycle under threads and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/http/reply_text.h"
#include "corvane/postedit/vestrel_llm_client.h"
#include "corvane/tests/support/run_on_loop.h"
#include "corvane/tests/support/scripted_http_server.h"
#include "corvane/tests/support/timed_call.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using test::run_on_loop;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::ServedRequest;

using Env = std::map<std::string, std::string>;

// Sets status and body alone; hold and trickle keep their defaults, and tests that need them
// change the returned reply.
ScriptedReply reply_of(int status, std::string body) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// Looks for a part of a line, because many log lines carry timings that differ from run to run.
bool contains_line(const std::vector<std::string>& lines, std::string_view part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
}

// One scripted proxy and one event loop for each test or table row. Clients built here refer to
// io, so they must be gone before the fixture is; a client declared after the fixture in the same
// scope is destroyed first.
struct ProxyFixture {
  // Set before any request; the server's threads read it.
  std::function<ScriptedReply(const ServedRequest&)> answer = [](const ServedRequest&) {
    // Holds the text member of both complete and spellcheck, so tests that look only at the
    // request need no answer of their own.
    return reply_of(200, R"({"content": "ok", "corrected_text": "ok"})");
  };
  // Looks answer up at each request, so a test may replace it after the server has started. The
  // lambda holds this, so the fixture must not be moved or copied.
  ScriptedHttpServer server{[this](const ServedRequest& request) { return answer(request); }};
  boost::asio::io_context io;

  // An empty base stands for the scripted server's own URL, and an empty token for no token.
  std::unique_ptr<VestrelLlmClient> client(const Env& env = {}, std::string base = "", base::Secret token = {}) {
    VestrelClientOptions options;
    // Settings come from the given map through this lookup. The map is captured by value, because
    // the client may hold the lookup longer than the caller's argument lives.
    options.getenv = [env](std::string_view name) -> std::optional<std::string> {
      const auto found = env.find(std::string(name));
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
    return std::make_unique<VestrelLlmClient>(io, base.empty() ? server.url() : base, std::move(token),
                                              std::move(options));
  }
  // Needs at least one served request, since back() on an empty list is undefined.
  ServedRequest last() const { return server.requests().back(); }
  Json last_body() const { return Json::parse(last().body); }
};

const LlmMessages kMessages = {{{"role", "user"}, {"content", "fix this"}}};

// The form kMessages must take inside a request body. Change both together, as the body tests
// compare whole dumps.
Json messages_json() { return Json::array({Json{{"content", "fix this"}, {"role", "user"}}}); }

// -- Request rules -------------------------------------------------------------------

TEST(VestrelRequestRules, TheBaseUrlLosesEveryTrailingSlash) {
  // The target is compared in full, so a slash left over from the base would show up as a doubled
  // one at its start.
  for (const char* suffix : {"", "/", "//"}) {
    SCOPED_TRACE(suffix);
    ProxyFixture f;
    auto client = f.client({}, f.server.url() + suffix);
    run_on_loop(f.io, client->complete(kMessages));
    EXPECT_EQ(f.last().target, "/v1/tarvik/dareduziv/llm/post_edit_correction");
    EXPECT_EQ(f.last().method, "POST");
  }
}

// One client is used throughout, so a token replaced between calls has to reach the next request
// on the async and on the blocking path alike, whatever connections are already open.
TEST(VestrelRequestRules, AuthorizationGoesOnlyWithATokenAndTheNewOneAfterAReplacement) {
  ProxyFixture f;
  auto client = f.client();
  run_on_loop(f.io, client->complete(kMessages));
  EXPECT_EQ(f.last().headers.count("authorization"), 0u);
  EXPECT_EQ(f.last().headers.at("content-type"), "application/json");
  client->set_auth_token(base::Secret("second"));
  run_on_loop(f.io, client->complete(kMessages));
  EXPECT_EQ(f.last().headers.at("authorization"), "Bearer second");
  client->set_auth_token(base::Secret("third"));
  client->spellcheck_sync("text", 5.0, std::nullopt);
  EXPECT_EQ(f.last().headers.at("authorization"), "Bearer third");
  // An empty secret takes the header away altogether instead of sending a Bearer with nothing
  // behind it.
  client->set_auth_token(base::Secret());
  client->spellcheck_sync("text", 5.0, std::nullopt);
  EXPECT_EQ(f.last().headers.count("authorization"), 0u);
}

// Each row names the optional members a request must gain from the caller's options and the
// environment settings; a row with an empty extra proves that something is left out.
TEST(VestrelRequestRules, CompleteBodies) {
  struct Case {
    const char* name;
    Env env;
    CompleteOptions options;
    Json extra;  // the members after "messages" and "client_source"
  };
  // Builds options in place inside the table: the lambda changes the fields it cares about and the
  // others keep their defaults.
  const auto with = [](auto fn) {
    CompleteOptions options;
    fn(options);
    return options;
  };
  // Presence decides for the schema, content for the rest: an empty json_schema is sent, while
  // empty structure hints and blank texts are not. Texts are trimmed first, so a prompt of three
  // spaces counts as missing and gives way to the environment's default. The switch that drops
  // structure hints ignores case and outer spaces, yet does not take the word on as a yes.
  const Case cases[] = {
      {"nothing optional: two members", {}, {}, Json::object()},
      {"an empty schema is sent", {}, with([](auto& o) { o.json_schema = Json::object(); }),
       Json{{"json_schema", Json::object()}}},
      {"blank hints are left out", {}, with([](auto& o) { o.user_hints = "  \t "; }), Json::object()},
      {"hints are trimmed", {}, with([](auto& o) { o.user_hints = "  terse "; }), Json{{"user_hints", "terse"}}},
      {"empty structure hints are left out", {}, with([](auto& o) { o.structure_hints = Json::object(); }),
       Json::object()},
      {"structure hints are sent", {}, with([](auto& o) { o.structure_hints = Json{{"list", true}}; }),
       Json{{"structure_hints", Json{{"list", true}}}}},
      {"\" TRUE \" drops the hints", {{"BPE_DISABLE_STRUCTURE_HINTS", " TRUE "}},
       with([](auto& o) { o.structure_hints = Json{{"list", true}}; }), Json::object()},
      {"\"on\" keeps the hints", {{"BPE_DISABLE_STRUCTURE_HINTS", "on"}},
       with([](auto& o) { o.structure_hints = Json{{"list", true}}; }),
       Json{{"structure_hints", Json{{"list", true}}}}},
      {"a blank prompt falls back to the default", {{"BPE_SYSTEM_PROMPT", "  house style "}},
       with([](auto& o) { o.system_prompt = "   "; }), Json{{"system_prompt", "house style"}}},
      {"a blank prompt without a default sends none", {}, with([](auto& o) { o.system_prompt = "   "; }),
       Json::object()},
      {"the caller's prompt wins", {{"BPE_SYSTEM_PROMPT", "house style"}},
       with([](auto& o) { o.system_prompt = " mine "; }), Json{{"system_prompt", "mine"}}},
      {"overrides {} send none", {{"BPE_OVERRIDES_JSON", " {} "}}, {}, Json::object()},
      {"overrides [] send none", {{"BPE_OVERRIDES_JSON", "[]"}}, {}, Json::object()},
      {"invalid overrides send none", {{"BPE_OVERRIDES_JSON", "{bad"}}, {}, Json::object()},
      {"overrides and profile", {{"BPE_OVERRIDES_JSON", R"({"temperature": 0})"}, {"BPE_PROFILE", " eval-a "}}, {},
       Json{{"overrides", Json{{"temperature", 0}}}, {"bpe_profile", "eval-a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client for each row, because the environment settings are read when it is constructed.
    ProxyFixture f;
    auto client = f.client(c.env);
    run_on_loop(f.io, client->complete(kMessages, c.options));
    // Starts from the two members every complete request has and adds the row's extras. Comparing
    // dumps also catches a member that should not be there.
    Json expected = Json{{"messages", messages_json()}, {"client_source", "ovelin_dareduziv"}};
    for (const auto& [key, value] : c.extra.items()) expected[key] = value;
    EXPECT_EQ(f.last_body().dump(), expected.dump());
  }
}

// No request is sent: the warnings must come from the constructor, which still yields a usable
// client without overrides.
TEST(VestrelRequestRules, BadOverridesWarnAndConstructionSucceeds) {
  struct Case {
    std::string value;
    std::string warning;
  };
  // Warnings are matched by their beginning, so rows may stop before the variable part. The
  // hundred nested arrays are well-formed JSON but too deep for the parser, and so are reported as
  // invalid, not as an array. An empty object is the one value that gives no overrides and no
  // warning.
  const Case cases[] = {
      {"[1, 2]", "BPE_OVERRIDES_JSON must decode to a JSON object, got array \u2014 ignoring overrides."},
      {"\"text\"", "BPE_OVERRIDES_JSON must decode to a JSON object, got text"},
      {"{bad", "BPE_OVERRIDES_JSON contains invalid JSON \u2014 ignoring overrides for this session. error="},
      {std::string(100, '[') + std::string(100, ']'), "BPE_OVERRIDES_JSON contains invalid JSON"},
      {"{}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 10));
    // Has to start before the client is built, or the constructor's lines would be missed.
    base::log::Capture capture;
    ProxyFixture f;
    auto client = f.client({{"BPE_OVERRIDES_JSON", c.value}});
    EXPECT_FALSE(client->bpe_settings().overrides.has_value());
    const auto lines = capture.messages("corvane.vestrel_llm_client");
    if (c.warning.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_TRUE(contains_line(lines, "[VESTREL_CLIENT] " + c.warning)) << (lines.empty() ? "" : lines[0]);
    }
  }
}

TEST(VestrelRequestRules, TheSettingsLogTheirInfoLines) {
  base::log::Capture capture;
  ProxyFixture f;
  auto client = f.client({{"BPE_SYSTEM_PROMPT", " caf\u00e9 "}, {"BPE_DISABLE_STRUCTURE_HINTS", "yes"}});
  const auto lines = capture.messages("corvane.vestrel_llm_client");
  // The count is taken after trimming and in characters: the last letter takes two bytes in UTF-8,
  // so counting bytes would give 5.
  EXPECT_TRUE(contains_line(lines, "[VESTREL_CLIENT] Using BPE_SYSTEM_PROMPT default (4 chars)"));
  EXPECT_TRUE(contains_line(lines, "[VESTREL_CLIENT] BPE_DISABLE_STRUCTURE_HINTS=1 \u2014 structure_hints will be "
                                   "dropped from every request"));
}

// -- complete replies ----------------------------------------------------------------

TEST(VestrelComplete, RepliesAreReadOrRefused) {
  // One reply and what complete makes of it: either a result with a part of the log line, or a
  // decode error. In the failing rows log_part is not looked at.
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::optional<LlmProxyResult> result;  // none: the call fails
    std::string log_part;
  };
  // A missing content is accepted and gives 0 chars, but one of the wrong type fails the call.
  // Usage and latencies are lenient: a bad value reads as absent. Fractions are cut, not rounded,
  // so 12.9 becomes 12; a number in quotes is not converted; and 18446744073709551615, which fits
  // only an unsigned 64-bit integer, is dropped as 1e30 is.
  const Case cases[] = {
      {"content, usage and latencies", 200,
       R"({"content": "done", "usage": {"prompt_tokens": 3}, "server_latency_ms": 12.9, "provider_latency_ms": 7})",
       LlmProxyResult{"done", Json{{"prompt_tokens", 3}}, 12, 7},
       "V LLM proxy response (4 chars, engine="},
      {"no content gives 0 chars", 200, R"({"other": 1})", LlmProxyResult{}, "V LLM proxy response (0 chars"},
      {"a string latency reads None", 200, R"({"content": "x", "provider_latency_ms": "7"})",
       LlmProxyResult{"x", std::nullopt, std::nullopt, std::nullopt}, "server=None, provider=None)"},
      {"latencies beyond 64 bits and a usage that is no object read absent", 200,
       R"({"content": "x", "usage": [1], "server_latency_ms": 1e30, "provider_latency_ms": 18446744073709551615})",
       LlmProxyResult{"x", std::nullopt, std::nullopt, std::nullopt}, "server=None, provider=None)"},
      {"a reply that is not an object", 200, "[1, 2]", std::nullopt, ""},
      {"a reply that is not JSON", 200, "<html>", std::nullopt, ""},
      {"a content that is not a text", 200, R"({"content": 5})", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyFixture f;
    f.answer = [&](const ServedRequest&) { return reply_of(c.status, c.body); };
    auto client = f.client();
    // Starts after construction, so only the call's own lines are in it.
    base::log::Capture capture;
    if (c.result) {
      EXPECT_EQ(run_on_loop(f.io, client->complete(kMessages)), *c.result);
      EXPECT_TRUE(contains_line(capture.messages("corvane.vestrel_llm_client"), c.log_part));
    } else {
      EXPECT_THROW(run_on_loop(f.io, client->complete(kMessages)), ReplyDecodeError);
    }
  }
}

TEST(VestrelComplete, AnErrorStatusCarriesItAndCutsTheBody) {
  ProxyFixture f;
  const std::string body = std::string(600, 'a') + std::string(400, 'b');
  f.answer = [&](const ServedRequest&) { return reply_of(503, body); };
  auto client = f.client();
  base::log::Capture capture;
  try {
    run_on_loop(f.io, client->complete(kMessages));
    // Reached only when no exception came; without it a call that succeeds would pass the test.
    ADD_FAILURE() << "no error";
  } catch (const LlmProxyError& error) {
    EXPECT_EQ(error.status(), 503);
    EXPECT_EQ(std::string(error.what()), "LLM proxy returned 503: " + std::string(500, 'a'));
  }
  const auto lines = capture.messages("corvane.vestrel_llm_client");
  EXPECT_TRUE(contains_line(lines, "V LLM proxy request \u2192 " + f.server.url() +
                                       "/v1/tarvik/dareduziv/llm/post_edit_correction (1 messages, schema=False)"));
  EXPECT_TRUE(contains_line(lines, "V LLM proxy error: status=503 ("));
  // The body's first 200 characters end the line, with nothing after them.
  const std::string logged_body = "ms): " + std::string(200, 'a');
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.size() >= logged_body.size() && line.ends_with(logged_body);
  }));
  // Rules out a longer copy of the body in any other line, such as one that logs the exception's
  // text.
  EXPECT_FALSE(contains_line(lines, std::string(201, 'a')));
}

// Bodies of several-byte characters are cut by code points, whole.
TEST(VestrelComplete, ErrorBodiesAreCutBetweenCharacters) {
  ProxyFixture f;
  std::string body;
  // Makes 700 characters of two bytes each. A cut at 500 bytes would keep only 250 of them, which
  // the length check below notices.
  for (int i = 0; i < 700; ++i) body += "\u00e9";
  f.answer = [&](const ServedRequest&) { return reply_of(500, body); };
  auto client = f.client();
  try {
    run_on_loop(f.io, client->complete(kMessages));
    ADD_FAILURE() << "no error";
  } catch (const LlmProxyError& error) {
    const std::string message = error.what();
    EXPECT_TRUE(base::is_valid_utf8(message));
    // The prefix is plain ASCII, so its byte size is also its character count: 24 + 500 = 524
    // characters.
    EXPECT_EQ(base::utf8_to_u32(message).size(), std::string("LLM proxy returned 500: ").size() + 500);
  }
}

// -- Spellcheck ----------------------------------------------------------------------

TEST(VestrelSpellcheck, RepliesOnBothForms) {
  // Each reply goes through the blocking and the async call, which must agree on the result or on
  // the error.
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::optional<std::pair<std::string, Json>> reply;  // none: raises
  };
  // Only corrected_text is required and must be a text. Corrections are optional: an array is
  // handed on as it came, odd elements included, and anything else reads as an empty array.
  const Case cases[] = {
      {"corrected_text alone", 200, R"({"corrected_text": "fixed"})",
       std::pair<std::string, Json>{"fixed", Json::array()}},
      {"corrections returned untouched", 200, R"({"corrected_text": "a", "corrections": [{"original": 1}, "x"]})",
       std::pair<std::string, Json>{"a", Json::array({Json{{"original", 1}}, "x"})}},
      {"corrections that are no array read []", 200, R"({"corrected_text": "a", "corrections": {"x": 1}})",
       std::pair<std::string, Json>{"a", Json::array()}},
      {"corrections without corrected_text", 200, R"({"corrections": []})", std::nullopt},
      {"corrected_text that is no text", 200, R"({"corrected_text": 3})", std::nullopt},
      {"a reply that is no object", 200, R"("fixed")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyFixture f;
    f.answer = [&](const ServedRequest&) { return reply_of(c.status, c.body); };
    auto client = f.client();
    if (c.reply) {
      const SpellcheckReply sync = client->spellcheck_sync("a text", 5.0, std::nullopt);
      EXPECT_EQ(sync.corrected_text, c.reply->first);
      EXPECT_EQ(sync.corrections, c.reply->second);
      const SpellcheckReply async = run_on_loop(f.io, client->spellcheck("a text"));
      EXPECT_EQ(async.corrected_text, c.reply->first);
      EXPECT_EQ(async.corrections, c.reply->second);
    } else {
      EXPECT_THROW(client->spellcheck_sync("a text", 5.0, std::nullopt), ReplyDecodeError);
      EXPECT_THROW(run_on_loop(f.io, client->spellcheck("a text")), ReplyDecodeError);
    }
  }
}

// Every call here ends in a 404, which does not matter for the bodies: the server has recorded the
// request by the time the exception arrives. This way one loop checks both the request and the
// error text, cut at 200 characters.
TEST(VestrelSpellcheck, BodiesAndTheErrorStatus) {
  ProxyFixture f;
  const std::string body = std::string(200, 'n') + std::string(300, 'z');
  f.answer = [&](const ServedRequest&) { return reply_of(404, body); };
  auto client = f.client();
  using Terms = std::optional<std::vector<std::string>>;
  // No list and an empty list must give the same body, without protected_terms.
  const Terms term_cases[] = {std::nullopt, std::vector<std::string>{}, std::vector<std::string>{"Zostavax"}};
  for (const Terms& terms : term_cases) {
    try {
      client->spellcheck_sync("a text", 5.0, terms);
      ADD_FAILURE() << "no error";
    } catch (const LlmProxyError& error) {
      EXPECT_EQ(error.status(), 404);
      EXPECT_EQ(std::string(error.what()), "spellcheck returned 404: " + std::string(200, 'n'));
    }
    Json expected = Json{{"text", "a text"}, {"client_source", "ovelin_dareduziv"}};
    if (terms && !terms->empty()) expected["protected_terms"] = *terms;
    EXPECT_EQ(f.last_body().dump(), expected.dump());
    EXPECT_EQ(f.last().target, "/v1/tarvik/dareduziv/spellcheck");
  }
}

TEST(VestrelSpellcheck, TheDebugLineCountsTheCorrections) {
  ProxyFixture f;
  f.answer = [](const ServedRequest&) {
    return reply_of(200, R"({"corrected_text": "a", "corrections": [{"original": "b", "corrected": "a"}]})");
  };
  auto client = f.client();
  const base::log::Level before = base::log::threshold();
  // The lines looked for are debug lines, so the threshold has to be lowered before the calls.
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  client->spellcheck_sync("b", 5.0, std::nullopt);
  run_on_loop(f.io, client->spellcheck("b"));
  // The threshold outlives this test, so the earlier one is put back for those that follow.
  base::log::set_threshold(before);
  const auto lines = capture.messages("corvane.vestrel_llm_client");
  // The two prefixes do not contain each other, so finding both proves that each call wrote its
  // own line.
  EXPECT_TRUE(contains_line(lines, "spellcheck_sync: "));
  EXPECT_TRUE(contains_line(lines, "ms, 1 corrections"));
  EXPECT_TRUE(contains_line(lines, "spellcheck: "));
}

// The report holds no count: correction_count is the length of its list, and an empty list is
// still sent, as [] with a count of 0.
TEST(VestrelSpellcheck, TrackingReports) {
  struct Case {
    const char* name;
    SpellcheckTrack report;
    Json body;
  };
  // 12.34567 goes out as 12.346, while 3.0 passes through rounding unchanged.
  const Case cases[] = {
      {"latency rounded to 3 places", SpellcheckTrack{"s1", 12.34567, {{{"original", "b"}, {"corrected", "a"}}}, 9},
       Json{{"uuid", "s1"},
            {"latency_ms", 12.346},
            {"correction_count", 1},
            {"corrections", Json::array({Json{{"corrected", "a"}, {"original", "b"}}})},
            {"commit_word_count", 9}}},
      {"no corrections", SpellcheckTrack{"s2", 3.0, {}, 4},
       Json{{"uuid", "s2"},
            {"latency_ms", 3.0},
            {"correction_count", 0},
            {"corrections", Json::array()},
            {"commit_word_count", 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyFixture f;
    auto client = f.client();
    run_on_loop(f.io, client->track_spellcheck(c.report));
    EXPECT_EQ(f.last().target, "/v1/tarvik/dareduziv/spellcheck/track");
    EXPECT_EQ(f.last_body().dump(), c.body.dump());
  }
}

// Covers the two ways a report can fail, a status that was not expected and a connection that
// cannot be made. Neither may reach the caller, so the debug log is where they show.
TEST(VestrelSpellcheck, TrackingFailuresAreLoggedAndSwallowed) {
  const base::log::Level before = base::log::threshold();
  base::log::set_threshold(base::log::Level::debug);
  {
    ProxyFixture f;
    f.answer = [](const ServedRequest&) { return reply_of(500, "{}"); };
    auto client = f.client();
    base::log::Capture capture;
    EXPECT_NO_THROW(run_on_loop(f.io, client->track_spellcheck(SpellcheckTrack{"s", 1.0, {}, 1})));
    EXPECT_TRUE(contains_line(capture.messages("corvane.vestrel_llm_client"), "spellcheck track: unexpected status 500"));
  }
  {
    // A separate loop in place of the fixture, whose server would stay up for the whole block.
    boost::asio::io_context io;
    // A port nothing listens on: the server is gone before the report.
    std::string url;
    {
      ScriptedHttpServer gone([](const ServedRequest&) { return reply_of(200, "{}"); });
      // Copied out before the closing brace destroys the server and gives up its port.
      url = gone.url();
    }
    VestrelLlmClient client(io, url);
    base::log::Capture capture;
    EXPECT_NO_THROW(run_on_loop(io, client.track_spellcheck(SpellcheckTrack{"s", 1.0, {}, 1})));
    EXPECT_TRUE(contains_line(capture.messages("corvane.vestrel_llm_client"), "spellcheck track failed (non-critical)"));
  }
  base::log::set_threshold(before);
}

// -- Pre-inject ----------------------------------------------------------------------

TEST(VestrelPreInject, StatusesOfTheHop) {
  ProxyFixture f;
  // Atomic because the test changes it while the server's threads read it.
  std::atomic<int> status{503};
  f.answer = [&](const ServedRequest&) {
    const int now = status.load();
    return reply_of(now, now == 500 ? std::string(300, 'e') : R"({"text": "from the body", "status": "ok"})");
  };
  auto client = f.client();
  PreInjectRequest request;
  request.mode = "punctuated";
  request.text = "sent text";
  // A 503 is an answer here, not an error: the caller gets its own text back as unavailable. The
  // reply's body holds another text and an ok status, which shows that it is not used in this
  // case.
  const PreInjectSyncResult unavailable = client->pre_inject_sync(request);
  EXPECT_EQ(unavailable.text, "sent text");
  EXPECT_EQ(unavailable.status, "unavailable");
  EXPECT_EQ(unavailable.reason, "not_configured");
  EXPECT_FALSE(unavailable.disable_verbatim);
  EXPECT_TRUE(unavailable.server_latency_ms.has_value());
  // The scripted server speaks plain HTTP and its body names no transport, so this value is the
  // client's label for the path, not the scheme of the URL.
  EXPECT_EQ(unavailable.transport, "https");
  EXPECT_EQ(f.last().target, "/v1/tarvik/dareduziv/llm/pre_inject_format");
  EXPECT_EQ(f.last_body().dump(), build_pre_inject_payload(request).dump());

  // Any other error status, unlike 503, throws, with the body cut from 300 to 200 characters.
  status = 500;
  try {
    client->pre_inject_sync(request);
    ADD_FAILURE() << "no error";
  } catch (const LlmProxyError& error) {
    EXPECT_EQ(error.status(), 500);
    EXPECT_EQ(std::string(error.what()), "pre_inject returned 500: " + std::string(200, 'e'));
  }

  status = 200;
  const PreInjectSyncResult answered = client->pre_inject_sync(request);
  EXPECT_EQ(answered.text, "from the body");
  EXPECT_EQ(answered.status, "ok");
  EXPECT_EQ(answered.transport, "https");
}

TEST(VestrelPreInject, TheLimitIsTheBudgetAndTheAllowance) {
  PreInjectRequest request;
  // The allowance is 0.5 s: a budget of 2.0 gives 2.5 below, and the default 1.3 leaves a budget
  // of 0.8.
  EXPECT_DOUBLE_EQ(pre_inject_time_limit_s(request), 1.3);
  request.timeout_s = 2.0;
  EXPECT_DOUBLE_EQ(pre_inject_time_limit_s(request), 2.5);
  // Still 800 after timeout_s was set to 2.0, so the payload's limit is not taken from that field.
  EXPECT_EQ(build_pre_inject_payload(request)["timeout_ms"], 800);
}

// -- Lifecycle and faults ------------------------------------------------------------

TEST(VestrelLifecycle, TheFirstCallsOfSixteenThreadsMakeOneClient) {
  ProxyFixture f;
  auto client = f.client();
  // Holding every client keeps it alive, so no address can be reused and two different clients
  // cannot look like one. Sized beforehand, so each thread writes its own slot without a lock.
  std::vector<std::shared_ptr<BlockingHttpClient>> seen(16);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      // Each thread reports in and then spins until all sixteen have done so, which makes the
      // first calls overlap as closely as possible.
      ++ready;
      while (ready.load() < 16) std::this_thread::yield();
      seen[i] = client->get_sync_client();
    });
  }
  for (std::thread& t : threads) t.join();
  const std::set<BlockingHttpClient*> distinct = [&] {
    std::set<BlockingHttpClient*> out;
    for (const auto& c : seen) out.insert(c.get());
    return out;
  }();
  // More than one address would mean that two threads had each created a client.
  EXPECT_EQ(distinct.size(), 1u);
}

// The budget must cover the whole call. Pieces of the reply keep coming every 100 ms, so a 500 ms
// limit that began anew at each read would never run out.
TEST(VestrelLifecycle, ATricklingServerEndsTheBlockingSpellcheckAtItsBudget) {
  constexpr auto kBudget = 500ms;
  // The reply takes over 10 s to trickle in; a loaded machine may end the
  // call late, but never by the reply's length.
  constexpr auto kLoadedMachineMargin = 2500ms;
  ProxyFixture f;
  f.answer = [](const ServedRequest&) {
    ScriptedReply reply = reply_of(200, R"({"corrected_text": ")" + std::string(100, 'x') + R"("})");
    reply.trickle = 100ms;
    return reply;
  };
  auto client = f.client();
  // The 60 s bound the wait for the call itself, so a client that ignores its budget fails the
  // test instead of hanging it.
  const std::optional<test::TimedCall> call = test::timed_call(
      [&] {
        try {
          // The call takes seconds as a double, here 0.5.
          client->spellcheck_sync("text", std::chrono::duration<double>(kBudget).count(), std::nullopt);
          return std::string("answered");
        } catch (const HttpTimeoutError&) {
          return std::string("timeout");
        }
      },
      60s);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->outcome, "timeout");
  // The call may end neither before its budget nor at 3 s or later, which is still far below the
  // 10 s the full reply needs.
  EXPECT_GE(call->took, kBudget);
  EXPECT_LT(call->took, kBudget + kLoadedMachineMargin);
}

// close and close_sync drop the current connections, and the next call opens new ones. After
// finish every call must throw, while closing again stays allowed.
TEST(VestrelLifecycle, ClosingIsNotFinalButFinishingIs) {
  ProxyFixture f;
  auto client = f.client();
  run_on_loop(f.io, client->complete(kMessages));
  // Keeps the old session alive after close, so that closed() can be asked and the new session
  // cannot have the same address.
  const auto first_session = client->get_session();
  run_on_loop(f.io, client->close());
  EXPECT_TRUE(first_session->closed());
  run_on_loop(f.io, client->complete(kMessages));
  EXPECT_NE(client->get_session(), first_session);

  client->spellcheck_sync("a", 5.0, std::nullopt);
  const auto first_sync = client->get_sync_client();
  client->close_sync();
  EXPECT_TRUE(first_sync->closed());
  client->spellcheck_sync("a", 5.0, std::nullopt);
  EXPECT_NE(client->get_sync_client(), first_sync);

  // Taken before finish, so that the last check can show that none of the refused calls reached
  // the server.
  const std::size_t served = f.server.requests().size();
  client->finish();
  run_on_loop(f.io, client->close());
  client->close_sync();
  EXPECT_THROW(client->spellcheck_sync("a", 5.0, std::nullopt), HttpTransportError);
  EXPECT_THROW(client->pre_inject_sync(PreInjectRequest{}), HttpTransportError);
  EXPECT_THROW(run_on_loop(f.io, client->complete(kMessages)), HttpTransportError);
  // Tracking swallows failures of the request itself, but a finished client is reported even here.
  EXPECT_THROW(run_on_loop(f.io, client->track_spellcheck(SpellcheckTrack{})), HttpTransportError);
  EXPECT_EQ(f.server.requests().size(), served);
}

// The engine's order under requests in flight: close, then close_sync while
// worker threads are still inside the blocking client.
TEST(VestrelLifecycle, ClosingDuringRequestsIsClean) {
  // Four blocking calls are kept waiting on held replies while the client is finished and closed;
  // each must still get its answer.
  ProxyFixture f;
  f.answer = [](const ServedRequest&) {
    ScriptedReply reply = reply_of(200, R"({"corrected_text": "ok"})");
    // Keeps the reply back until release_held, so the calls are certain to be in flight during the
    // closing.
    reply.hold = true;
    return reply;
  };
  auto client = f.client();
  std::vector<std::future<bool>> calls;
  for (int i = 0; i < 4; ++i) {
    calls.push_back(std::async(std::launch::async, [&] {
      try {
        client->spellcheck_sync("a", 10.0, std::nullopt);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    }));
  }
  // Closing may begin only when all four requests have arrived; a worker that started later would
  // be refused by the finished client and return false.
  ASSERT_TRUE(f.server.wait_until([&] { return f.server.requests().size() == 4; }));
  client->finish();
  run_on_loop(f.io, client->close());
  // Has to return with the replies still held: they are released only afterwards, so waiting here
  // for the workers would leave them to run into their 10 s budget.
  client->close_sync();
  f.server.release_held();
  for (auto& call : calls) {
    // Longer than the calls' own 10 s budget, so a call that timed out is reported by its false
    // result and not as a hang.
    ASSERT_EQ(call.wait_for(15s), std::future_status::ready);
    EXPECT_TRUE(call.get());
  }
}

TEST(VestrelBaseUrl, OnlyHttpsOrLoopbackPlainHttpMayCarryTheToken) {
  const std::pair<const char*, bool> cases[] = {
      {"https://api.example.com", true}, {"http://127.0.0.1:8080", true}, {"http://localhost:1", true},
      {"http://[::1]:9", true},          {"http://api.example.com", false}, {"http://10.1.2.3", false},
      {"ws://127.0.0.1", false},         {"api.example.com", false},
  };
  for (const auto& [url, usable] : cases) {
    SCOPED_TRACE(url);
    // The function returns the refusal, so an empty optional means that the URL may be used.
    EXPECT_EQ(!vestrel_base_url_refusal(url).has_value(), usable);
  }
}

}  // namespace
}  // namespace corvane
