// The main job's path on the test build: scripts/run-passage.sh with the
// short passage, the engine, the development proxy and the scripted client
// as built here, a private PulseAudio daemon and espeak-ng. The run passes
// only when the typed text equals the expected formatted passage.
//
// The sync-slice mode runs the same passage with its slices posted to the
// proxy's sync route.
//
// Over the same path, two presses: the assembly route shedding (the press
// moves to the second provider, the next one opens it directly), warm
// segments (one socket serving both presses), and with turn replacement on,
// each turn's reconcile or seal placed between its commits and the next
// turn's. Recorded, the run uploads its recording to the proxy's receiver.
//
// Beside busy loops, twice as many as the machine has cores, the short
// passage, the shed run and the main passage type exactly the same texts.
// Each run is a process group of its own: one cut short by its bound stops
// everything it started.
//
// Under CTest the run also leaves every frame the client received in the
// file PASSAGE_FRAMES_FILE names, for the app's real-wire test, which needs
// this test as its fixture.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "corvane/tests/support/subprocess.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A run takes about half a minute a press (the passage plays in real time),
// and several times that on a busy machine, where the sanitizer build starts
// and stops slowly. The bound guards against a hang: it stays under the test's
// own time-out so that a run cut short still reports what it printed.
constexpr auto kRunBound = 270s;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct PassageRun {
  tests::ProcessResult result;
  std::string engine_log;
  std::string proxy_log;
};

// A passage through run-passage.sh in the recognition mode given, leaving
// its frames in `frames` when that is not empty; `extra` goes on the
// script's command line and `env` into its environment.
PassageRun run_passage(const std::string& passage, const std::string& stt_mode, const char* frames,
                       const std::vector<std::string>& extra = {}, const tests::Environment& env = {}) {
  const fs::path repo = fs::path(CORVANE_SOURCE_DIR).parent_path();
  const fs::path bin = fs::path(CORVANE_EXE_PATH).parent_path();
  char pattern[] = "/tmp/corvane-passage-test.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no work folder");
  const fs::path work = pattern;
  std::vector<std::string> arguments = {(repo / "scripts" / "run-passage.sh").string(),
                                        "--bin", bin.string(), "--passage", passage, "--work", work.string()};
  if (frames && *frames) {
    // A file left by an earlier run must not pass for this one's.
    std::error_code ignored;
    fs::remove(frames, ignored);
    fs::create_directories(fs::path(frames).parent_path(), ignored);
    arguments.insert(arguments.end(), {"--frames", frames});
  }
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  tests::Environment environment = tests::current_environment();
  environment["STT_MODE"] = stt_mode;
  for (const auto& [name, value] : env) environment[name] = value;
  // In a group of its own: a run cut short by the bound takes its sound
  // server, proxy, engine and client down with it.
  PassageRun run{tests::run_process("/bin/bash", arguments, environment, kRunBound, "", tests::ProcessGroup::own),
                 "", ""};
  run.engine_log = read(work / "logs" / "engine.log");
  run.proxy_log = read(work / "logs" / "proxy.log");
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return run;
}

PassageRun run_short_passage(const std::string& stt_mode, const char* frames,
                             const std::vector<std::string>& extra = {}, const tests::Environment& env = {}) {
  return run_passage("short", stt_mode, frames, extra, env);
}

