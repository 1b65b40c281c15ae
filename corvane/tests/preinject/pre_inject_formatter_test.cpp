// The formatters of the hop over a scripted client and a fake-clock latch:
// the configuration, the factory, the budget, the request, and every
// verdict of a reply with what it feeds the breaker and what is typed.
#include "corvane/preinject/vestrel_pre_inject_formatter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/http/http_errors.h"

namespace corvane {
namespace {

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

TEST(PreInjectFormatterConfig, FromTheEnvironment) {
  struct Case {
    std::optional<std::string> backend;
    std::optional<std::string> timeout;
    std::string want_backend;
    std::int64_t want_timeout_ms;
  };
  // Backend names are trimmed and lower-cased, "local" turns into "off", and an unset or empty
  // value means "gateway". A whole number is held between 100 and 800, even one too long for 64
  // bits, where the sign picks the end; text that is not a whole number, such as "600ms" or " 0.5
  // ", gives 800.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "gateway", 800},
      {" LOCAL ", "50", "off", 100},
      {"Vestrel", "600ms", "vestrel", 800},
      {"", "450", "gateway", 450},
      {"off", " 0.5 ", "off", 800},
      {"gateway", "-5", "gateway", 100},
      {"gateway", "99999999999999999999999", "gateway", 800},
      {"gateway", "-99999999999999999999999", "gateway", 100},
      {"wat", "", "wat", 800},
  };
  for (const Case& c : cases) {
    // The lookup is passed in, so the rows never touch the real process environment. It captures
    // the row by reference, which is fine as it is used within the same loop pass only.
    const auto env = [&c](std::string_view name) -> std::optional<std::string> {
      if (name == "NO_AUTO_PUNCT_BACKEND") return c.backend;
      if (name == "NO_AUTO_PUNCT_TIMEOUT_MS") return c.timeout;
      return std::nullopt;
    };
    const PreInjectFormatterConfig config = PreInjectFormatterConfig::from_env(env);
    // An unknown name such as "wat" passes through unchanged; rejecting it is left to the factory,
    // tested further down.
    EXPECT_EQ(config.backend, c.want_backend) << c.backend.value_or("<unset>");
    EXPECT_EQ(config.timeout_ms, c.want_timeout_ms) << c.timeout.value_or("<unset>");
  }
}

// Scripted transport: records each request and answers with the next
// scripted reply, or throws.
class ScriptedClient final : public PreInjectClient {
 public:
  PreInjectSyncResult pre_inject_sync(const PreInjectRequest& request) override {
    // Recorded before answering, so a request still counts when the scripted answer throws.
    requests.push_back(request);
    return answer(request);
  }
  // Until a test replaces it, the client echoes the text as a noop.
  std::function<PreInjectSyncResult(const PreInjectRequest&)> answer = [](const PreInjectRequest& request) {
    PreInjectSyncResult result;
    result.text = request.text;
    result.status = "noop";
    return result;
  };
  std::vector<PreInjectRequest> requests;
};

TEST(CreatePreInjectFormatter, BackendsAndClients) {
  const auto client = std::make_shared<ScriptedClient>();
  struct Case {
    std::string backend;
    // False passes a null client, which must lead to the disabled formatter and not to a null
    // result.
    bool with_client;
    std::string_view want;
    std::vector<base::log::Record> lines;
  };
  using base::log::Level;
  const Case cases[] = {
      {"off", true, "disabled", {}},
      {"local", true, "disabled", {}},
      {"gateway", true, "vestrel_qwen", {}},
      {"vestrel", true, "vestrel_qwen", {}},
      {"magic", true, "disabled",
       {{"corvane.pre_inject_formatter", Level::error, "Unknown NO_AUTO_PUNCT_BACKEND='magic' \u2014 pre-inject DISABLED"}}},
      // Every run without the proxy's API: a warning, so no crash event.
      {"gateway", false, "disabled",
       {{"corvane.pre_inject_formatter", Level::warning, "pre-inject DISABLED \u2014 Vestrel client is not configured"}}},
  };
  for (const Case& c : cases) {
    // A capture per row, so that one row's lines cannot turn up in the next.
    base::log::Capture capture;
    const auto formatter =
        create_pre_inject_formatter(PreInjectFormatterConfig{c.backend, 800}, c.with_client ? client : nullptr);
    EXPECT_EQ(formatter->backend_name(), c.want) << c.backend;
    std::vector<base::log::Record> lines;
    for (const base::log::Record& record : capture.records()) {
      // Other loggers may write during construction without upsetting the comparison.
      if (record.logger == "corvane.pre_inject_formatter") lines.push_back(record);
    }
    // Whole records are compared, so the level counts as well: an unknown backend is an error, a
    // missing client only a warning.
    EXPECT_EQ(lines, c.lines) << c.backend;
  }
}

TEST(DisabledFormatter, PassesTheTextThroughWithTheLocalRules) {
  DisabledFormatter formatter;
  const FormatOutcome outcome = formatter.format_text({.text = U"the plan period"});
  EXPECT_EQ(outcome.status, "disabled");
  EXPECT_EQ(outcome.backend, "disabled");
  // The spoken word "period" becomes the mark even with no hop, and the outcome therefore counts
  // as changed although its status is "disabled".
  EXPECT_EQ(outcome.text, U"the plan.");
  EXPECT_TRUE(outcome.changed);
  EXPECT_DOUBLE_EQ(outcome.latency_ms, 0.0);
  EXPECT_FALSE(outcome.ambiguous_verdicts.empty());
  // Changed by local rules is not the same as formatted by the model, and callers can tell the two
  // apart here.
  EXPECT_FALSE(outcome.is_model_formatted());
}

TEST(VestrelPreInjectFormatter, TheBudgetIsCapped) {
  struct Case {
    double timeout_s;
    std::int64_t ms;
  };
  // Seconds become whole milliseconds between 1 and 800: 0.0004 s is 0.4 ms and is raised to 1,
  // zero and negative values also give 1, and 5.0 s is cut to 800.
  for (const Case& c : {Case{0.0, 1}, Case{-2.0, 1}, Case{0.0004, 1}, Case{0.001, 1}, Case{0.8, 800}, Case{5.0, 800},
                        Case{0.25, 250}}) {
    EXPECT_EQ(VestrelPreInjectFormatter::budget_ms(c.timeout_s), c.ms) << c.timeout_s;
    FormatRequest request{.text = U"x", .timeout_s = c.timeout_s};
    // The request carries the capped budget, not the caller's number: 5.0 goes in and 0.8 comes
    // out.
    EXPECT_DOUBLE_EQ(VestrelPreInjectFormatter::build_request(request).timeout_s, static_cast<double>(c.ms) / 1000.0);
  }
}

TEST(VestrelPreInjectFormatter, TheRequestCarriesTheArguments) {
  struct Case {
    std::string mode;
    std::optional<bool> leading_join;
    bool sent;
  };
  // In punctuated mode an absent answer is sent as true and an explicit one is kept; in verbatim
  // mode false is sent even when the caller said true.
  for (const Case& c : {Case{"verbatim", true, false}, Case{"verbatim", std::nullopt, false},
                        Case{"punctuated", std::nullopt, true}, Case{"punctuated", false, false},
                        Case{"punctuated", true, true}}) {
    FormatRequest request{.text = U"hello", .mode = c.mode, .leading_join = c.leading_join};
    EXPECT_EQ(VestrelPreInjectFormatter::build_request(request).leading_join, c.sent)
        << c.mode << " " << (c.leading_join ? (*c.leading_join ? "true" : "false") : "absent");
  }
  FormatRequest request;
  request.text = U"Tylenol given";
  // Given out of order on purpose, like the indices below: the request lists both in ascending
  // order, so equal inputs give equal requests.
  request.keep_caps = {"tylenol", "hepatitis a"};
  request.voiced_command_indices = std::set<std::int64_t>{9, 2};
  request.context = InjectionContext(U"Patient", U"", "caret", "ambiguous");
  // An explicit false, which differs from leaving the field unset; the guard tests below show the
  // two behaving differently.
  request.end_punct = false;
  request.join_casing = true;
  request.commit_id = "k_1";
  const PreInjectRequest wire = VestrelPreInjectFormatter::build_request(request);
  EXPECT_EQ(wire.text, "Tylenol given");
  EXPECT_EQ(wire.keep_caps, (std::vector<std::string>{"hepatitis a", "tylenol"}));
  EXPECT_EQ(wire.voiced_command_indices, (std::vector<std::int64_t>{2, 9}));
  ASSERT_TRUE(wire.document_context);
  EXPECT_EQ(wire.end_punct, false);
  EXPECT_EQ(wire.join_casing, true);
  EXPECT_EQ(wire.commit_id, "k_1");
}

// The order of the members matters, since they are initialised as declared: the clock value comes
// before the latch that reads it, and the latch and the client before the formatter built from
// them. The latch's clock holds this, so a copied or moved fixture would go on reading the old
// object's time.
struct FormatterFixture {
  double now = 100.0;
  std::shared_ptr<PreInjectLatch> latch = std::make_shared<PreInjectLatch>(PreInjectLatchConfig{}, [this] { return now; });
  std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
  // The formatter shares the latch and the client with the fixture, which lets a test trip the
  // latch beforehand and look at both afterwards.
  VestrelPreInjectFormatter formatter{client, latch};

