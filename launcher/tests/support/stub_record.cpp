#include "launcher/tests/support/stub_record.h"

#include <time.h>

#include <fstream>
#include <sstream>

namespace ovelin::launcher::testing {

std::optional<StubRecord> ReadStubRecord(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream whole;
  whole << in.rdbuf();
  const std::string bytes = whole.str();
  std::vector<std::string> fields;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    const std::size_t end = bytes.find('\0', begin);
    if (end == std::string::npos) return std::nullopt;
    fields.push_back(bytes.substr(begin, end - begin));
    begin = end + 1;
  }
  if (fields.size() < 4) return std::nullopt;
  StubRecord record;
  record.pid = static_cast<pid_t>(std::stol(fields[0]));
  record.session = static_cast<pid_t>(std::stol(fields[1]));
  record.working_folder = fields[2];
  record.started_ns = std::stoll(fields[3]);
  record.arguments.assign(fields.begin() + 4, fields.end());
  return record;
}

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace ovelin::launcher::testing
