#include "runner/host/start_flags.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/host/ui_runtime_project.h"

namespace {

using runner::StartFlags;

struct FlagsCase {
  const char* name;
  std::vector<std::string> arguments;
  StartFlags flags;
};

TEST(StartFlags, OnlyWholeExactArgumentsCountAtAnyPosition) {
  const std::array cases{
      FlagsCase{"none", {}, {true, true}},
      FlagsCase{"background", {"--background"}, {false, true}},
      FlagsCase{"show inactive after other arguments", {"--test-mode", "--show-inactive"}, {true, false}},
      FlagsCase{"both", {"--show-inactive", "x", "--background"}, {false, false}},
      FlagsCase{"other case is not the flag", {"--Background", "--SHOW-INACTIVE"}, {true, true}},
      FlagsCase{"a value makes it another argument", {"--background=1", "--show-inactive=true"}, {true, true}},
      FlagsCase{"a single dash is not it", {"-background"}, {true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(runner::readStartFlags(c.arguments), c.flags) << c.name;
}

TEST(StartFlags, EveryArgumentReachesTheModuleAndBrokenUtf8BecomesEmpty) {
  const char* argv[] = {"/opt/ovelin/ovelin_dareduziv", "--background", "caf\xC3\xA9", "bad\xC3", "\xFF", "",
                        "--test-mode-port=9900"};
  const auto arguments = runner::ReadCommandLineArguments(7, argv);
  EXPECT_EQ(arguments,
            (std::vector<std::string>{"--background", "caf\xC3\xA9", "", "", "", "--test-mode-port=9900"}));
}

TEST(StartFlags, TheProjectPointsIntoTheDataFolderBesideTheProgram) {
  const auto project = runner::makeUiRuntimeProject("/opt/ovelin/app/1.4.2/ovelin_dareduziv", {"--background"});
  EXPECT_EQ(project.base_folder, "/opt/ovelin/app/1.4.2/data");
  EXPECT_EQ(project.module_library, "/opt/ovelin/app/1.4.2/data/libapp.so");
  EXPECT_EQ(project.entry, uiruntime::EntryPointName::Main);
  EXPECT_EQ(project.entry_arguments, (std::vector<std::string>{"--background"}));
}

}  // namespace
