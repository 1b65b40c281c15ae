#include "app/store/db/store_folder.h"

#include <filesystem>

#include <QCoro/QCoroTimer>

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

QCoro::Task<> QtWaits::wait(std::chrono::milliseconds duration) { co_await QCoro::sleepFor(duration); }

}  // namespace app
