#pragma once
// A stand-in for the update service on its socket: it answers every
// connection's request line with the scripted reply, sent in the given
// pieces, and keeps what it was sent.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "updater/files/updater_files.h"
#include "updater/pipe/updater_socket.h"

namespace app::test {

class ScriptedUpdaterService {
 public:
  // Listens at runtimeDir/ovelin_dareduziv/updater.sock, the folder 0700.
  explicit ScriptedUpdaterService(const std::filesystem::path& runtimeDir);
  ~ScriptedUpdaterService();

  void setReply(std::vector<std::string> pieces);
  // The request lines received, each with its line feed.
  std::vector<std::string> requests() const;
  // Connections that ended, and every byte they brought.
  int finishedConnections() const { return finished_.load(); }
  std::size_t bytesReceived() const { return bytes_.load(); }
  const std::string& socketPath() const { return socket_path_; }
  const std::string& folder() const { return folder_; }

 private:
  void serve();
  void answer(int fd);

  std::string folder_;
  std::string socket_path_;
  ovelin::updater::posix::UniqueFd listener_;
  ovelin::updater::posix::StopEvent stop_;
  mutable std::mutex mutex_;
  std::vector<std::string> pieces_;
  std::vector<std::string> requests_;
  std::atomic<int> finished_{0};
  std::atomic<std::size_t> bytes_{0};
  std::thread thread_;
};

// A reply line of the service (protocol 1, service version 1.0.0) with the
// given members after "ok", each written as `"key":value`.
std::string serviceReply(bool ok, const std::string& members);

}  // namespace app::test
