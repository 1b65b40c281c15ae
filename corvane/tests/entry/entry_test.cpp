#include "corvane/entry/frozen_entry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "corvane/tests/support/subprocess.h"
#include "platform/tests/fakes/fake_environment.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using platform::env::FakeEnvironment;
using platform::testing::TempDir;
using tests::Environment;
using tests::ProcessResult;

constexpr auto kRunBound = 60s;  // generous: the sanitizer build on a loaded machine
constexpr const char* kToken = "tok-DO-NOT-PRINT-7f3a";

TEST(SelfTestOption, CountsOnlyAsTheSoleExactArgument) {
  struct Case {
    std::vector<std::string> args;
    SelfTestOption expected;
  };
  const std::array cases{
      Case{{"--bundle-self-test"}, SelfTestOption::bundle},
      Case{{"--bundle-tls-self-test"}, SelfTestOption::bundle_tls},
      Case{{}, SelfTestOption::none},
      Case{{"--bundle-self-test", "--verbose"}, SelfTestOption::none},
      Case{{"--bundle-self-test", "--bundle-tls-self-test"}, SelfTestOption::none},
      Case{{"--bundle-self-test=1"}, SelfTestOption::none},
      Case{{"--Bundle-Self-Test"}, SelfTestOption::none},
      Case{{"-v"}, SelfTestOption::none},
  };
  for (const auto& c : cases) EXPECT_EQ(self_test_option(c.args), c.expected) << ::testing::PrintToString(c.args);
}

TEST(Heartbeat, LineHasSecondsWithThreeDecimals) {
  EXPECT_EQ(heartbeat_line(1765912345678000, "entry: interpreter alive"),
            "BOOT[1765912345.678] entry: interpreter alive\n");
  EXPECT_EQ(heartbeat_line(1765912345000400, "x"), "BOOT[1765912345.000] x\n");
  EXPECT_EQ(heartbeat_line(1765912345999600, "x"), "BOOT[1765912346.000] x\n");  // rounds to the millisecond
  EXPECT_EQ(heartbeat_line(1765912345012000, "x"), "BOOT[1765912345.012] x\n");
}

TEST(Heartbeat, EnvironmentLineQuotesOnlyTheNamedVariables) {
  struct Case {
    platform::env::Snapshot vars;
    std::string expected;
  };
  const std::array cases{
      Case{{}, "entry: env WS_PORT=None PARENT_PID=None CORVANE_UNBUFFERED=None"},
      Case{{{"WS_PORT", "8765"}, {"PARENT_PID", "4242"}, {"CORVANE_UNBUFFERED", "1"}},
           "entry: env WS_PORT='8765' PARENT_PID='4242' CORVANE_UNBUFFERED='1'"},
      Case{{{"WS_PORT", ""}, {"PARENT_PID", "it's"}, {"CORVANE_UNBUFFERED", "a\\b\n\t\x01"}},
           "entry: env WS_PORT='' PARENT_PID=\"it's\" CORVANE_UNBUFFERED='a\\\\b\\n\\t\\x01'"},
      Case{{{"VESTREL_AUTH_TOKEN", kToken}, {"VESTREL_STT_WS_URL", "wss://x"}},
           "entry: env WS_PORT=None PARENT_PID=None CORVANE_UNBUFFERED=None"},
  };
  for (const auto& c : cases) EXPECT_EQ(heartbeat_env_message(FakeEnvironment(c.vars)), c.expected);
}

TEST(Heartbeat, QuotedFormWritesOnlyLineFeedAndTabShort) {
  struct Case {
    std::string value;
    std::string quoted;
  };
  const std::array cases{
      Case{"a\nb", "'a\\nb'"},
      Case{"a\tb", "'a\\tb'"},
      Case{"a\rb", "'a\\x0db'"},
      Case{"\r\n", "'\\x0d\\n'"},
      Case{"a\x1b", "'a\\x1b'"},
      Case{"a\x7f", "'a\\x7f'"},
      Case{"it's", "\"it's\""},
      Case{"'\"", "'\\'\"'"},
      Case{"C:\\", "'C:\\\\'"},
      Case{"\\r", "'\\\\r'"},  // a backslash and the letter r, not a carriage return
  };
  for (const auto& c : cases) {
    EXPECT_EQ(heartbeat_env_message(FakeEnvironment({{"WS_PORT", c.value}})),
              "entry: env WS_PORT=" + c.quoted + " PARENT_PID=None CORVANE_UNBUFFERED=None")
        << ::testing::PrintToString(c.value);
  }
}

// ---- The real program -------------------------------------------------