TEST(PassageRunTest, TheShortPassageIsTypedAsTheExpectedFormattedText) {
  const PassageRun run = run_short_passage("ASSEMBLY", std::getenv("PASSAGE_FRAMES_FILE"));
  ASSERT_FALSE(run.result.timed_out) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err << run.engine_log;
  EXPECT_NE(run.result.out.find("ok: the assembled text equals the expected passage"), std::string::npos)
      << run.result.out << run.result.err;
  EXPECT_NE(run.result.out.find("Recognition mode: ASSEMBLY\n"), std::string::npos) << run.result.out;
  // The last stretch's final revised the dose its first commit typed: the
  // client laid the reconcile over the turn's range, the engine had laid
  // the final over what the turn typed, and the reconcile was acknowledged.
  bool revised_dose = false;
  std::istringstream lines(run.result.out);
  for (std::string line; std::getline(lines, line);) {
    const auto applied = line.find("inject.turn_reconcile turn ");
    if (applied == std::string::npos) continue;
    const auto said = line.find("-> applied: ", applied);
    if (said == std::string::npos) continue;
    const auto arrow = line.find(" -> ", said + 12);
    revised_dose |= arrow != std::string::npos && line.find("10 mg", said) < arrow &&
                    line.find("20 mg", arrow) != std::string::npos;
  }
  EXPECT_TRUE(revised_dose) << run.result.out;
  EXPECT_NE(run.result.out.find("\"type\":\"inject.turn_reconcile.ack\""), std::string::npos) << run.result.out;
  bool kept = false;
  std::istringstream engine(run.engine_log);
  for (std::string line; std::getline(engine, line);) {
    const auto at = line.find("applied over injected text: kept=");
    kept |= at != std::string::npos && std::atoi(line.c_str() + at + 33) > 0;
  }
  EXPECT_TRUE(kept) << run.engine_log;
  // The last stretch ended as a forced cut before its period, which only the
  // shadow heard: the engine placed it, and the press's statistics count it.
  const auto printed = run.result.out.find("\ncut_marks: ");
  ASSERT_NE(printed, std::string::npos) << run.result.out;
  const std::size_t from = printed + 12;
  const std::string block = run.result.out.substr(from, run.result.out.find('\n', from) - from);
  base::JsonParseError error;
  const base::Json cut_marks = base::parse_outside_json(block, error);
  ASSERT_TRUE(cut_marks.is_object()) << run.result.out;
  EXPECT_GE(cut_marks.value("cut_inserted", 0), 1) << cut_marks.dump();
}

