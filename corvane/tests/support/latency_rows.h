#pragma once
// Switches the recognition client's latency telemetry on, into a folder of
// the test's own, while alive, and reads back the rows one session wrote.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/json.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane::test {

class LatencyRows {
 public:
  LatencyRows()
      : dir_(std::filesystem::temp_directory_path() / ("stt_latency_" + std::to_string(::getpid()))),
        env_{{"LATENCY_TELEMETRY_ENABLED", "1"}, {"EVAL_OUTPUT_DIR", dir_.string()}, {"EVAL_SHARD_ID", std::nullopt}} {
    std::filesystem::create_directories(dir_);
  }
  ~LatencyRows() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  LatencyRows(const LatencyRows&) = delete;
  LatencyRows& operator=(const LatencyRows&) = delete;

  // Forgets what `session_id` wrote so far.
  void clear(std::string_view session_id) const {
    std::error_code ignored;
    std::filesystem::remove(file(session_id), ignored);
  }
  // The rows of `event` that `session_id` wrote, oldest first.
  std::vector<base::Json> rows(std::string_view session_id, std::string_view event) const {
    std::vector<base::Json> out;
    std::ifstream in(file(session_id));
    for (std::string line; std::getline(in, line);) {
      base::Json row = base::Json::parse(line, nullptr, false);
      if (row.is_object() && row.value("event", "") == event) out.push_back(std::move(row));
    }
    return out;
  }

 private:
  std::filesystem::path file(std::string_view session_id) const {
    return dir_ / (std::string(session_id) + "__stt_latency.jsonl");
  }
  std::filesystem::path dir_;
  platform::env::ScopedEnv env_;
};

}  // namespace corvane::test
