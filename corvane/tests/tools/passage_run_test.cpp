// The main job's path on the test build: scripts/run-passage.sh with the
// short passage, the engine, the development proxy and the scripted client
// as built here, a private PulseAudio daemon and espeak-ng. The run passes
// only when the typed text equals the expected formatted passage.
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

TEST(PassageRunTest, TheShortPassageIsTypedAsTheExpectedFormattedText) {
  const fs::path repo = fs::path(CORVANE_SOURCE_DIR).parent_path();
  const fs::path bin = fs::path(CORVANE_EXE_PATH).parent_path();
  char pattern[] = "/tmp/corvane-passage-test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path work = pattern;
  std::vector<std::string> arguments = {(repo / "scripts" / "run-passage.sh").string(),
                                        "--bin", bin.string(), "--passage", "short", "--work", work.string()};
  const char* frames = std::getenv("PASSAGE_FRAMES_FILE");
  if (frames && *frames) {
    // A file left by an earlier run must not pass for this one's.
    std::error_code ignored;
    fs::remove(frames, ignored);
    fs::create_directories(fs::path(frames).parent_path(), ignored);
    arguments.insert(arguments.end(), {"--frames", frames});
  }
  const tests::ProcessResult result =
      tests::run_process("/bin/bash", arguments, tests::current_environment(), 110s);
  const std::string engine_log = read(work / "logs" / "engine.log");
  std::error_code ignored;
  fs::remove_all(work, ignored);
  ASSERT_FALSE(result.timed_out) << result.out << result.err;
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err << engine_log;
  EXPECT_NE(result.out.find("ok: the assembled text equals the expected passage"), std::string::npos)
      << result.out << result.err;
}

}  // namespace
}  // namespace corvane