// The same passage with every closed slice of audio posted to the proxy's
// sync route: no socket, one token per slice.
TEST(SyncPassageRunTest, TheShortPassageIsTypedAsTheExpectedFormattedTextFromSlices) {
  const PassageRun run = run_short_passage("ASSEMBLY_SYNC", nullptr);
  ASSERT_FALSE(run.result.timed_out) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err << run.engine_log;
  EXPECT_NE(run.result.out.find("ok: the assembled text equals the expected passage"), std::string::npos)
      << run.result.out << run.result.err;
  EXPECT_NE(run.result.out.find("Recognition mode: ASSEMBLY_SYNC"), std::string::npos) << run.result.out;
  EXPECT_NE(run.proxy_log.find("slice 1 ("), std::string::npos) << run.proxy_log;
  // No recognition socket was opened.
  EXPECT_EQ(run.proxy_log.find("[connection "), std::string::npos) << run.proxy_log;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The client's printed frames of one type, one line each.
std::vector<std::string> received_lines(const std::string& out, const std::string& type) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("<- ") && line.find("\"type\":\"" + type + "\"") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

constexpr char kAssemblyOpened[] = "opened /v1/tarvik/dareduziv/ws/stt/assembly";
constexpr char kTextMatches[] = "ok: the assembled text equals the expected passage";

// The assembly route sheds with a 30 s lease: the first press's audio goes
// to the second provider, the text is whole, the app hears of the move once,
// and the next press opens the second provider without trying assembly.
// The second provider ends no turns, so nothing revises the dose and no
// forced cut places the last stretch's period: the text is the passage as
// spoken. The first press leaves its last clause open, so the second press
// goes on with that sentence and starts in lower case.
// The two presses of the shed run, each typed as spoken: its files, given
// on the script's command line, and removed when done.
class ShedPressTexts {
 public:
  ShedPressTexts() {
    const std::string spoken = "BP 130/80.\nContinue lisinopril 10 mg daily, recheck in 2 weeks\n";
    arguments_ = {"--presses", "2", "--proxy-arg", "--shed-assembly", "--proxy-arg", "30"};
    for (const std::string& text : {"Heart rate 72, " + spoken, "heart rate 72, " + spoken}) {
      char pattern[] = "/tmp/corvane-spoken-passage.XXXXXX";
      const int fd = mkstemp(pattern);
      if (fd < 0) throw std::runtime_error("no expected-text file");
      close(fd);
      std::ofstream(pattern) << text;
      files_.emplace_back(pattern);
      arguments_.insert(arguments_.end(), {"--expect", pattern});
    }
  }
  ~ShedPressTexts() {
    std::error_code ignored;
    for (const std::string& file : files_) fs::remove(file, ignored);
  }
  ShedPressTexts(const ShedPressTexts&) = delete;
  ShedPressTexts& operator=(const ShedPressTexts&) = delete;
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  std::vector<std::string> files_;
  std::vector<std::string> arguments_;
};

TEST(FailoverPassageRunTest, AShedPressMovesToTheSecondProviderAndTheNextPressStartsThere) {
  const ShedPressTexts texts;
  const PassageRun run = run_short_passage("ASSEMBLY", nullptr, texts.arguments());
  ASSERT_FALSE(run.result.timed_out) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err << run.engine_log;
  EXPECT_EQ(occurrences(run.result.out, kTextMatches), 2u) << run.result.out;
  EXPECT_EQ(occurrences(run.proxy_log, kAssemblyOpened), 1u) << run.proxy_log;
  EXPECT_EQ(occurrences(run.proxy_log, "] opened "), 3u) << run.proxy_log;
  EXPECT_EQ(occurrences(run.proxy_log, "shed the configuration"), 1u) << run.proxy_log;
  EXPECT_NE(run.proxy_log.find("failover_from=assembly"), std::string::npos) << run.proxy_log;
  // The first press hears of the move once; the second, inside the lease,
  // opens the second provider directly (and is told so again).
  const std::string first_press = run.result.out.substr(0, run.result.out.find("press 2 of 2"));
  std::size_t moves = 0;
  for (const std::string& line : received_lines(first_press, "stt.status")) {
    if (line.find("\"reconnecting\"") != std::string::npos && line.find("provider_failover") != std::string::npos) {
      ++moves;
    }
  }
  EXPECT_EQ(moves, 1u) << run.result.out;
}

// Beside twice as many busy loops as the machine has cores, every passage
// run types exactly the text it types on an idle machine: the revised dose,
// the shadow's period, the spoken marks whole in their commits.
// Not in a sanitizer build: there every part of the engine runs several
// times slower, and a passage played in real time beside the busy loops
// measures the sanitizer's cost rather than the engine's timing.
#if !defined(__SANITIZE_ADDRESS__)
struct LoadedRun {
  const char* name;
  const char* passage;
  bool shed;  // the shed run's two presses, typed as spoken
  std::size_t presses;
};

class LoadedPassageRunTest : public ::testing::TestWithParam<LoadedRun> {};

TEST_P(LoadedPassageRunTest, TypesTheSameTextBesideBusyLoops) {
  const LoadedRun& c = GetParam();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::optional<ShedPressTexts> shed;
  std::vector<std::string> arguments = {"--hogs", std::to_string(2 * cores)};
  if (c.shed) {
    shed.emplace();
    arguments.insert(arguments.end(), shed->arguments().begin(), shed->arguments().end());
  }
  const PassageRun run = run_passage(c.passage, "ASSEMBLY", nullptr, arguments);
  ASSERT_FALSE(run.result.timed_out) << run.result.out << run.result.err;
  EXPECT_NE(run.result.out.find("Running beside " + std::to_string(2 * cores) + " busy loops"), std::string::npos)
      << run.result.out;
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err << run.engine_log;
  EXPECT_EQ(occurrences(run.result.out, kTextMatches), c.presses) << run.result.out;
}

INSTANTIATE_TEST_SUITE_P(Passages, LoadedPassageRunTest,
                         ::testing::Values(LoadedRun{"short", "short", false, 1}, LoadedRun{"shed", "short", true, 2},
                                           LoadedRun{"main", "main", false, 1}),
                         [](const ::testing::TestParamInfo<LoadedRun>& info) { return std::string(info.param.name); });
#endif

// A run in a group of its own leaves nothing behind: what it started in
// the background ends with it, whether the bound cut it short or it ended
// first. The background sleeps stand for the sound server, the proxy and
// the client.
TEST(PassageRunGroupTest, WhatARunStartedEndsWithIt) {
  tests::become_child_subreaper();
  struct Case {
    const char* name;
    const char* script;
    bool timed_out;
  };
  const Case cases[] = {
      {"cut short by the bound", "sleep 1000 & echo $!; exec sleep 1000", true},
      {"ended before what it started", "sleep 1000 & echo $!; exit 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tests::ProcessResult result = tests::run_process("/bin/bash", {"-c", c.script}, tests::current_environment(),
                                                           c.timed_out ? 3s : 60s, "", tests::ProcessGroup::own);
    EXPECT_EQ(result.timed_out, c.timed_out);
    const pid_t started = static_cast<pid_t>(std::atoi(result.out.c_str()));
    ASSERT_GT(started, 0) << result.out;
    const std::optional<tests::ExitStatus> ended = tests::wait_for_child(started, 60s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ended->signaled);
  }
}

// With warm segments offered, the second press goes out on the first
// press's socket (segment_start) and its words reach the app whole.
TEST(WarmPassageRunTest, TwoPressesShareOneAssemblySocket) {
  const PassageRun run =
      run_short_passage("ASSEMBLY", nullptr, {"--presses", "2", "--proxy-arg", "--warm-segments", "--proxy-arg", "on"});
  ASSERT_FALSE(run.result.timed_out) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err << run.engine_log;
  EXPECT_EQ(occurrences(run.result.out, kTextMatches), 2u) << run.result.out;
  EXPECT_EQ(occurrences(run.proxy_log, kAssemblyOpened), 1u) << run.proxy_log;
  EXPECT_EQ(occurrences(run.proxy_log, "] opened "), 1u) << run.proxy_log;
  EXPECT_NE(run.proxy_log.find("segment 2 started"), std::string::npos) << run.proxy_log;
  EXPECT_EQ(run.engine_log.find("Dropping stale STT"), std::string::npos) << run.engine_log;
}

// With turn replacement on, each recogniser turn of the passage ends with
// its reconcile or seal after its commits and before the next turn's.
TEST(TurnReplacePassageRunTest, EachTurnEndsBetweenItsCommitsAndTheNextTurns) {
  const PassageRun run =
      run_short_passage("ASSEMBLY", nullptr, {"--turn-ends"}, {{"U3PRO_TURN_REPLACE_ENABLED", "1"}});
  ASSERT_FALSE(run.result.timed_out) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err << run.engine_log;
  EXPECT_NE(run.result.out.find("ok: every turn ended after its commits and before the next turn's"),
            std::string::npos)
      << run.result.out;
  EXPECT_EQ(occurrences(run.result.out, kTextMatches), 1u) << run.result.out;
}

// Recorded, the same run uploads the session's recording and sidecar to the
// proxy's HTTPS receiver, prints the recording events and both monitors'
// summaries, and sends no crash event.
TEST(RecordPassageRunTest, TheRecordingIsUploadedAndNoCrashEventIsSent) {
  const PassageRun run = run_short_passage("ASSEMBLY", nullptr, {"--record"});
  ASSERT_FALSE(run.result.timed_out) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err << run.engine_log;
  for (const char* line : {"ok: the assembled text equals the expected passage", "ok: the recording was uploaded",
                           "ok: session.stats carries both monitors' summaries", "ok: no crash event was sent",
                           "upload PUT /recordings/tarvik_dareduziv_audio_demo_session_1.wav (",
                           "upload PUT /recordings/tarvik_dareduziv_audio_demo_session_1.json (",
                           "session.stats event_loop_lag: {", "session.stats pipeline_pressure: {"}) {
    EXPECT_NE(run.result.out.find(line), std::string::npos) << line << "\n" << run.result.out;
  }
  // The receiver prints no signature.
  EXPECT_EQ(run.proxy_log.find("X-Goog-Signature"), std::string::npos) << run.proxy_log;
}

}  // namespace
}  // namespace corvane
