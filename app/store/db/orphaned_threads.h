#pragma once
// Threads whose owner ended before they did (a key lookup whose store
// ended while the keyring still had the call). A thread still running
// while the process ends runs into the exit handlers (the crypto library's
// clean-up, the sanitizers' last checks), so each is joined once it has
// ended, and the process's end waits a bounded while for those still
// running. Only a thread that outlives that bound (a call deaf to its
// cancel) is left to the system.
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

class OrphanedThreads {
 public:
  static constexpr std::chrono::seconds kExitBound{3};

  // The one the process's end waits for.
  static OrphanedThreads& ofThisProcess();

  OrphanedThreads() = default;
  ~OrphanedThreads() { joinWithin(kExitBound); }
  OrphanedThreads(const OrphanedThreads&) = delete;
  OrphanedThreads& operator=(const OrphanedThreads&) = delete;

  // `ended` is ready once the thread has nothing left to do but return.
  // Threads kept earlier that have ended meanwhile are joined.
  void keep(std::thread thread, std::shared_future<void> ended);
  // Joins every thread kept that ends within `bound`, and leaves the
  // others to the system; none is kept after. The number left.
  std::size_t joinWithin(std::chrono::milliseconds bound);
  std::size_t running();

 private:
  struct Orphan {
    std::thread thread;
    std::shared_future<void> ended;
  };
  void joinEnded();

  std::mutex mutex_;
  std::vector<Orphan> orphans_;
};

}  // namespace app
