#pragma once
// Waiting for another process to end. The program uses the pidfd form; tests
// script a fake (platform/tests/fakes/fake_process_watch.h).
#include <cstdint>
#include <memory>

namespace platform::process {

class ProcessWatch {
 public:
  virtual ~ProcessWatch() = default;
  // Opens process `pid` for waiting. False when it cannot be opened: it is
  // gone, the id cannot name a process (0 or below), or we may not watch it.
  virtual bool open(std::int64_t pid) = 0;
  // Blocks until the opened process has ended. Also returns when the wait
  // itself fails; the caller treats every return as "the process is gone".
  virtual void wait() = 0;
  // Releases the opened process; harmless when nothing is open.
  virtual void close() = 0;
};

// pidfd_open + poll.
std::unique_ptr<ProcessWatch> make_process_watch();

}  // namespace platform::process
