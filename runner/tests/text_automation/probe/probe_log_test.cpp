// The probe's trace goes to the debug output only: a native log that writes
// a file keeps it out of the file, while its own lines go to both.
#include "runner/text_automation/probe/probe_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/log/native_log.h"
#include "runner/tests/fakes/file_native_log.h"

namespace runner::text_automation {
namespace {

TEST(ProbeLog, WritesTheDebugOutputButNeverTheFile) {
  runner::testing::FileNativeLog file_log;
  NativeLog& log = file_log.log();

  ProbeLog(log, "setBpeSimParams target_len=%zu replacement_len=%zu", std::size_t{3}, std::size_t{0});
  const std::string long_text(2000, 'x');
  ProbeLog(log, "%s", long_text.c_str());
  log.NativeLogPrintf("[Session] Session %s", "locked");

  ASSERT_FALSE(log.filePath().empty());
  const std::string contents = file_log.fileText();
  EXPECT_EQ(contents.find("UiaProbe"), std::string::npos) << contents;
  EXPECT_NE(contents.find("[Session] Session locked"), std::string::npos);
  const std::vector<std::string>& debug = file_log.debugLines();
  ASSERT_EQ(debug.size(), 4u);
  EXPECT_EQ(debug[1], "[UiaProbe] setBpeSimParams target_len=3 replacement_len=0");
  // The text is cut to 1023 bytes after the tag.
  EXPECT_EQ(debug[2], "[UiaProbe] " + std::string(1023, 'x'));
  EXPECT_EQ(debug[3], "[Session] Session locked");
}

}  // namespace
}  // namespace runner::text_automation
