/*
 * Drives the document post-edit worker from arguments to result with a scripted completion in
 * place of the network. The fixture also replaces the clock and the deadline, so latency is fixed
 * and a time-out happens when a test asks for it. Each test sets the scripted answer, runs the
 * worker on an event loop and checks the result, the log lines and the tally. Failures of the call
 * come back as results with an `error_kind`, whereas cancellation by the caller comes back as an
 * exception. The reply schema and the factory are checked separately.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/json_as_given.h"
#include "base/log.h"
#include "base/task_group.h"
#include "corvane/http/http_errors.h"
#include "corvane/postedit/post_edit_factory.h"
#include "corvane/postedit/proxy_post_editor.h"

namespace corvane {
namespace {

// Answers each completion with `answer` (which may throw), or never while
// `hang` is set; records what it was sent.
class ScriptedCompletion final : public PostEditCompletion {
 public:
  boost::asio::awaitable<LlmProxyResult> complete(LlmMessages messages, CompleteOptions options) override {
    // Recorded before any waiting, so a test can confirm that the call was made even when it
    // hangs.
    sent.push_back({std::move(messages), std::move(options)});
    if (hang) co_await never_.wait();
    co_return answer();
  }

  // Replaceable between calls, which lets one worker see different replies in turn. A callable
  // that throws stands for a failed request.
  std::function<LlmProxyResult()> answer = [] { return LlmProxyResult{}; };
  bool hang = false;
  std::vector<std::pair<LlmMessages, CompleteOptions>> sent;

 private:
  // Not set anywhere in this class, so a hanging call ends through cancellation.
  base::AsyncEvent never_;
};

// `usage` is JSON text, and a null pointer leaves the field as constructed. The latencies 12 and 9
// differ from each other and from the worker's own fixed latency of 0, so a mix-up would show.
LlmProxyResult reply(std::string content, const char* usage = nullptr) {
  LlmProxyResult result;
  result.content = std::move(content);
  if (usage) result.usage = base::parse_json(usage);
  result.server_latency_ms = 12;
  result.provider_latency_ms = 9;
  return result;
}

class ProxyPostEditorTest : public ::testing::Test {
 protected:
  // The deadline hook records the budget in seconds and then waits on an event, so no real time
  // passes. The clock returns the same value on each reading, which makes every logged latency
  // 0ms.
  ProxyPostEditorTest()
      : worker_(completion_, {.timeout_ms = 8000,
                              .deadline = [this](double seconds) -> boost::asio::awaitable<void> {
                                budgets_.push_back(seconds);
                                co_await deadline_.wait();
                              },
                              .now_ms = [] { return std::int64_t{1000}; }}) {}

  // Runs one call to completion on a fresh loop. An exception leaving the coroutine is stored by
  // the handler and rethrown here, so a test sees it as if it had called a plain function.
  PostEditResult run(PostEditArguments arguments) {
    boost::asio::io_context loop;
    std::optional<PostEditResult> out;
    std::exception_ptr failure;
    boost::asio::co_spawn(loop, worker_.post_edit(std::move(arguments)),
                          [&](std::exception_ptr error, PostEditResult result) {
                            failure = error;
                            out = std::move(result);
                          });
    loop.run();
    if (failure) std::rethrow_exception(failure);
    return *out;
  }

  static PostEditArguments args(std::u32string target = U"Pt has pian today.") {
    PostEditArguments arguments;
    arguments.target_text = std::move(target);
    // "pian" occupies 7 to 11 in the default text, which is where the edits in the success table
    // land.
    arguments.anchor_offset = 7;
    arguments.dispatch_id = "d-7";
    arguments.target_revision = "rev";
    arguments.target_hash = "hash";
    return arguments;
  }

  std::shared_ptr<ScriptedCompletion> completion_ = std::make_shared<ScriptedCompletion>();
  base::AsyncEvent deadline_;
  std::vector<double> budgets_;
  // Declared after the members it depends on: it is constructed from `completion_`, and its
  // deadline hook uses `budgets_` and `deadline_`. Members are initialised in declaration order,
  // so moving it up would hand it an empty pointer.
  ProxyDocumentPostEditor worker_;
};

TEST_F(ProxyPostEditorTest, AnEmptyTargetNeverReachesTheProxy) {
  base::log::Capture capture;
  PostEditArguments empty = args(U"");
  // An unset dispatch id comes back as an empty string, while the revision is echoed even though
  // nothing was sent.
  empty.dispatch_id.reset();
  const PostEditResult none = run(empty);
  EXPECT_TRUE(none.ok);
  EXPECT_FALSE(none.dispatched);
  EXPECT_EQ(none.provider, "proxy");
  EXPECT_EQ(none.model, "");
  EXPECT_EQ(none.dispatch_id, "");
  EXPECT_EQ(none.target_revision, "rev");
  EXPECT_TRUE(capture.messages("corvane.post_edit_proxy_worker").empty());

  EXPECT_TRUE(completion_->sent.empty());
  // Calls that skip the proxy stay out of the tally, so they do not dilute its failure rate.
  EXPECT_EQ(worker_.tally().total(), 0);

  // One blank is not empty: it goes to the proxy.
  completion_->answer = [] { return reply(R"({"changed": false})"); };
  EXPECT_TRUE(run(args(U" ")).dispatched);
  EXPECT_EQ(completion_->sent.size(), 1u);
}

TEST_F(ProxyPostEditorTest, SendsOneUserMessageWithTheSchemaAndBudget) {
  PostEditArguments arguments = args();
  // An empty hint string is the same as none: the option must be unset when it reaches the
  // completion.
  arguments.user_hints = "";
  arguments.system_prompt = "be brief";
  completion_->answer = [] { return reply(R"({"changed": false, "edits": []})"); };
  run(arguments);
  ASSERT_EQ(completion_->sent.size(), 1u);
  const auto& [messages, options] = completion_->sent[0];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].at("role"), "user");
  EXPECT_TRUE(messages[0].at("content").starts_with("{\"target_text\": \"Pt has pian today.\", "));
  EXPECT_EQ(options.json_schema, post_edit_reply_schema());
  // The same 8000 ms budget goes to the client as its time-out and to the worker's own deadline,
  // which is started once per call.
  EXPECT_EQ(options.timeout_s, 8.0);
  EXPECT_EQ(options.endpoint, "/v1/tarvik/dareduziv/llm/post_edit_correction");
  EXPECT_FALSE(options.user_hints.has_value());
  EXPECT_FALSE(options.structure_hints.has_value());
  EXPECT_EQ(options.system_prompt, "be brief");
  EXPECT_EQ(budgets_, std::vector<double>{8.0});
}

TEST(PostEditReplySchema, ExactDocument) {
  // Key order and spacing are compared too. The schema offers `find_text` and `replacement_text`
  // only, although the parser also takes the shorter `find` and `replace` that appear in the
  // replies below.
  EXPECT_EQ(base::as_given_json(post_edit_reply_schema()),
            R"({"$defs": {"_PostEditEntry": {"properties": {"find_text": {"title": "Find Text", "type": "string"}, )"
            R"("replacement_text": {"title": "Replacement Text", "type": "string"}, )"
            R"("reason": {"default": "", "title": "Reason", "type": "string"}}, )"
            R"("required": ["find_text", "replacement_text"], "title": "_PostEditEntry", "type": "object"}}, )"
            R"("properties": {"changed": {"default": false, "title": "Changed", "type": "boolean"}, )"
            R"("edits": {"default": [], "items": {"$ref": "#/$defs/_PostEditEntry"}, "title": "Edits", )"
            R"("type": "array"}}, "title": "_PostEditResponse", "type": "object"})");
}

struct FailureCase {
  const char* name;
  std::function<LlmProxyResult()> answer;
  const char* kind;
  // Matched as a prefix, so a case can leave out a variable tail such as the parser's error text.
  std::string line_start;
};

TEST_F(ProxyPostEditorTest, FailuresBecomeResults) {
  // Builds a callable that throws later, when the worker awaits the completion. The status is
  // captured by value because the outer call has returned by then.
  const auto refused = [](int status) {
    return [status]() -> LlmProxyResult { throw LlmProxyError(status, "proxy said no"); };
  };
  // Statuses 429, 500 and 503 count as the provider's trouble, the other 4xx codes and a refused
  // connection as the proxy's. A 500-character body is clipped to 300 with its full length noted.
  // Replies that are not JSON are logged by length alone, 26 characters for the sentence and 20000
  // for the brackets, so their text stays out of the log. The nesting case must be refused without
  // exhausting the stack.
  const std::vector<FailureCase> cases{
      {"503", refused(503), "provider_error", "Post-edit failed (dispatch_id=d-7): LlmProxyError: proxy said no "
                                              "(kind=provider_error, status=503)"},
      {"500", refused(500), "provider_error", "Post-edit failed (dispatch_id=d-7): LlmProxyError"},
      {"429", refused(429), "provider_error", "Post-edit failed (dispatch_id=d-7): LlmProxyError"},
      {"400", refused(400), "proxy_error", "Post-edit failed (dispatch_id=d-7): LlmProxyError: proxy said no "
                                           "(kind=proxy_error, status=400)"},
      {"401", refused(401), "proxy_error", "Post-edit failed"},
      {"403", refused(403), "proxy_error", "Post-edit failed"},
      {"404", refused(404), "proxy_error", "Post-edit failed"},
      {"422", refused(422), "proxy_error", "Post-edit failed"},
      {"a long body clipped",
       []() -> LlmProxyResult { throw LlmProxyError(400, std::string(500, 'x')); }, "proxy_error",
       "Post-edit failed (dispatch_id=d-7): LlmProxyError: " + std::string(300, 'x') +
           "\u2026 (500 chars) (kind=proxy_error, status=400)"},
      {"refused connection", []() -> LlmProxyResult { throw HttpTransportError("connection refused"); },
       "proxy_error",
       "Post-edit failed (dispatch_id=d-7): HttpTransportError: connection refused (kind=proxy_error, status=n/a)"},
      {"client time-out", []() -> LlmProxyResult { throw HttpTimeoutError("late"); }, "timeout",
       "Post-edit timed out after 8.00s (dispatch_id=d-7)"},
      {"prose", [] { return reply("I could not find anything.", R"({"prompt_tokens": 5})"); }, "bad_response",
       "Post-edit returned non-JSON payload (dispatch_id=d-7, raw=\u203926 chars\u203a)"},
      {"too deep", [] { return reply(std::string(10000, '[') + std::string(10000, ']')); }, "bad_response",
       "Post-edit returned non-JSON payload (dispatch_id=d-7, raw=\u203920000 chars\u203a)"},
      {"wrong types", [] { return reply(R"({"changed": true, "edits": [{"find": 3}]})"); }, "bad_response",
       "Post-edit invalid JSON (dispatch_id=d-7, error="},
  };
  for (const FailureCase& c : cases) {
    base::log::Capture capture;
    completion_->answer = c.answer;
    const PostEditResult result = run(args());
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.error_kind, c.kind) << c.name;
    EXPECT_TRUE(result.dispatched) << c.name;
    EXPECT_FALSE(result.changed) << c.name;
    // The prose reply reports 5 prompt tokens and a latency of 12, yet a failed result carries
    // neither.
    EXPECT_EQ(result.prompt_tokens, 0) << c.name;
    EXPECT_FALSE(result.server_latency_ms.has_value()) << c.name;
    EXPECT_EQ(result.dispatch_id, "d-7") << c.name;
    EXPECT_EQ(result.provider, "proxy") << c.name;
    const auto lines = capture.messages("corvane.post_edit_proxy_worker");
    bool found = false;
    for (const std::string& line : lines) found = found || line.starts_with(c.line_start);
    EXPECT_TRUE(found) << c.name << ": " << ::testing::PrintToString(lines);
  }
  // One worker serves the whole table, so each case must have been counted exactly once.
  EXPECT_EQ(worker_.tally().total(), static_cast<std::int64_t>(cases.size()));
}

TEST_F(ProxyPostEditorTest, TheBudgetEndsAHangingCall) {
  base::log::Capture capture;
  completion_->hang = true;
  // Set before the call starts, so the deadline is already due while the completion hangs. The
  // message reports the configured 8.00s, not time that really passed.
  deadline_.set();
  const PostEditResult result = run(args());
  EXPECT_EQ(result.error_kind, "timeout");
  EXPECT_EQ(capture.messages("corvane.post_edit_proxy_worker").back(),
            "Post-edit timed out after 8.00s (dispatch_id=d-7)");
}

TEST_F(ProxyPostEditorTest, CancellingTheCallerIsNotAResult) {
  completion_->hang = true;
  boost::asio::io_context loop;
  boost::asio::cancellation_signal signal;
  std::exception_ptr failure;
  bool finished = false;
  boost::asio::co_spawn(loop, worker_.post_edit(args()),
                        boost::asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr error, PostEditResult) {
                          failure = error;
                          finished = true;
                        }));
  // Runs the coroutine up to its wait inside the completion. The check that follows makes sure the
  // signal reaches a call in flight and not one that has yet to start.
  loop.poll();
  ASSERT_EQ(completion_->sent.size(), 1u);
  signal.emit(boost::asio::cancellation_type::terminal);
  loop.run();
  ASSERT_TRUE(finished);
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    // The caller's cancellation must surface as such. Turning it into a "timeout" result would
    // hide it from whoever is unwinding, and it must not be counted as a failure either.
    EXPECT_TRUE(base::is_cancellation(error)) << error.what();
  }
  EXPECT_EQ(worker_.tally().total(), 0);
}

struct SuccessCase {
  const char* name;
  std::string content;
  bool changed;
  std::vector<PostEditResultSpan> edits;
  const char* line;
};

TEST_F(ProxyPostEditorTest, RepliesThatSucceed) {
  // `ok` means the reply was understood, not that something changed: an edit whose text is absent
  // from the target leaves `changed` false. In the fenced case "today" to "today" is dropped as no
  // change, giving 2 of 3, and the survivors are ordered by position, so 0 to 2 precedes 7 to 11
  // although it came last. The truncated reply lacks its closing `]}` and is still read.
  const std::vector<SuccessCase> cases{
      {"no-op", R"({"changed": false, "edits": []})", false, {}, "Post-edit no-op (dispatch_id=d-7, latency=0ms)"},
      {"changed without edits", R"({"changed": true})", false, {}, "Post-edit no-op (dispatch_id=d-7, latency=0ms)"},
      {"all dropped", R"({"changed": true, "edits": [{"find": "absent", "replace": "x"}]})", false, {},
       "Post-edit all edits dropped (dispatch_id=d-7, latency=0ms)"},
      {"fenced, two of three accepted",
       "```json\n{\"changed\": true, \"edits\": [{\"find\": \"pian\", \"replace\": \"pain\", \"reason\": \"typo\"}, "
       "{\"find\": \"today\", \"replace\": \"today\"}, {\"start\": 0, \"end\": 2, \"replacement_text\": \"Patient\"}]}\n```",
       true,
       {{0, 2, U"Patient", ""}, {7, 11, U"pain", "typo"}},
       "Post-edit accepted 2/3 edits (dispatch_id=d-7, latency=0ms, profile=sealed_local)"},
      {"truncated single edit", R"({"changed": true, "edits": [{"find": "pian", "replace": "pain"})", true,
       {{7, 11, U"pain", ""}}, "Post-edit accepted 1/1 edits"},
      {"legacy single edit", R"({"changed": true, "find_text": "pian", "replacement_text": "pain"})", true,
       {{7, 11, U"pain", ""}}, "Post-edit accepted 1/1 edits"},
  };
  for (const SuccessCase& c : cases) {
    base::log::Capture capture;
    // Capturing `c` by reference is fine because the call finishes within the same iteration. The
    // unreadable `cached_tokens` becomes 0 without affecting its neighbours or the result.
    completion_->answer = [&c] {
      return reply(c.content, R"({"prompt_tokens": 40, "completion_tokens": 7, "cached_tokens": "x"})");
    };
    const PostEditResult result = run(args());
    EXPECT_TRUE(result.ok) << c.name;
    EXPECT_EQ(result.changed, c.changed) << c.name;
    EXPECT_EQ(result.edits, c.edits) << c.name;
    EXPECT_EQ(result.prompt_tokens, 40) << c.name;
    EXPECT_EQ(result.output_tokens, 7) << c.name;
    EXPECT_EQ(result.cached_tokens, 0) << c.name;
    EXPECT_EQ(result.server_latency_ms, 12) << c.name;
    EXPECT_EQ(result.target_revision, "rev") << c.name;
    const auto lines = capture.messages("corvane.post_edit_proxy_worker");
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_TRUE(lines.back().starts_with(c.line)) << c.name << ": " << lines.back();
  }
}

TEST_F(ProxyPostEditorTest, MissingUsageAndLatenciesStillSucceed) {
  // Usage that is a list instead of an object counts as no usage, and absent latencies stay unset
  // instead of becoming 0.
  completion_->answer = [] { return LlmProxyResult{R"({"changed": false})", base::parse_json("[1]"), {}, {}}; };
  const PostEditResult result = run(args());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.prompt_tokens, 0);
  EXPECT_FALSE(result.provider_latency_ms.has_value());
}

TEST_F(ProxyPostEditorTest, SummaryAfterEveryTwentyFifthCall) {
  completion_->answer = [] { return reply(R"({"changed": false})"); };
  // If this call were counted, the summary would appear one iteration early, at n = 24.
  run(args(U""));  // not counted
  for (int n = 1; n <= 25; ++n) {
    base::log::Capture capture;
    // The last call fails, so the summary has to include the call that triggers it: 1 of 25 is
    // 4.0%, with 24 ok.
    if (n == 25) completion_->answer = []() -> LlmProxyResult { throw HttpTimeoutError("late"); };
    run(args());
    const auto lines = capture.messages("corvane.post_edit_proxy_worker");
    const bool summary = !lines.empty() && lines.back().starts_with("post-edit agg: ");
    EXPECT_EQ(summary, n == 25) << n;
    if (n == 25) {
      EXPECT_EQ(lines.back(), "post-edit agg: 25 reqs, 24 ok, 1 failed (4.0%) [timeout=1]");
    }
  }
}

TEST(PostEditFactory, BuildsTheProxyWorker) {
  base::log::Capture capture;
  try {
    // The client is the one required option. The factory must throw before it logs, or the log
    // would announce a provider that was not built.
    create_post_edit_worker({.timeout_ms = 900});
    ADD_FAILURE() << "no error without a client";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "vestrel_client is required for post-edit");
  }
  EXPECT_TRUE(capture.messages().empty());

  boost::asio::io_context loop;
  // The loop is not run and no edit is requested, so the address is not contacted.
  auto client = std::make_shared<VestrelLlmClient>(loop, "http://127.0.0.1:9");
  // Without a `timeout_ms` the worker gets 5 seconds; 300 ms becomes 0.3, so small values are not
  // raised to a minimum.
  EXPECT_EQ(create_post_edit_worker({.vestrel_client = client})->timeout_s(), 5.0);
  EXPECT_EQ(create_post_edit_worker({.timeout_ms = 300, .vestrel_client = client})->timeout_s(), 0.3);
  EXPECT_EQ(capture.messages("corvane.post_edit_factory").back(),
            "Post-edit provider: proxy (server-selected BPE profile)");
}

}  // namespace
}  // namespace corvane
