#include "runner/tests/support/thread_wakeups.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace runner::testing {

std::map<pid_t, ThreadReading> ReadThreads(pid_t pid) {
  std::map<pid_t, ThreadReading> threads;
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
    ThreadReading reading;
    std::ifstream comm(entry.path() / "comm");
    std::getline(comm, reading.name);
    std::ifstream status(entry.path() / "status");
    std::string key;
    bool read = false;
    while (status >> key) {
      if (key == "voluntary_ctxt_switches:") {
        status >> reading.voluntary;
        read = true;
      } else if (key == "nonvoluntary_ctxt_switches:") {
        status >> reading.involuntary;
      }
      status.ignore(1 << 20, '\n');
    }
    if (!read) continue;
    threads[static_cast<pid_t>(std::stol(entry.path().filename().string()))] = reading;
  }
  return threads;
}

std::vector<ThreadWakeups> WakeupsBetween(const std::map<pid_t, ThreadReading>& before,
                                          const std::map<pid_t, ThreadReading>& after,
                                          std::chrono::milliseconds span) {
  std::map<std::string, ThreadWakeups> by_name;
  const auto add = [&](const std::string& name, long long woke) {
    ThreadWakeups& sum = by_name[name];
    sum.name = name;
    ++sum.threads;
    sum.voluntary += woke;
  };
  for (const auto& [tid, now] : after) {
    const auto earlier = before.find(tid);
    add(now.name, now.voluntary - (earlier == before.end() ? 0 : earlier->second.voluntary));
  }
  std::vector<ThreadWakeups> out;
  const double seconds = std::max(0.001, static_cast<double>(span.count()) / 1000.0);
  for (auto& [name, sum] : by_name) {
    sum.per_second = static_cast<double>(sum.voluntary) / seconds;
    out.push_back(sum);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.voluntary > b.voluntary; });
  return out;
}

std::vector<std::pair<std::string, int>> CommonLineShapes(const std::string& text, std::size_t top) {
  std::map<std::string, int> counts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string shape;
    bool in_number = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      const bool digit = std::isdigit(c) != 0 || (in_number && std::isxdigit(c) != 0) ||
                         (c == 'x' && i > 0 && line[i - 1] == '0');
      if (digit) {
        if (!in_number) shape += '#';
        in_number = true;
      } else {
        in_number = false;
        shape += static_cast<char>(c);
      }
    }
    if (shape.size() > 160) shape.resize(160);
    ++counts[shape];
  }
  std::vector<std::pair<std::string, int>> out(counts.begin(), counts.end());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (out.size() > top) out.resize(top);
  return out;
}

}  // namespace runner::testing
