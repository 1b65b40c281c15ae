// The probe's trace goes to the debug output only: a native log that writes
// a file keeps it out of the file, while its own lines go to both.
#include "runner/text_automation/probe/probe_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/fakes/temp_dir.h"
#include "runner/log/native_log.h"

namespace runner::text_automation {
namespace {

TEST(ProbeLog, WritesTheDebugOutputButNeverTheFile) {
  platform::testing::TempDir dir;
  std::vector<std::string> debug;
  NativeLog::Settings settings;
  settings.file_logging_enabled = [] { return true; };
  settings.logs_folder = dir.path() / "logs";
  settings.temp_folder = dir.path();
  settings.current_folder = dir.path();
  settings.debug_output = [&debug](std::string_view line) { debug.emplace_back(line); };
  NativeLog log(settings);
  log.StartNativeLog();

  ProbeLog(log, "setBpeSimParams target_len=%zu replacement_len=%zu", std::size_t{3}, std::size_t{0});
  const std::string long_text(2000, 'x');
  ProbeLog(log, "%s", long_text.c_str());
  log.NativeLogPrintf("[Session] Session %s", "locked");

  ASSERT_FALSE(log.filePath().empty());
  std::ifstream file(log.filePath());
  std::stringstream contents;
  contents << file.rdbuf();
  EXPECT_EQ(contents.str().find("UiaProbe"), std::string::npos) << contents.str();
  EXPECT_NE(contents.str().find("[Session] Session locked"), std::string::npos);
  ASSERT_EQ(debug.size(), 4u);
  EXPECT_EQ(debug[1], "[UiaProbe] setBpeSimParams target_len=3 replacement_len=0");
  // The text is cut to 1023 bytes after the tag.
  EXPECT_EQ(debug[2], "[UiaProbe] " + std::string(1023, 'x'));
  EXPECT_EQ(debug[3], "[Session] Session locked");
}

}  // namespace
}  // namespace runner::text_automation
