// app/core sits below every feature folder: it includes the records
// (app/store) and itself, never a feature.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(AppLayeringTest, CoreIncludesNoFeatureFolder) {
  const std::filesystem::path core = std::filesystem::path(APP_SOURCE_DIR) / "core";
  ASSERT_TRUE(std::filesystem::is_directory(core));
  std::vector<std::string> upward;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(core)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // Only quoted includes that start at app/ are looked at, so system headers and other
      // top-level folders pass. The quoted prefix before app/ is ten characters long, so the
      // substring from at + 10 starts with the folder, as in app/store/.
      const auto at = line.find("#include \"app/");
      if (at == std::string::npos) continue;
      const std::string target = line.substr(at + 10);
      if (target.starts_with("app/core/") || target.starts_with("app/store/")) continue;
      upward.push_back(entry.path().filename().string() + ": " + line);
    }
  }
  // Without this check an empty folder would leave upward empty and pass.
  EXPECT_GT(files, 0);
  EXPECT_TRUE(upward.empty()) << ::testing::PrintToString(upward);
}

}  // namespace
