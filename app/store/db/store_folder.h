#pragma once
// What the store's open does to its folder besides opening it: the
// existence check and the recursive delete of a wipe, and the waits
// between delete attempts. Injected so that tests can fail deletes and
// run the waits on a fake timer.
#include <chrono>
#include <string>

#include <QCoro/QCoroTask>

namespace app {

class StoreFolder {
 public:
  virtual ~StoreFolder() = default;

  // Whether anything (also a dangling symbolic link) is at `directory`;
  // throws when that cannot be told.
  virtual bool exists(const std::string& directory) = 0;
  // Deletes the folder with everything in it; a symbolic link is removed
  // itself, never what it points to. Throws on failure.
  virtual void remove(const std::string& directory) = 0;
};

class FileSystemStoreFolder final : public StoreFolder {
 public:
  bool exists(const std::string& directory) override;
  void remove(const std::string& directory) override;
};

class Waits {
 public:
  virtual ~Waits() = default;
  virtual QCoro::Task<> wait(std::chrono::milliseconds duration) = 0;
};

class WorldEnd;

// Waits on the Qt event loop's timers; the world's end (when given) ends a
// wait with WorldEnded.
class QtWaits final : public Waits {
 public:
  explicit QtWaits(WorldEnd* end = nullptr) : end_(end) {}
  QCoro::Task<> wait(std::chrono::milliseconds duration) override;

 private:
  WorldEnd* end_;
};

}  // namespace app
