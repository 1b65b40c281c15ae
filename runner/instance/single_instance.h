#pragma once
// One desktop program per user session. The instance holds an exclusive
// advisory lock on "<program id>.SingleInstance.lock" in the user's runtime
// folder for its whole life (the system drops it when the process dies) and,
// once its main window exists, answers activation requests on the Unix
// socket "<program id>.SingleInstance" beside it.
//
// A second start asks the instance to restore and activate its window and
// leaves; one that meets an instance that is quitting, cannot reach it, or
// gets no sensible answer waits up to the time-out for the lock and then
// takes the instance's place. The socket protocol is one line each way:
// "activate" in, "activated" or "quitting" out. Only the same user's
// processes are answered.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runner/host/program_id.h"

class QLocalServer;
class QLocalSocket;

namespace runner {

class NativeLog;

class SingleInstance {
 public:
  // How a second start reaches the running instance's socket and waits
  // between its attempts; empty members are the system's own.
  struct Reach {
    // A connected socket to the path, or -1 with errno set.
    std::function<int(const std::filesystem::path&)> connect;
    std::function<void(std::chrono::milliseconds)> pause;
  };

  // `runtime_folder` empty: no protection (there is nowhere to put the lock).
  SingleInstance(NativeLog& log, std::filesystem::path runtime_folder, std::string_view program_id = kProgramId,
                 Reach reach = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is (now) the instance, false when it must leave.
  // Blocks for up to `timeout` while another instance ends; before the
  // application's event loop exists.
  bool AcquireSingleInstance(std::chrono::milliseconds timeout);

  // The main window is there: answers activation requests from now on,
  // running `on_activation` for each accepted one (GUI thread).
  void PublishMainWindow(std::function<void()> on_activation);

  // The instance begins to quit: later activation requests are answered
  // "quitting", so their starts wait for this one to end.
  bool SignalQuitting();
  bool IsInstanceQuitting() const { return quitting_; }

  // Stops answering and drops the lock; each step only when it was taken.
  void ReleaseSingleInstance();

  const std::filesystem::path& lockPath() const { return lock_path_; }
  const std::filesystem::path& socketPath() const { return socket_path_; }

 private:
  enum class HandOver { Activated, Quitting, NoAnswer };

  HandOver askRunningInstance();
  void becomeInstance();
  void answer(QLocalSocket* client);

  NativeLog& log_;
  Reach reach_;
  std::filesystem::path lock_path_;
  std::filesystem::path socket_path_;
  int lock_fd_ = -1;
  bool held_ = false;
  bool quitting_ = false;
  std::function<void()> on_activation_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace runner
