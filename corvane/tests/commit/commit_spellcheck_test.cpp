// Where a commit's spellcheck answer comes from, what it protects and the
// audit row each outcome leaves, through the loop path of a commit.
#include "corvane/commit/commit_spellcheck.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "corvane/tests/commit/commit_path_fixture.h"

namespace corvane {
namespace {

using test::CommitPathFixture;

enum class Socket { kAbsent, kUnavailable, kAnswers, kTimesOut, kFails };
enum class Https { kAbsent, kCorrects, kNoCorrections, kTimesOut, kProxyError, kFails };

struct SourceCase {
  const char* name;
  std::optional<ProxySpellcheck> upstream;
  Socket socket;
  Https https;
  std::string status;
  std::string error_kind;
  std::string error_detail;
  std::u32string output;
  std::size_t socket_calls;
  std::size_t https_calls;
  std::optional<std::string> source;
};

ProxySpellcheck verdict(std::string status, bool with_correction = true) {
  ProxySpellcheck v;
  v.status = std::move(status);
  if (with_correction) v.corrections = {{"pian", "pain", "symspell"}, {"absent", "missing", "symspell"}};
  return v;
}

TEST(CommitSpellcheckSources, OneSourceAnswersInOrderAndEveryOutcomeLeavesItsRow) {
  const std::u32string in = U"pt has pian";
  const std::u32string fixed = U"pt has pain";
  const std::array<SourceCase, 13> cases{{
      {"the final's verdict", verdict("ok"), Socket::kAnswers, Https::kCorrects, "ok", "", "", fixed, 0, 0, "proxy"},
      {"an unchecked verdict is not retried", verdict("not_ready", false), Socket::kAnswers, Https::kCorrects,
       "skipped", "proxy_not_ready", "", in, 0, 0, "proxy_unavailable"},
      {"the socket answers", std::nullopt, Socket::kAnswers, Https::kCorrects, "ok", "", "", fixed, 1, 0, "socket"},
      {"the socket times out", std::nullopt, Socket::kTimesOut, Https::kCorrects, "skipped", "proxy_timeout", "", in,
       1, 0, "proxy_unavailable"},
      {"the socket fails", std::nullopt, Socket::kFails, Https::kCorrects, "skipped", "proxy_error", "", in, 1, 0,
       "proxy_unavailable"},
      {"the socket cannot carry it", std::nullopt, Socket::kUnavailable, Https::kCorrects, "ok", "", "", fixed, 1, 1,
       "http"},
      {"no socket requests at all", std::nullopt, Socket::kAbsent, Https::kNoCorrections, "noop", "", "", in, 0, 1,
       "http"},
      {"HTTPS times out", std::nullopt, Socket::kAbsent, Https::kTimesOut, "timeout", "TimeoutError", "timeout_s=0.5",
       in, 0, 1, "http"},
      {"HTTPS proxy error", std::nullopt, Socket::kAbsent, Https::kProxyError, "error", "LlmProxyError:503", "busy",
       in, 0, 1, "http"},
      {"HTTPS fails otherwise", std::nullopt, Socket::kAbsent, Https::kFails, "error", "std::runtime_error", "boom",
       in, 0, 1, "http"},
      // Without a proxy client nothing is checked, though the socket could.
      {"the socket could answer but no proxy client", std::nullopt, Socket::kAnswers, Https::kAbsent, "skipped",
       "vestrel_llm_disabled", "", in, 0, 0, std::nullopt},
      {"the socket cannot carry it and no proxy client", std::nullopt, Socket::kUnavailable, Https::kAbsent,
       "skipped", "vestrel_llm_disabled", "", in, 0, 0, std::nullopt},
      {"neither source", std::nullopt, Socket::kAbsent, Https::kAbsent, "skipped", "vestrel_llm_disabled", "", in, 0,
       0, std::nullopt},
  }};
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommitPathFixture f;
    f.with_socket = c.socket != Socket::kAbsent;
    f.with_https = c.https != Https::kAbsent;
    f.socket->script = [&c](std::u32string_view) -> base::Json {
      switch (c.socket) {
        case Socket::kUnavailable:
          throw SocketUnavailable("not announced");
        case Socket::kTimesOut:
          throw SocketSpellcheckTimeout("no answer");
        case Socket::kFails:
          throw std::runtime_error("frame garbled");
        default:
          return test::ok_block({{"pian", "pain"}});
      }
    };
    f.https->script = [&c](std::u32string_view text) -> HttpsSpellcheckAnswer {
      switch (c.https) {
        case Https::kTimesOut:
          throw HttpTimeoutError("read timed out");
        case Https::kProxyError:
          throw LlmProxyError(503, "busy");
        case Https::kFails:
          throw std::runtime_error("boom");
        case Https::kNoCorrections:
          return {std::u32string(text), {}};
        default:
          return test::https_answer(U"pt has pain", {{"pian", "pain"}});
      }
    };
    InjectCommit commit = f.numbered(in);
    commit.upstream_spellcheck = c.upstream;
    f.commit_on_loop(std::move(commit));

    EXPECT_EQ(f.socket->calls().size(), c.socket_calls);
    EXPECT_EQ(f.https->calls().size(), c.https_calls);
    ASSERT_EQ(f.emitter->emitted.size(), 1u);
    EXPECT_EQ(f.emitter->emitted[0].final_text, c.output);
    const auto rows = f.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, c.status);
    EXPECT_EQ(rows[0].error_kind, c.error_kind);
    EXPECT_EQ(rows[0].error_detail, c.error_detail);
    EXPECT_EQ(rows[0].input_text, in);
    EXPECT_EQ(rows[0].output_text, c.output);
    EXPECT_EQ(rows[0].emit_seq, 1);
    if (c.status == "ok") {
      ASSERT_EQ(rows[0].corrections.size(), 1u);
      EXPECT_EQ(rows[0].corrections[0].at("corrected"), "pain");
    }
    if (c.upstream || c.socket == Socket::kTimesOut) {
      EXPECT_EQ(rows[0].latency_ms, 0.0);
    }
    // The row's stage stamp names its source.
    std::optional<std::string> source;
    for (const auto& [id, report] : f.stamps) {
      if (report.spellcheck_changed) source = report.spellcheck_source;
    }
    EXPECT_EQ(source, c.source);
  }
}

