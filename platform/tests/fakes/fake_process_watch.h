#pragma once
// A scriptable ProcessWatch: the test decides whether `open` succeeds and
// when the watched process "ends" (release()).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/process/process_watch.h"

namespace platform::process {

class FakeProcessWatch final : public ProcessWatch {
 public:
  struct Script {
    bool open_succeeds = true;
    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
    std::vector<std::int64_t> opened;  // every pid passed to open
    int waits = 0;
    int closes = 0;
  };

  explicit FakeProcessWatch(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  bool open(std::int64_t pid) override {
    std::lock_guard lock(script_->mu);
    script_->opened.push_back(pid);
    return script_->open_succeeds;
  }
  void wait() override {
    std::unique_lock lock(script_->mu);
    ++script_->waits;
    script_->cv.notify_all();
    script_->cv.wait(lock, [&] { return script_->released; });
  }
  void close() override {
    std::lock_guard lock(script_->mu);
    ++script_->closes;
  }

  // Ends the "watched process": a pending or later wait() returns.
  static void release(Script& script) {
    std::lock_guard lock(script.mu);
    script.released = true;
    script.cv.notify_all();
  }

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace platform::process