  // Starts each reply as an echo of the request sent over "https" and then applies the edit, so a
  // test names only the fields it cares about. The edit is copied into the answer because it runs
  // later, when the formatter calls the client.
  void reply(std::function<void(PreInjectSyncResult&)> edit) {
    client->answer = [edit](const PreInjectRequest& request) {
      PreInjectSyncResult result;
      result.text = request.text;
      result.transport = "https";
      edit(result);
      return result;
    };
  }
};

// Latch feed as it can be seen from outside: a healthy verdict closes a
// half-open latch, a fault re-trips it, a release frees the probe slot
// (the next hop is admitted) and keeps it half-open.
enum class Feed { kSuccess, kFailure, kTripNow, kRelease };

// Names make a failed comparison readable, where the bare enum would print as a number or as
// bytes.
std::string feed_name(Feed feed) {
  switch (feed) {
    case Feed::kSuccess: return "success";
    case Feed::kFailure: return "failure";
    case Feed::kTripNow: return "trip_now";
    case Feed::kRelease: return "release";
  }
  // Reached only by a value outside the four enumerators.
  return "?";
}

// What a half-open latch (tripped once, the hop its probe) was fed.
Feed observed_feed(const FormatterFixture& f) {
  if (f.latch->state() == "closed") return Feed::kSuccess;
  // The test trips the latch once itself, so a count above one means this hop tripped it again.
  if (f.latch->consecutive_trips() > 1) return Feed::kFailure;
  // Never answers kTripNow: from the latch alone that looks like any other failure, so the caller
  // checks it separately.
  return f.latch->state() == "half_open" ? Feed::kRelease : Feed::kFailure;
}

TEST(VestrelPreInjectFormatter, EachVerdictOfTheReply) {
  struct Case {
    const char* name;
    std::function<void(PreInjectSyncResult&)> reply;
    Feed feed;
    std::string status;
    std::string error_detail;
    std::u32string text;
    // Defaults to empty, so only the two rows with a message for the user spell it out.
    std::string user_message = {};
  };
  const std::u32string sent = U"the plan period";
  // What the local rules make of the sent text. Failed replies fall back to this, whereas a noop
  // returns the sent text as it was, with "period" still a word.
  const std::u32string local = U"the plan.";
  // A noop counts as a healthy provider only when it carries a provider latency, and 0 is enough;
  // without one the probe slot is merely released. A line break the sent text never had makes an
  // "ok" reply misaligned, yet the breaker still sees success because the model did answer. When a
  // spellchecked text comes with a misaligned reply, the local rules run on that one: "the plann
  // period" gives "the plann.".
  const Case cases[] = {
      {"ok", [](PreInjectSyncResult& r) { r.status = "ok"; r.text = "The plan."; r.reason = "merged"; },
       Feed::kSuccess, "ok", "merged", U"The plan."},
      {"noop with a provider latency",
       [](PreInjectSyncResult& r) { r.status = "noop"; r.text.clear(); r.provider_latency_ms = 0; },
       Feed::kSuccess, "noop", "", sent},
      {"noop without a provider latency", [](PreInjectSyncResult& r) { r.status = "noop"; }, Feed::kRelease, "noop",
       "", sent},
      {"ok whose line breaks cannot be realigned",
       [](PreInjectSyncResult& r) { r.status = "ok"; r.text = "the\nplan"; }, Feed::kSuccess, "misaligned",
       "line_breaks_dropped", local},
      {"unavailable with disable_verbatim",
       [](PreInjectSyncResult& r) { r.status = "unavailable"; r.reason = "kill_switch"; r.disable_verbatim = true; },
       Feed::kTripNow, "unavailable", "kill_switch", local, std::string(DEFAULT_UNAVAILABLE_MESSAGE)},
      {"unavailable with a message",
       [](PreInjectSyncResult& r) { r.status = "unavailable"; r.user_message = "Try later."; }, Feed::kFailure,
       "unavailable", "", local, "Try later."},
      {"timeout", [](PreInjectSyncResult& r) { r.status = "timeout"; r.reason = "budget"; }, Feed::kRelease, "timeout",
       "budget", local},
      {"unsafe", [](PreInjectSyncResult& r) { r.status = "unsafe"; }, Feed::kRelease, "unsafe", "", local},
      {"empty status", [](PreInjectSyncResult& r) { r.status.clear(); }, Feed::kRelease, "error", "", local},
      {"unknown status", [](PreInjectSyncResult& r) { r.status = "weird"; r.reason = "why"; }, Feed::kRelease, "error",
       "why", local},
      {"misaligned with a spellchecked fallback",
       [](PreInjectSyncResult& r) { r.status = "misaligned"; r.spellcheck_text = "the plann period"; r.spellcheck_ran = true; },
       Feed::kRelease, "misaligned", "", U"the plann."},
  };
  for (const Case& c : cases) {
    FormatterFixture f;
    // From a closed latch a success, a release and a first failure would look alike, as the
    // default latch takes five faults to trip. Starting from one trip makes them distinguishable.
    f.latch->trip_now();
    f.now += 5.0;  // half-open: this hop is the probe
    f.reply(c.reply);
    const FormatOutcome outcome = f.formatter.format_text({.text = sent});
    // Stops the test if the probe was not let through, since the checks below would then describe
    // a local skip and not the reply.
    ASSERT_EQ(f.client->requests.size(), 1u) << c.name;
    EXPECT_EQ(outcome.status, c.status) << c.name;
    EXPECT_EQ(outcome.error_detail, c.error_detail) << c.name;
    EXPECT_EQ(u8(outcome.text), u8(c.text)) << c.name;
    EXPECT_EQ(outcome.user_message, c.user_message) << c.name;
    EXPECT_EQ(outcome.backend, "vestrel_qwen") << c.name;
    EXPECT_EQ(outcome.transport, "https") << c.name;
    if (c.feed == Feed::kTripNow) {
      // An open latch would fit an ordinary failure too; it is disable_verbatim on the outcome
      // that sets this case apart, and every other row must leave it false.
      EXPECT_EQ(f.latch->state(), "open") << c.name;
      EXPECT_TRUE(outcome.disable_verbatim) << c.name;
      continue;
    }
    EXPECT_FALSE(outcome.disable_verbatim) << c.name;
    EXPECT_EQ(feed_name(observed_feed(f)), feed_name(c.feed)) << c.name;
    if (c.feed == Feed::kRelease) {
      // The state name says nothing about the slot, so the next admission is asked for directly.
      EXPECT_FALSE(f.latch->should_skip()) << c.name << ": the slot is free";
    }
  }
}

TEST(VestrelPreInjectFormatter, LocalSkipsSendNothing) {
  FormatterFixture f;
  // An unfilled macro blank, even while the latch is open.
  f.latch->trip_now();
  // The blank is looked for before the latch is asked: the latch is open, and the detail is still
  // "macro_template" and not "latched".
  const FormatOutcome blank = f.formatter.format_text({.text = U"a 45 year old {{gender}} with"});
  EXPECT_EQ(blank.status, "disabled");
  EXPECT_EQ(blank.error_detail, "macro_template");
  // The text comes back exactly as given, braces included.
  EXPECT_EQ(blank.text, U"a 45 year old {{gender}} with");
  EXPECT_FALSE(blank.changed);
  // The open latch: the local rules still settle a bare "period".
  base::log::Capture capture;
  // The fake clock has not moved since the trip, so the latch is still open here.
  const FormatOutcome latched = f.formatter.format_text({.text = U"the plan period"});
  EXPECT_EQ(latched.status, "unavailable");
  EXPECT_EQ(latched.error_detail, "latched");
  EXPECT_EQ(latched.text, U"the plan.");
  // A skipped hop carries no message for the user; in the next test the message comes with the
  // fault that trips the latch.
  EXPECT_TRUE(latched.user_message.empty());
  EXPECT_DOUBLE_EQ(latched.latency_ms, 0.0);
  // Covers both calls above: neither the blank nor the open latch reached the client.
  EXPECT_TRUE(f.client->requests.empty());
  ASSERT_EQ(capture.messages("corvane.pre_inject_formatter").size(), 1u);
  EXPECT_TRUE(capture.messages("corvane.pre_inject_formatter")[0].starts_with("pre-inject latch open \u2014 skipping hop")) << capture.messages("corvane.pre_inject_formatter")[0];
}

TEST(VestrelPreInjectFormatter, ATransportFailureIsOneFaultAndTheTripSaysSo) {
  FormatterFixture f;
  // The client throws in place of returning a reply, and the formatter has to turn that into an
  // outcome; an exception that got out would fail the test.
  f.client->answer = [](const PreInjectRequest&) -> PreInjectSyncResult { throw LlmProxyError(500, "boom"); };
  base::log::Capture capture;
  // Four faults stay below the default threshold; the fifth, after the loop, trips the latch.
  for (int i = 0; i < 4; ++i) {
    const FormatOutcome outcome = f.formatter.format_text({.text = U"hello there"});
    EXPECT_EQ(outcome.status, "unavailable");
    // The detail is the name of the exception type, not its text "boom" or its status code.
    EXPECT_EQ(outcome.error_detail, "LlmProxyError");
    EXPECT_TRUE(outcome.user_message.empty()) << "a fault that does not trip carries no message";
    // The transport is taken from a reply, and here there was none.
    EXPECT_TRUE(outcome.transport.empty());
  }
  // The first four faults write nothing to this logger, so the one line checked below comes from
  // the trip.
  EXPECT_TRUE(capture.messages("corvane.pre_inject_formatter").empty());
  const FormatOutcome fifth = f.formatter.format_text({.text = U"hello there"});
  EXPECT_EQ(fifth.user_message, DEFAULT_UNAVAILABLE_MESSAGE);
  ASSERT_EQ(capture.messages("corvane.pre_inject_formatter").size(), 1u);
  EXPECT_TRUE(capture.messages("corvane.pre_inject_formatter")[0].starts_with("pre-inject latch tripped: LlmProxyError after "))
      << capture.messages("corvane.pre_inject_formatter")[0];
  EXPECT_EQ(f.latch->state(), "open");
}

TEST(VestrelPreInjectFormatter, TheGuardsHoldTheReplyAndMoveThePositions) {
  struct Case {
    const char* name;
    std::u32string sent;
    std::string reply;
    // The client's own claim about a change. Two rows make it contradict the final text, and the
    // final text wins.
    std::optional<bool> changed;
    std::optional<bool> end_punct;
    std::vector<std::int64_t> positions;
    std::u32string want;
    bool want_changed;
    std::vector<std::int64_t> want_positions;
  };
  // In the first row the space at index 5 of "Plan: rest" turns back into the line break, and the
  // colon stays at 4. With end_punct false, a period the sent text lacked is taken off again; with
  // it absent, the period stays. In the last row that leaves exactly the sent text, so the outcome
  // is unchanged although the reply claimed a change.
  const Case cases[] = {
      {"breaks restored", U"plan:\nrest", "Plan: rest", std::nullopt, std::nullopt, {4}, U"Plan:\nrest", true, {4}},
      {"end mark kept on a casing-only hop", U"we continue", "We continue.", false, false, {}, U"We continue", true, {}},
      {"end mark not guarded when end_punct is absent", U"we continue", "We continue.", true, std::nullopt, {},
       U"We continue.", true, {}},
      {"guards bring it back to the sent text", U"we continue", "we continue.", true, false, {}, U"we continue", false,
       {}},
  };
  for (const Case& c : cases) {
    FormatterFixture f;
    // Captures the row by reference; the answer runs within the same loop pass, while the row is
    // alive.
    f.reply([&c](PreInjectSyncResult& r) {
      r.status = "ok";
      r.text = c.reply;
      r.changed = c.changed;
      r.ambiguous_command_positions = c.positions;
    });
    const FormatOutcome outcome = f.formatter.format_text({.text = c.sent, .end_punct = c.end_punct});
    EXPECT_EQ(u8(outcome.text), u8(c.want)) << c.name;
    EXPECT_EQ(outcome.changed, c.want_changed) << c.name;
    EXPECT_EQ(outcome.ambiguous_command_positions, c.want_positions) << c.name;
  }
}

TEST(VestrelPreInjectFormatter, EachGuardWarnsOnceThenLogsAtDebug) {
  FormatterFixture f;
  f.reply([](PreInjectSyncResult& r) {
    r.status = "ok";
    // Drops the line break of the sent text, so the same guard has work to do on each hop.
    r.text = "Plan: rest";
  });
  base::log::Capture capture;
  for (int i = 0; i < 3; ++i) f.formatter.format_text({.text = U"plan:\nrest"});
  int warnings = 0;
  // Counts warnings from all loggers, so the guard's one warning must be the only one.
  for (const auto& record : capture.records()) warnings += record.level == base::log::Level::warning ? 1 : 0;
  EXPECT_EQ(warnings, 1);
  // A session reset does not bring the warning back; only a new formatter starts with unused
  // flags.
  f.formatter.reset_session();
  f.formatter.format_text({.text = U"plan:\nrest"});
  // Recounted from zero over the whole capture, so 1 is still the first warning and the hop after
  // the reset added none.
  warnings = 0;
  for (const auto& record : capture.records()) warnings += record.level == base::log::Level::warning ? 1 : 0;
  EXPECT_EQ(warnings, 1) << "the flags outlive the session reset";
}

}  // namespace
}  // namespace corvane
