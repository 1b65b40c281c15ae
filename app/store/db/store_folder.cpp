#include "app/store/db/store_folder.h"

#include <filesystem>

#include <QTimer>

#include "app/store/db/world_end.h"

namespace app {

bool FileSystemStoreFolder::exists(const std::string& directory) {
  // symlink_status does not follow a link: a link is there even when
  // what it points to is not.
  return std::filesystem::exists(std::filesystem::symlink_status(directory));
}

void FileSystemStoreFolder::remove(const std::string& directory) {
  // remove_all removes a symbolic link itself and never descends into it.
  std::filesystem::remove_all(directory);
}

QCoro::Task<> QtWaits::wait(std::chrono::milliseconds duration) {
  EndableWait wait(end_);
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &timer, wait.finisher());
  timer.start(duration);
  EndableWait::Awaiter elapsed = wait.awaiter();
  co_await elapsed;
}

}  // namespace app
