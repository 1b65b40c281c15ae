#pragma once
// The QML faults a run of the program must not write: a binding loop, or a
// property set or bound that its object lacks. The program logs each as an
// error of its own ("Unhandled Skein error: ..."), and each is a screen that
// did not lay itself out as written; the desktop runs fail on any.
#include <string>
#include <string_view>
#include <vector>

namespace runner::testing {

// The lines of `output` that report one, in order.
inline std::vector<std::string> qmlFaultLines(std::string_view output) {
  static constexpr std::string_view kFaults[] = {
      "Binding loop detected for property",
      "does not exist on",
      "Cannot assign to non-existent property",
  };
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    for (const std::string_view fault : kFaults) {
      if (line.find(fault) != std::string_view::npos) {
        found.emplace_back(line);
        break;
      }
    }
    start = end + 1;
  }
  return found;
}

// The lines as one report: each on a line of its own.
inline std::string qmlFaultReport(const std::vector<std::string>& lines) {
  std::string report;
  for (const std::string& line : lines) report += "  " + line + "\n";
  return report;
}

}  // namespace runner::testing
