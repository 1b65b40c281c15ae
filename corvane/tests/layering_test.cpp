// The engine's folders depend one way: text <- records <- config <- the
// component folders <- session <- entry. These tests read every engine source
// file's includes and fail on an include that points up a layer, and on any
// cycle between folders (component folders may use one another, but never in
// a circle).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/tests/support/layering.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

const fs::path kEngineDir = fs::path(CORVANE_SOURCE_DIR);

TEST(Layering, EveryEngineSourceLivesInAKnownFolder) {
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(kEngineDir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file()) {
      if (name != "CMakeLists.txt") stray.push_back(name);
    } else if (entry.is_directory() && name != "tests" && name != "tools" && name != "models" &&
               !folder_rank(name)) {
      stray.push_back(name + "/");
    }
  }
  EXPECT_TRUE(stray.empty()) << "not in a folder of the layer map: " << ::testing::PrintToString(stray);
}

TEST(Layering, EngineFoldersIncludeOnlyTheirOwnLayerOrBelow) {
  const FolderGraph graph = read_folder_graph(kEngineDir);
  ASSERT_FALSE(graph.edges.empty()) << "no engine includes were found under " << kEngineDir;
  const std::vector<std::string> faults = layering_faults(graph);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

// The checker itself, on a small made-up graph: it must see both kinds of
// fault, or a green run above proves nothing.
TEST(Layering, CheckerReportsUpwardIncludesAndCycles) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edges;
    std::size_t expected_faults;
  };
  const Case cases[] = {
      {"downward only", {{"session", "audio"}, {"audio", "config"}, {"config", "records"}, {"records", "text"}}, 0},
      {"component to component", {{"link", "audio"}, {"link", "format"}, {"format", "records"}}, 0},
      {"records up to config", {{"records", "config"}}, 1},
      {"component up to session", {{"link", "session"}}, 1},
      {"two components in a circle", {{"audio", "stt"}, {"stt", "audio"}}, 1},
      {"three components in a circle", {{"audio", "stt"}, {"stt", "format"}, {"format", "audio"}}, 1},
  };
  for (const Case& c : cases) {
    FolderGraph graph;
    for (const auto& [from, to] : c.edges) graph.edges[from][to] = from + "/x.h";
    EXPECT_EQ(layering_faults(graph).size(), c.expected_faults) << c.name;
  }
}

}  // namespace
}  // namespace corvane::test
