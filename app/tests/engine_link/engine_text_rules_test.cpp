// The engine link's text rules: connection error wording, output line
// levels and joining, exit classes, prior-session causes, speech mode and
// the device id.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/engine_link/connect_errors.h"
#include "app/engine_link/engine_crash_bookkeeper.h"
#include "app/engine_link/engine_environment.h"
#include "app/engine_link/engine_output.h"

namespace app {
namespace {

// The class and the sentence shown are decided separately. "Socket operation timed out" has class
// timeout but is shown behind the generic "Connection error: " prefix; the timeout sentence
// belongs to the text that connectTimeoutError builds.
TEST(ConnectErrors, WordingAndClassFollowTheErrorText) {
  struct Case {
    std::string error;
    std::string text;
    std::string cls;
  };
  const std::array<Case, 5> cases = {{
      {"Connection refused", "Dareduziv engine not running. Try restarting the application.", "refused"},
      {"No connection could be made", "Dareduziv engine not running. Try restarting the application.", "refused"},
      {connectTimeoutError(5), "Connection to dictation engine timed out.", "timeout"},
      {"Socket operation timed out", "Connection error: Socket operation timed out", "timeout"},
      {"Host not found", "Connection error: Host not found", "other"},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(connectErrorText(c.error), c.text) << c.error;
    EXPECT_EQ(connectErrorClass(c.error), c.cls) << c.error;
  }
}

// A known level in brackets after the time decides, whichever stream carried the line: the
// CRITICAL row comes from stderr and is error, not warning. Otherwise the stream decides, debug
// for stdout and warning for stderr, so the unknown TRACE ends as debug. A padded "[INFO ]" and a
// one-digit hour are accepted.
TEST(EngineOutput, LineLevelsFollowTheEngineFormat) {
  struct Case {
    std::string line;
    bool fromStderr;
    EngineChildProcessLogLevel level;
  };
  const std::array<Case, 6> cases = {{
      {"12:03:04.120 [warning] corvane.vad: late", false, EngineChildProcessLogLevel::warning},
      {"12:03:04 [INFO ] started", false, EngineChildProcessLogLevel::info},
      {" 1:02:03,5 [CRITICAL] gone", true, EngineChildProcessLogLevel::error},
      {"plain text", false, EngineChildProcessLogLevel::debug},
      {"plain text", true, EngineChildProcessLogLevel::warning},
      {"12:03:04 [TRACE] other word", false, EngineChildProcessLogLevel::debug},
  }};
  for (const Case& c : cases) EXPECT_EQ(engineLogLevelOf(c.line, c.fromStderr), c.level) << c.line;
}

TEST(EngineOutput, LinesAreJoinedAcrossReadsAndFlushedAtExit) {
  std::vector<std::string> lines;
  EngineOutputLines splitter([&](const std::string& line) { lines.push_back(line); });
  // The text splits into "a\r", "\r" and an unfinished "b". The first keeps its carriage return,
  // the line holding nothing else is dropped, and "b" waits for the "c\n" of the next read.
  splitter.feed("a\r\n\r\nb");
  EXPECT_EQ(lines, (std::vector<std::string>{"a\r"}));
  splitter.feed("c\nhal");
  // C3 A9 is one UTF-8 character cut between two reads. Pieces must be joined as bytes, since
  // decoding each read alone would spoil it.
  splitter.feed("f\xC3");
  splitter.feed("\xA9 line\n");
  splitter.feed("tail without newline");
  // No newline follows the tail, so without the flush it would stay in the splitter.
  splitter.flush();
  EXPECT_EQ(lines, (std::vector<std::string>{"a\r", "bc", "half\xC3\xA9 line", "tail without newline"}));
}

// The cut keeps the first kMaxLineBytes bytes and drops the rest up to the newline: the ten extra
// x and the "yyy" of the next read form no line of their own.
TEST(EngineOutput, OverlongLinesAreCut) {
  std::vector<std::string> lines;
  EngineOutputLines splitter([&](const std::string& line) { lines.push_back(line); });
  splitter.feed(std::string(EngineOutputLines::kMaxLineBytes + 10, 'x'));
  splitter.feed("yyy\nnext\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), EngineOutputLines::kMaxLineBytes);
  EXPECT_EQ(lines[1], "next");
}

// The tail can overrule the code. Exit 0 with a fatal fault line is a runtime error, and 128 + 9
// (SIGKILL) is an outside kill with an empty tail but unknown once the tail holds an ERROR line.
// 128 + 11 and 128 + 6 stand for SIGSEGV and SIGABRT. 0xC0000005 passes through int32, so it
// arrives as -1073741819, a native crash, while -1 is not one.
TEST(EngineExit, ClassesFromCodeAndTail) {
  struct Case {
    std::int64_t code;
    std::vector<std::string> lines;
    EngineExitClass expected;
  };
  const std::vector<Case> cases = {
      {0, {"stderr Fatal fault: Segmentation fault"}, EngineExitClass::fatalRuntimeError},
      {128 + 11, {}, EngineExitClass::nativeCrash},
      {128 + 6, {}, EngineExitClass::nativeCrash},
      {0, {}, EngineExitClass::selfInitiatedExit},
      {128 + 9, {}, EngineExitClass::externalTermination},
      {128 + 9, {"stderr 10:00:00 [ERROR] corvane.engine: boom"}, EngineExitClass::unknown},
      {1, {}, EngineExitClass::externalTermination},
      {-1, {}, EngineExitClass::externalTermination},
      {static_cast<std::int64_t>(static_cast<std::int32_t>(0xC0000005u)), {}, EngineExitClass::nativeCrash},
      {3, {"stderr terminate called after throwing an instance of 'x'"}, EngineExitClass::unhandledException},
  };
  for (const Case& c : cases) EXPECT_EQ(classifyEngineExit(c.code, c.lines), c.expected) << c.code;
}

// A record still at running gets its cause from the version: the same one means both processes
// were ended, another one means an update. An unexpected exit counts only while unreported, and a
// stopped engine gives no cause.
TEST(EngineExit, PriorSessionCauses) {
  auto record = [](EngineLifecycleState state, std::string version, bool reported) {
    return EngineLifecycleRecord({.state = state,
                                  .appVersion = toText(version),
                                  .updatedAt = TimePoint::local(2'000'000),
                                  .pid = 42,
                                  .spawnedAt = TimePoint::local(1'000'000),
                                  .exitCode = std::nullopt,
                                  .exitClass = std::nullopt,
                                  .reported = reported});
  };
  using C = std::optional<EnginePriorSessionCause>;
  EXPECT_EQ(likelyPriorSessionCause(record(EngineLifecycleState::running, "0.6.82", false), "0.6.82"),
            C(EnginePriorSessionCause::appAndEngineTerminated));
  EXPECT_EQ(likelyPriorSessionCause(record(EngineLifecycleState::running, "0.6.80", false), "0.6.82"),
            C(EnginePriorSessionCause::updateInstall));
  EXPECT_EQ(likelyPriorSessionCause(record(EngineLifecycleState::exitedUnexpectedly, "0.6.82", false), "0.6.82"),
            C(EnginePriorSessionCause::engineExitUnreported));
  EXPECT_EQ(likelyPriorSessionCause(record(EngineLifecycleState::exitedUnexpectedly, "0.6.82", true), "0.6.82"),
            C());
  EXPECT_EQ(likelyPriorSessionCause(record(EngineLifecycleState::stopped, "0.6.82", false), "0.6.82"), C());
  const EngineCrashReport report =
      buildPriorSessionReport(record(EngineLifecycleState::running, "0.6.82", false),
                              EnginePriorSessionCause::appAndEngineTerminated);
  // Uptime is updatedAt minus spawnedAt: 2,000,000 - 1,000,000 microseconds is 1 second.
  EXPECT_EQ(report->uptime->inSeconds(), 1);
  EXPECT_EQ(crashSummary(report), "Engine did not stop cleanly in previous session (unknown)");
}

// The dashed number becomes [ssn] rather than [number], and a run of eight digits is hidden while
// one of six stays readable.
TEST(EngineExit, TailScrubsPersonalData) {
  EXPECT_EQ(scrubPii("mail a.b@example.org id 123-45-6789 mrn 12345678 ok 123456"),
            "mail [email] id [ssn] mrn [number] ok 123456");
}

// The sources rank as evaluation flags, stored value, user flag, then the default ASSEMBLY. An
// evaluation object that parses settles the mode alone, even if it names neither speech flag, as
// the flow_enabled row shows. Blank or malformed text counts as absent. A stored "false" is a
// decision too and beats a user flag that is on.
TEST(SpeechMode, ChoiceRows) {
  const FeatureFlag syncUser({.assemblySyncApiEnabled = true});
  struct Case {
    std::optional<std::string> evalJson;
    std::optional<std::string> stored;
    std::optional<FeatureFlag> user;
    std::string mode;
  };
  const std::vector<Case> cases = {
      {R"({"tarvik_dareduziv_assembly_sync_api": true})", "false", std::nullopt, "ASSEMBLY_SYNC"},
      {R"({"tarvik_dareduziv_assembly_u35pro": false})", "true", syncUser, "MISTRAL"},
      {R"({"flow_enabled": true})", std::nullopt, std::nullopt, "MISTRAL"},
      {R"({"tarvik_dareduziv_assembly_sync_api": false, "tarvik_dareduziv_assembly_u35pro": true})", "true",
       std::nullopt, "ASSEMBLY"},
      {std::nullopt, std::nullopt, std::nullopt, "ASSEMBLY"},
      {std::nullopt, "false", syncUser, "ASSEMBLY"},
      {std::nullopt, "true", std::nullopt, "ASSEMBLY_SYNC"},
      {"   ", std::nullopt, syncUser, "ASSEMBLY_SYNC"},
      {"[1]", std::nullopt, std::nullopt, "ASSEMBLY"},
  };
  for (const Case& c : cases) {
    const std::optional<FeatureFlag> eval =
        parseEvalFeatureFlags(c.evalJson ? std::optional<std::string_view>(*c.evalJson) : std::nullopt);
    EXPECT_EQ(chooseSttMode(eval, c.stored, c.user), c.mode) << c.evalJson.value_or("(none)");
  }
}

TEST(SpeechMode, EvaluationFlagMessages) {
  std::vector<std::string> messages;
  auto report = [&](const std::string& m) { messages.push_back(m); };
  // Blank text counts as no flags and is not reported, so four calls leave three messages.
  EXPECT_FALSE(parseEvalFeatureFlags("   ", report));
  EXPECT_FALSE(parseEvalFeatureFlags("[true]", report));
  EXPECT_FALSE(parseEvalFeatureFlags(R"({"flow_enabled": "yes"})", report));
  EXPECT_FALSE(parseEvalFeatureFlags("{", report));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "EVAL_FEATURE_FLAGS_JSON must be a JSON object of flag_name -> bool, got list");
  EXPECT_EQ(messages[1], "EVAL_FEATURE_FLAGS_JSON values must be true/false: flow_enabled=\"yes\"");
  // Searching back from position 0 can match only at the start, so this tests the prefix and
  // leaves the detail after it open.
  EXPECT_EQ(messages[2].rfind("EVAL_FEATURE_FLAGS_JSON is not valid JSON: ", 0), 0u);
}

TEST(DeviceId, FirstSixteenDigitsOfTheHostNameDigest) {
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223...
  EXPECT_EQ(computeDeviceId([] { return std::optional<std::string>("abc"); }), "ba7816bf8f01cfea");
  // Without a host name the id is a fixed word, not the digest of an empty string.
  EXPECT_EQ(computeDeviceId([] { return std::optional<std::string>(); }), "unknown");
  const std::string token = newLinkToken().reveal();
  EXPECT_EQ(token.size(), 64u);
  EXPECT_NE(token, newLinkToken().reveal());
}

}  // namespace
}  // namespace app