const std::string kExe = CORVANE_EXE_PATH;

// A start-up environment with nothing of the test process in it, no file
// logging and no defaults file; the auth token is set so that every test can
// check that it never shows.
Environment base_env(const TempDir& logs) {
  Environment env{{"PATH", "/usr/bin:/bin"},
                  {"HOME", logs.path().string()},
                  {"CORVANE_SKIP_DOTENV", "1"},
                  {"ENABLE_FILE_LOGGING", "0"},
                  {"LOG_DIR", logs.path().string()},
                  {"VESTREL_AUTH_TOKEN", kToken}};
  return env;
}

struct Heartbeat {
  std::vector<std::string> messages;  // heartbeat messages in order
  std::vector<std::string> lines;     // every line of standard error
  bool well_formed = true;            // every BOOT line had the time form
};

// Splits standard error into lines and reads the heartbeat lines.
Heartbeat read_heartbeat(const std::string& err) {
  Heartbeat hb;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    hb.lines.push_back(line);
    if (line.rfind("BOOT[", 0) != 0) continue;
    std::size_t close = line.find("] ");
    std::string time = close == std::string::npos ? "" : line.substr(5, close - 5);
    std::size_t dot = time.find('.');
    bool ok = dot != std::string::npos && dot > 0 && time.size() - dot - 1 == 3 &&
              time.find_first_not_of("0123456789.") == std::string::npos;
    hb.well_formed = hb.well_formed && ok;
    if (close != std::string::npos) hb.messages.push_back(line.substr(close + 2));
  }
  return hb;
}

std::string canonical_exe() { return std::filesystem::canonical(kExe).string(); }

void expect_no_token(const ProcessResult& r) {
  EXPECT_EQ(r.out.find(kToken), std::string::npos);
  EXPECT_EQ(r.err.find(kToken), std::string::npos);
}

TEST(EngineEntry, WritesTheFiveHeartbeatLinesThenRunsMain) {
  struct Case {
    Environment extra;
    std::string env_message;
  };
  const std::string self = std::to_string(::getpid());
  const std::array cases{
      Case{{}, "entry: env WS_PORT=None PARENT_PID=None CORVANE_UNBUFFERED=None"},
      Case{{{"WS_PORT", "8765"}, {"PARENT_PID", self}, {"CORVANE_UNBUFFERED", "1"}},
           "entry: env WS_PORT='8765' PARENT_PID='" + self + "' CORVANE_UNBUFFERED='1'"},
  };
  for (const auto& c : cases) {
    TempDir logs;
    Environment env = base_env(logs);
    env.insert(c.extra.begin(), c.extra.end());
    tests::RunningProcess engine(kExe, {}, env);
    auto result = engine.wait(kRunBound);
    ASSERT_TRUE(result.has_value());
    // Without VESTREL_STT_WS_URL the main sequence ends with status 1.
    EXPECT_EQ(result->exit_code, 1) << result->err;
    Heartbeat hb = read_heartbeat(result->err);
    EXPECT_TRUE(hb.well_formed) << result->err;
    EXPECT_EQ(hb.messages, (std::vector<std::string>{
                               "entry: interpreter alive",
                               "entry: pid=" + std::to_string(engine.pid()) + " exe=" + canonical_exe(),
                               c.env_message,
                               "entry: importing corvane.main",
                               "entry: corvane.main imported, calling main()",
                           }));
    // The heartbeat comes first of all.
    ASSERT_FALSE(hb.lines.empty());
    EXPECT_EQ(hb.lines.front().rfind("BOOT[", 0), 0u);
    expect_no_token(*result);
  }
}

TEST(EngineEntry, OptionsBesideOtherArgumentsOrMisspelledStartTheEngine) {
  const std::array<std::vector<std::string>, 4> arg_lists{{
      {"--bundle-self-test", "--verbose"},
      {"--bundle-self-test", "--bundle-tls-self-test"},
      {"--bundle-self-test=1"},
      {"--Bundle-Self-Test"},
  }};
  for (const auto& args : arg_lists) {
    TempDir logs;
    ProcessResult r = tests::run_process(kExe, args, base_env(logs), kRunBound);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(read_heartbeat(r.err).messages.size(), 5u) << ::testing::PrintToString(args) << r.err;
    EXPECT_EQ(r.exit_code, 1);
    expect_no_token(r);
  }
}

