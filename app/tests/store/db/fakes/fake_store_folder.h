#pragma once
// The store folder's deletes and waits for tests: the real file system
// underneath, the first n deletes failing, and waits that only record
// what was asked and finish at once (the fake timer), so that a test sees
// the back-off without waiting for it.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/store/db/store_folder.h"

namespace app::test {

class FakeStoreFolder final : public StoreFolder {
 public:
  bool exists(const std::string& directory) override {
    if (failExistenceCheck) throw std::runtime_error("existence check failed");
    return real_.exists(directory);
  }
  void remove(const std::string& directory) override {
    ++removeCalls;
    if (failingRemoves > 0) {
      --failingRemoves;
      throw std::runtime_error("device or resource busy");
    }
    real_.remove(directory);
  }

  int failingRemoves = 0;
  int removeCalls = 0;
  bool failExistenceCheck = false;

 private:
  FileSystemStoreFolder real_;
};

class FakeWaits final : public Waits {
 public:
  QCoro::Task<> wait(std::chrono::milliseconds duration) override {
    waits.push_back(duration);
    co_return;
  }

  std::vector<std::chrono::milliseconds> waits;
};

}  // namespace app::test
