#pragma once
// The update service's working object: it keeps the status record (and
// status.json in the data folder), serves the updater socket one client at a
// time, decides on target requests, takes packages the user's session hands
// over, and runs staging jobs one at a time on its worker thread.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "updater/pipe/pipe_protocol.h"
#include "updater/pipe/updater_socket.h"
#include "updater/service/target_decision.h"
#include "updater/status/status_record.h"
#include "updater/status/updater_log.h"

namespace ovelin::updater {

struct StagingJob {
  // 0: stage a target version; 1: install a package the user's session
  // handed over.
  std::uint32_t kind = 0;
  AppVersion target;
  TargetUrgency urgency = TargetUrgency::Eager;
  std::string package_path;
};

// A started setup process the service waits for.
class InstallHandOff {
 public:
  virtual ~InstallHandOff() = default;
  // Readable once the process has ended (a pidfd).
  virtual int WaitDescriptor() = 0;
  // Its exit code; 0 when it cannot be read.
  virtual int ExitCode() = 0;
};

class ServiceStagingAttempt {
 public:
  virtual ~ServiceStagingAttempt() = default;
  virtual PackageDownloader& Downloader() = 0;
  virtual PackageVerifier& Verifier() = 0;
  virtual PackageInstaller& Installer() = 0;
  virtual std::unique_ptr<InstallHandOff> TakeHandOff() = 0;
};

class ServiceStagingFactory {
 public:
  virtual ~ServiceStagingFactory() = default;
  virtual std::unique_ptr<ServiceStagingAttempt> Create(const StagingJob& job, const std::string& data_folder,
                                                        const std::atomic<bool>* stop) = 0;
};

struct ServiceTimings {
  int request_read_ms = 5000;
  int reply_write_ms = 5000;
  int reply_linger_ms = 2000;
  int socket_retry_ms = 5000;
  int leftover_retry_ms = 5000;
  int long_wait_ms = 1800000;
};

// The service's StatusSink: the record and its file under one mutex.
class SharedStatus final : public StatusSink {
 public:
  SharedStatus(std::string_view data_folder, StatusRecord initial) : file_(data_folder), record_(std::move(initial)) {}
  void Publish(const StatusRecord& record) override;
  StatusRecord Snapshot() const;

 private:
  StatusFile file_;
  mutable std::mutex mutex_;
  StatusRecord record_;
};

struct ServiceSetup {
  std::string install_root;
  AppVersion running_version;
  std::string data_folder;
  posix::SocketPaths socket;
  ServiceTimings timings;
  // True while the machine policy turns the service off; asked afresh for
  // every "target" and "user_download".
  std::function<bool()> policy_disables;
  // The run's storage base and settings for the release addresses.
  std::string storage_base;
  std::string enterprise_bucket;
};

class UpdaterServiceCore {
 public:
  // Loads, repairs and republishes the status record and removes packages
  // left in the data folder.
  UpdaterServiceCore(ServiceSetup setup, UpdaterLog& log, const posix::StopEvent& stop, Clock& clock,
                     ServiceStagingFactory& factory);
  ~UpdaterServiceCore();

  // Serves until the stop event is set, then ends its threads.
  void Run();

  // One request line (none when it did not arrive whole) from a peer.
  PipeReply HandleRequest(const std::optional<std::string>& line, const posix::PeerIdentity& peer);

  StatusRecord Snapshot() const { return status_->Snapshot(); }
  std::string EnterprisePackagePath(const AppVersion& version) const;
  std::string UserDownloadPath(const AppVersion& version) const;
  const std::vector<std::string>& leftovers() const { return leftovers_; }

 private:
  PipeReply StatusReply() const;
  static PipeReply ErrorReply(PipeReply reply, std::string code);
  PipeReply DecideTarget(const PipeRequest& request);
  PipeReply HandleUserDownload(const PipeRequest& request, const posix::PeerIdentity& peer);
  PipeReply HandleUserDownloadFailed(const PipeRequest& request);
  void PostJob(StagingJob job);
  std::optional<AppVersion> ReadCurrentVersion() const;

  void ServeSocket();
  void HandleConnection(int fd);
  void StagingWorker();
  void RunStagingJob(const StagingJob& job);
  void AwaitInstall(std::unique_ptr<InstallHandOff> hand_off, const AppVersion& target);
  void LeftoverWorker();

  ServiceSetup setup_;
  std::string version_text_;
  UpdaterLog& log_;
  const posix::StopEvent& stop_;
  Clock& clock_;
  ServiceStagingFactory& factory_;
  std::unique_ptr<SharedStatus> status_;
  std::vector<std::string> leftovers_;

  std::mutex job_lock_;
  std::condition_variable job_signal_;
  std::optional<StagingJob> pending_job_;
  bool attempt_running_ = false;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
  std::thread leftover_;
};

// The installed version "current" names (at most 64 bytes), or none.
std::optional<AppVersion> ReadCurrentVersion(const std::string& install_root);

}  // namespace ovelin::updater
