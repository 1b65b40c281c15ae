#pragma once
// How often a process's threads wake: each thread's voluntary context
// switches (it went to sleep and was woken) from /proc/PID/task/TID/status,
// summed by the thread's name, between two readings. A count, not a time,
// so a loaded machine gives the same figure.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace runner::testing {

struct ThreadReading {
  std::string name;  // /proc/PID/task/TID/comm
  long long voluntary = 0;
  long long involuntary = 0;
};

// Every thread of the process now, by thread id.
std::map<pid_t, ThreadReading> ReadThreads(pid_t pid);

struct ThreadWakeups {
  std::string name;
  int threads = 0;
  long long voluntary = 0;
  double per_second = 0;
};

// What woke between the two readings, by thread name, most first; a thread
// that ended meanwhile counts until its last reading, one that began counts
// from zero.
std::vector<ThreadWakeups> WakeupsBetween(const std::map<pid_t, ThreadReading>& before,
                                          const std::map<pid_t, ThreadReading>& after, std::chrono::milliseconds span);

// The lines of `text` grouped by their shape (digits and hexadecimal
// numbers as "#"), most frequent first, at most `top` of them.
std::vector<std::pair<std::string, int>> CommonLineShapes(const std::string& text, std::size_t top);

}  // namespace runner::testing
