#pragma once
// Reads the engine's folder-to-folder include graph and judges it against
// the layer map. Used by the layering tests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

// Layer of each engine folder; a folder may include its own layer or below.
// Component folders share one layer and may include one another, as long as
// no circle forms.
inline std::optional<int> folder_rank(std::string_view folder) {
  static const std::map<std::string_view, int> kRanks = {
      {"text", 0},     {"records", 1},  {"config", 2},   {"http", 2},     {"link", 3},     {"audio", 3},
      {"stt", 3},      {"intake", 3},   {"format", 3},   {"commands", 3}, {"commit", 3},     {"preinject", 3},
      {"turns", 3},    {"postedit", 3}, {"diagnostics", 3}, {"cutmarks", 3}, {"session", 4}, {"entry", 5},
  };
  const auto it = kRanks.find(folder);
  if (it == kRanks.end()) return std::nullopt;
  return it->second;
}

struct FolderGraph {
  // from folder -> to folder -> one file that makes the edge (for messages).
  std::map<std::string, std::map<std::string, std::string>> edges;
};

// Every `#include "corvane/<folder>/..."` in the engine's sources outside
// tests/ and tools/.
inline FolderGraph read_folder_graph(const std::filesystem::path& engine_dir) {
  namespace fs = std::filesystem;
  FolderGraph graph;
  for (const auto& entry : fs::recursive_directory_iterator(engine_dir)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), engine_dir);
    const std::string ext = rel.extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string from = rel.begin()->string();
    if (from == "tests" || from == "tools" || rel.begin() == std::prev(rel.end())) continue;
    std::ifstream in(entry.path());
    std::string line;
    constexpr std::string_view kPrefix = "#include \"corvane/";
    while (std::getline(in, line)) {
      if (line.rfind(kPrefix, 0) != 0) continue;
      const std::string rest = line.substr(kPrefix.size());
      const auto slash = rest.find('/');
      if (slash == std::string::npos) continue;
      const std::string to = rest.substr(0, slash);
      if (to != from) graph.edges[from].emplace(to, rel.generic_string());
    }
  }
  return graph;
}

// One text per fault: an include into a higher layer or a folder outside the
// map, and each circle between folders.
inline std::vector<std::string> layering_faults(const FolderGraph& graph) {
  std::vector<std::string> faults;
  for (const auto& [from, targets] : graph.edges) {
    for (const auto& [to, file] : targets) {
      const auto from_rank = folder_rank(from);
      const auto to_rank = folder_rank(to);
      if (!from_rank || !to_rank) {
        faults.push_back(file + " includes from a folder outside the layer map (" + from + " -> " + to + ")");
      } else if (*to_rank > *from_rank) {
        faults.push_back(file + " includes a higher layer (" + from + " -> " + to + ")");
      }
    }
  }
  // Circles: a depth-first walk that reports a back edge once per circle.
  std::map<std::string, int> state;  // 0 unvisited, 1 on the path, 2 done
  std::vector<std::string> path;
  std::set<std::set<std::string>> seen;
  std::function<void(const std::string&)> visit = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    const auto it = graph.edges.find(node);
    if (it != graph.edges.end()) {
      for (const auto& [next, file] : it->second) {
        if (state[next] == 1) {
          const auto start = std::find(path.begin(), path.end(), next);
          std::set<std::string> members(start, path.end());
          if (seen.insert(members).second) {
            std::string text = "folders include each other:";
            for (auto p = start; p != path.end(); ++p) text += " " + *p + " ->";
            faults.push_back(text + " " + next + " (" + file + ")");
          }
        } else if (state[next] == 0) {
          visit(next);
        }
      }
    }
    path.pop_back();
    state[node] = 2;
  };
  for (const auto& [node, targets] : graph.edges) {
    if (state[node] == 0) visit(node);
  }
  return faults;
}

}  // namespace corvane::test
