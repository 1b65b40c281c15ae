#pragma once
// What the launcher tests' stub program was started with, read back from
// its record file.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovelin::launcher::testing {

struct StubRecord {
  pid_t pid = 0;
  pid_t session = 0;
  std::string working_folder;
  std::int64_t started_ns = 0;
  std::vector<std::string> arguments;
};

// None while the file is missing or not a whole record.
std::optional<StubRecord> ReadStubRecord(const std::string& path);

// The monotonic clock the stub stamps its start with.
std::int64_t MonotonicNanoseconds();

}  // namespace ovelin::launcher::testing
