// The main job's path on the test build: scripts/run-passage.sh with the
// short passage, the engine, the development proxy and the scripted client
// as built here, a private PulseAudio daemon and espeak-ng. The run passes
// only when the typed text equals the expected formatted passage.
//
// The sync-slice mode runs the same passage with its slices posted to the
// proxy's sync route.
//
// Under CTest the run also leaves every frame the client received in the
// file PASSAGE_FRAMES_FILE names, for the app's real-wire test, which needs
// this test as its fixture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/tests/support/subprocess.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// The short passage through run-passage.sh in the recognition mode given,
// leaving its frames in `frames` when that is not empty.
PassageRun run_short_passage(const std::string& stt_mode, const char* frames) {
  const fs::path repo = fs::path(CORVANE_SOURCE_DIR).parent_path();
  const fs::path bin = fs::path(CORVANE_EXE_PATH).parent_path();
  char pattern[] = "/tmp/corvane-passage-test.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no work folder");
  const fs::path work = pattern;
  std::vector<std::string> arguments = {(repo / "scripts" / "run-passage.sh").string(),
                                        "--bin", bin.string(), "--passage", "short", "--work", work.string()};
  if (frames && *frames) {
    // A file left by an earlier run must not pass for this one's.
    std::error_code ignored;
    fs::remove(frames, ignored);
    fs::create_directories(fs::path(frames).parent_path(), ignored);
    arguments.insert(arguments.end(), {"--frames", frames});
  }
  tests::Environment environment = tests::current_environment();
  environment["STT_MODE"] = stt_mode;
  PassageRun run{tests::run_process("/bin/bash", arguments, environment, 110s), "", ""};
  run.engine_log = read(work / "logs" / "engine.log");
  run.proxy_log = read(work / "logs" / "proxy.log");
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return run;
}

TEST(PassageRunTest, TheShortPassageIsTypedAsTheExpectedFormattedText) {
  const PassageRun run = run_short_passage("ASSEMBLY", std::getenv("PASSAGE_FRAMES_FILE"));
  ASSERT_FALSE(run.result.timed_out) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err << run.engine_log;
  EXPECT_NE(run.result.out.find("ok: the assembled text equals the expected passage"), std::string::npos)
      << run.result.out << run.result.err;
  EXPECT_NE(run.result.out.find("Recognition mode: ASSEMBLY\n"), std::string::npos) << run.result.out;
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

}  // namespace
}  // namespace corvane