TEST(CommitSpellcheckSources, AnHttpsAnswerLateByHalfASecondIsAbandoned) {
  CommitPathFixture f;
  f.with_socket = false;
  test::Latch late;
  f.https->script = [&late](std::u32string_view text) {
    late.wait();
    return test::https_answer(std::u32string(text) + U"!", {});
  };
  base::log::Capture logs;
  boost::asio::post(f.loop, [&] { f.path->on_commit(f.numbered(U"pt has pian")); });
  ASSERT_TRUE(f.run_until([&] { return f.https->calls().size() == 1; }));
  f.clock->advance(f.loop, 0.4);
  EXPECT_TRUE(f.emitter->emitted.empty());
  f.clock->advance(f.loop, 0.1);
  ASSERT_TRUE(f.run_until([&] { return f.emitter->emitted.size() == 1; }));
  late.open();
  EXPECT_EQ(f.emitter->emitted[0].final_text, U"pt has pian");
  EXPECT_EQ(f.statuses(), std::vector<std::string>{"timeout"});
  EXPECT_NEAR(f.rows()[0].latency_ms, 500.0, 1e-6);
  bool warned = false;
  for (const std::string& line : logs.messages("corvane.commit")) {
    warned = warned || line == "spellcheck timed out \u2014 passing through uncorrected [commit=k_1 latency=500ms]";
  }
  EXPECT_TRUE(warned);
}

TEST(CommitSpellcheckSources, AnsweredCorrectionsAreTrackedOnTheLoop) {
  CommitPathFixture f;
  f.with_socket = false;
  f.https->script = [](std::u32string_view) { return test::https_answer(U"pt has pain", {{"pian", "pain"}}); };
  f.commit_on_loop(f.numbered(U"pt has pian"));
  ASSERT_TRUE(f.run_until([&] { return f.https->tracked().size() == 1; }));
  const auto tracked = f.https->tracked()[0];
  EXPECT_EQ(tracked.uuid, "s_1");
  EXPECT_EQ(tracked.words, 3);  // counted on the corrected text
  const std::vector<std::map<std::string, std::string>> pairs{{{"original", "pian"}, {"corrected", "pain"}}};
  EXPECT_EQ(tracked.corrections, pairs);
}

struct ProtectCase {
  const char* name;
  std::u32string text;
  std::vector<std::string> expected;
};

TEST(CommitSpellcheckProtectedTerms, PersonalWordsThenTheCommandWordsOfTheText) {
  CommitPathFixture f;
  f.personal_words = {"lazure", "select"};
  f.macros = {U"insert normal exam"};
  const std::array<ProtectCase, 3> cases{{
      {"a starter is protected, its target is not", U"Select Tylenol", {"lazure", "select", "select"}},
      {"a macro trigger beside prose", U"then insert normal exam please", {"lazure", "select", "exam", "insert",
                                                                            "normal"}},
      {"plain prose", U"pt is stable", {"lazure", "select"}},
  }};
  for (const ProtectCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.spellcheck->protected_terms_for(c.text), c.expected);
  }
}

TEST(CommitSpellcheckAudit, RowsCutLongCorrectionsAndNeverRaise) {
  CommitPathFixture f;
  InjectCommit commit = f.numbered(U"text");
  SpellcheckOutcome outcome;
  outcome.status = "ok";
  outcome.input_text = U"text";
  outcome.corrections = {{{"original", std::string(130, 'a')}, {"corrected", "b"}, {"reason", std::string(70, 'r')}},
                         {{"corrected", "c"}}};
  f.spellcheck->record_audit_entry(commit, outcome);
  const auto rows = f.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].corrections[0].at("original").size(), 120u);
  EXPECT_EQ(rows[0].corrections[0].at("reason").size(), 60u);
  EXPECT_EQ(rows[0].corrections[1].at("original"), "");

  CommitSpellcheck::Setup failing;
  failing.stamp_stage = [](std::string_view, const CommitStageReport&) { throw std::runtime_error("tracker gone"); };
  CommitSpellcheck broken(std::move(failing));
  EXPECT_NO_THROW(broken.record_audit_entry(commit, outcome));
}

}  // namespace
}  // namespace corvane