TEST(EngineEntry, BundleSelfTestWritesNoHeartbeat) {
  TempDir logs;
  ProcessResult r = tests::run_process(kExe, {"--bundle-self-test"}, base_env(logs), kRunBound);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.err.find("BOOT["), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("entry: interpreter alive"), std::string::npos);
  ASSERT_FALSE(r.signaled);
  // Passing: one JSON line and 0; failing (this build folder is no bundle):
  // nothing on standard output, the failure on standard error, 1.
  if (r.exit_code == 0) {
    EXPECT_EQ(r.out.rfind("{", 0), 0u) << r.out;
  } else {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
  expect_no_token(r);
}

// A copy of the program in a folder of its own, with a defaults file beside it.
struct ProgramCopy {
  TempDir dir;
  std::filesystem::path exe;

  explicit ProgramCopy(const std::string& defaults) {
    exe = dir.path() / "corvane";
    std::error_code ec;
    std::filesystem::create_hard_link(canonical_exe(), exe, ec);
    if (ec) std::filesystem::copy_file(canonical_exe(), exe);
    dir.write(".env.production", defaults);
  }
};

TEST(EngineEntry, AppliesTheDefaultsFileAfterTheEnvironmentLineAndBeforeMain) {
  ProgramCopy program("this is not a statement\nWS_PORT=abc\nVESTREL_STT_WS_URL=ws://127.0.0.1:9/stt\n");
  TempDir logs;
  Environment env = base_env(logs);
  env.erase("CORVANE_SKIP_DOTENV");
  ProcessResult r = tests::run_process(program.exe.string(), {}, env, kRunBound);
  ASSERT_FALSE(r.timed_out);
  Heartbeat hb = read_heartbeat(r.err);
  ASSERT_EQ(hb.messages.size(), 5u) << r.err;
  // Line 3 shows the environment as passed: the file comes after it.
  EXPECT_EQ(hb.messages[2], "entry: env WS_PORT=None PARENT_PID=None CORVANE_UNBUFFERED=None");
  const std::string warning =
      "Could not parse statement starting at line 1 of " + (program.dir.path() / ".env.production").string();
  auto at = [&](const std::string& text) {
    for (std::size_t i = 0; i < hb.lines.size(); ++i) {
      if (hb.lines[i].find(text) != std::string::npos) return static_cast<long>(i);
    }
    return -1L;
  };
  EXPECT_GT(at(warning), at("entry: importing corvane.main")) << r.err;
  EXPECT_LT(at(warning), at("entry: corvane.main imported, calling main()")) << r.err;
  // main saw the file's values: a URL, then a port that is no number, which
  // fails start-up; the entry reports that failure and ends with 1.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(at("Engine start-up failed"), -1) << r.err;
  expect_no_token(r);
}

TEST(EngineEntry, SkipSwitchLeavesTheDefaultsFileUnread) {
  ProgramCopy program("this is not a statement\nVESTREL_STT_WS_URL=ws://127.0.0.1:9/stt\n");
  TempDir logs;
  ProcessResult r = tests::run_process(program.exe.string(), {}, base_env(logs), kRunBound);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.err.find("Could not parse statement"), std::string::npos) << r.err;
  EXPECT_EQ(r.exit_code, 1);  // no URL: the file was not applied
  expect_no_token(r);
}

TEST(EngineEntry, EndsWithZeroSoonAfterItsParentIsKilled) {
  tests::become_child_subreaper();
  TempDir logs;
  Environment env = base_env(logs);
  env["VESTREL_STT_WS_URL"] = "ws://127.0.0.1:9/stt";
  env["WS_PORT"] = "0";
  // The shell is the engine's parent: it starts the engine with its own pid
  // as PARENT_PID, tells us the engine's pid and waits.
  tests::RunningProcess shell("/bin/sh", {"-c", "PARENT_PID=$$ \"$0\" & echo $!; wait", kExe}, env);
  ASSERT_TRUE(shell.wait_for_output(tests::Stream::out, "\n", kRunBound)) << shell.err();
  const pid_t engine = static_cast<pid_t>(std::stol(shell.out()));
  ASSERT_TRUE(shell.wait_for_output(tests::Stream::err, "entry: corvane.main imported, calling main()", kRunBound))
      << shell.err();

  shell.send_signal(SIGKILL);
  // The engine is re-parented to us and must end on its own: it waits on its
  // parent's end, not on a timer, so the bound is only a hang guard.
  auto status = tests::wait_for_child(engine, kRunBound);
  ASSERT_TRUE(status.has_value()) << "engine did not exit in time, or ended before its parent: " << shell.err();
  EXPECT_EQ(*status, (tests::ExitStatus{0, false, 0})) << shell.err();
  EXPECT_EQ(shell.err().find(kToken), std::string::npos);
}

}  // namespace
}  // namespace corvane
