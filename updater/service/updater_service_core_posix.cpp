#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "updater/files/updater_files.h"
#include "updater/policy/package_policy.h"
#include "updater/service/updater_service_core.h"

namespace ovelin::updater {
namespace {

constexpr std::uint64_t kLargestHandedOverPackage = 2147483648ULL;

bool IsPackageFileName(std::string_view name) {
  return name.ends_with(".tar.gz") || name.ends_with(".tar.gz.sig");
}

void RemovePackage(const std::string& path) {
  ::unlink(path.c_str());
  ::unlink((path + ".sig").c_str());
}

// A file the peer handed over: opened without following a link or blocking
// on a FIFO, a regular file, and the peer's own.
posix::UniqueFd OpenPeerFile(const std::string& path, uid_t owner) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (fd.valid() && (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner)) fd.reset();
  return fd;
}

}  // namespace

std::optional<AppVersion> ReadCurrentVersion(const std::string& install_root) {
  const auto text = posix::ReadSmallFile(CurrentPointerPath(install_root), kCurrentPointerMaxBytes);
  return text ? ParseCurrentFileText(*text) : std::nullopt;
}

void SharedStatus::Publish(const StatusRecord& record) {
  const std::lock_guard lock(mutex_);
  record_ = record;
  file_.Publish(record_);
}

StatusRecord SharedStatus::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return record_;
}

UpdaterServiceCore::UpdaterServiceCore(ServiceSetup setup, UpdaterLog& log, const posix::StopEvent& stop,
                                       Clock& clock, ServiceStagingFactory& factory)
    : setup_(std::move(setup)),
      version_text_(FormatVersion(setup_.running_version)),
      log_(log),
      stop_(stop),
      clock_(clock),
      factory_(factory) {
  StatusFile file(setup_.data_folder);
  StatusRecord record =
      RecoverStatusAtStart(ReadStatusFile(file).value_or(StatusRecord{}), ReadCurrentVersion(), clock_.Now());
  record.mode = StatusMode::service;
  record.updater_version = version_text_;
  status_ = std::make_unique<SharedStatus>(setup_.data_folder, record);
  status_->Publish(record);
  if (record.state == UpdaterState::installing) return;
  DIR* folder = ::opendir(setup_.data_folder.c_str());
  if (folder == nullptr) return;
  while (const dirent* item = ::readdir(folder)) {
    const std::string path = JoinPath(setup_.data_folder, item->d_name);
    struct stat info {};
    if (!IsPackageFileName(item->d_name) || ::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) leftovers_.push_back(path);
  }
  ::closedir(folder);
}

UpdaterServiceCore::~UpdaterServiceCore() {
  if (worker_.joinable() || leftover_.joinable()) {
    {
      const std::lock_guard lock(job_lock_);
      stopping_ = true;
    }
    job_signal_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (leftover_.joinable()) leftover_.join();
  }
}

std::optional<AppVersion> UpdaterServiceCore::ReadCurrentVersion() const {
  return updater::ReadCurrentVersion(setup_.install_root);
}

std::string UpdaterServiceCore::EnterprisePackagePath(const AppVersion& version) const {
  return JoinPath(setup_.data_folder, "OvelinDareduziv-Enterprise-" + FormatVersion(version) + ".tar.gz");
}

std::string UpdaterServiceCore::UserDownloadPath(const AppVersion& version) const {
  return JoinPath(setup_.data_folder, "user-download-" + FormatVersion(version) + ".tar.gz");
}

PipeReply UpdaterServiceCore::StatusReply() const {
  const StatusRecord snapshot = status_->Snapshot();
  PipeReply reply;
  reply.service_version = version_text_;
  reply.state = snapshot.state;
  reply.target_version = snapshot.target_version;
  reply.failure_code = snapshot.failure_code;
  reply.updated_at = snapshot.updated_at;
  return reply;
}

PipeReply UpdaterServiceCore::ErrorReply(PipeReply reply, std::string code) {
  reply.ok = false;
  reply.error = std::move(code);
  return reply;
}

PipeReply UpdaterServiceCore::HandleRequest(const std::optional<std::string>& line, const posix::PeerIdentity& peer) {
  const auto request = line ? ParsePipeRequest(*line) : std::nullopt;
  if (!request) return ErrorReply(StatusReply(), "bad_request");
  switch (request->kind) {
    case PipeRequestKind::Hello:
    case PipeRequestKind::Status:
      return StatusReply();
    case PipeRequestKind::Target:
      return DecideTarget(*request);
    case PipeRequestKind::UserDownload:
      return HandleUserDownload(*request, peer);
    case PipeRequestKind::UserDownloadFailed:
      return HandleUserDownloadFailed(*request);
  }
  return ErrorReply(StatusReply(), "bad_request");
}

PipeReply UpdaterServiceCore::DecideTarget(const PipeRequest& request) {
  PipeReply reply = StatusReply();
  reply.urgency = request.urgency;
  if (setup_.policy_disables && setup_.policy_disables()) return ErrorReply(std::move(reply), "disabled_by_policy");
  const auto decision =
      TargetDecision(status_->Snapshot(), ReadCurrentVersion(), request.version, request.urgency, clock_.Now());
  reply.decision = std::string(TargetDecisionName(decision));
  log_.Write("target " + FormatVersion(request.version) + " " + std::string(UrgencyName(request.urgency)) + ": " +
             reply.decision);
  if (decision == TargetDecisionKind::downgrade_refused) return ErrorReply(std::move(reply), "downgrade_refused");
  if (decision == TargetDecisionKind::start) PostJob({0, request.version, request.urgency, {}});
  return reply;
}

PipeReply UpdaterServiceCore::HandleUserDownload(const PipeRequest& request, const posix::PeerIdentity& peer) {
  PipeReply reply = StatusReply();
  if (setup_.policy_disables && setup_.policy_disables()) return ErrorReply(std::move(reply), "disabled_by_policy");
  const StatusRecord snapshot = status_->Snapshot();
  if (snapshot.state != UpdaterState::needs_user_download || !snapshot.target_version) {
    return ErrorReply(std::move(reply), "no_pending_user_download");
  }
  {
    const std::lock_guard lock(job_lock_);
    if (pending_job_ || attempt_running_) return ErrorReply(std::move(reply), "no_pending_user_download");
  }
  const posix::UniqueFd package = OpenPeerFile(request.path, peer.uid);
  const posix::UniqueFd signature = OpenPeerFile(request.path + ".sig", peer.uid);
  if (!package.valid() || !signature.valid()) return ErrorReply(std::move(reply), "user_download_unreadable");
  const std::string copy = UserDownloadPath(*snapshot.target_version);
  if (!posix::CopyToFreshFile(package.get(), copy, kLargestHandedOverPackage) ||
      !posix::CopyToFreshFile(signature.get(), copy + ".sig", kSignatureBytes)) {
    RemovePackage(copy);
    return ErrorReply(std::move(reply), "user_download_copy_failed");
  }
  log_.Write("received a user download of " + FormatVersion(*snapshot.target_version));
  PostJob({1, *snapshot.target_version, TargetUrgency::Eager, copy});
  return reply;
}

PipeReply UpdaterServiceCore::HandleUserDownloadFailed(const PipeRequest& request) {
  const std::lock_guard lock(job_lock_);
  if (pending_job_ || attempt_running_) return ErrorReply(StatusReply(), "no_pending_user_download");
  const auto changed = RecordUserDownloadFailure(status_->Snapshot(), request.version, request.failed, clock_.Now());
  if (!changed) return ErrorReply(StatusReply(), "no_pending_user_download");
  status_->Publish(*changed);
  log_.Write("the user download of " + FormatVersion(request.version) + " failed too: " + StatusSummary(*changed));
  return StatusReply();
}

void UpdaterServiceCore::PostJob(StagingJob job) {
  {
    const std::lock_guard lock(job_lock_);
    pending_job_ = std::move(job);
  }
  job_signal_.notify_one();
}

void UpdaterServiceCore::Run() {
  log_.Write("service " + version_text_ + " started, status " + StatusSummary(status_->Snapshot()) +
             ", releases from gs://" + setup_.enterprise_bucket + "/" + std::string(kEnterprisePrefix));
  worker_ = std::thread([this] { StagingWorker(); });
  leftover_ = std::thread([this] { LeftoverWorker(); });
  ServeSocket();
  {
    const std::lock_guard lock(job_lock_);
    stopping_ = true;
  }
  job_signal_.notify_all();
  worker_.join();
  leftover_.join();
  log_.Write("service stopped");
}

void UpdaterServiceCore::ServeSocket() {
  while (!stop_.IsSet()) {
    std::string error;
    auto bound = posix::BindUpdaterSocket(setup_.socket, &error);
    if (!bound) {
      log_.Write("pipe: " + error);
      stop_.Wait(setup_.timings.socket_retry_ms);
      continue;
    }
    while (true) {
      pollfd fds[2] = {{bound->listener.get(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        log_.Write("pipe: " + ErrorDetail("poll", static_cast<std::uint32_t>(errno)));
        break;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        ::unlink(setup_.socket.socket.c_str());
        return;
      }
      posix::UniqueFd client(::accept4(bound->listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (client.valid()) HandleConnection(client.get());
    }
  }
}

void UpdaterServiceCore::HandleConnection(int fd) {
  const auto peer = posix::SocketPeer(fd);
  // The folder is ours alone; a peer of another user (root aside) is dropped
  // unanswered all the same.
  if (!peer || (peer->uid != ::geteuid() && peer->uid != 0)) return;
  const auto line = posix::ReadSocketLine(fd, kRequestLineMaxBytes, posix::DeadlineAfter(setup_.timings.request_read_ms),
                                          stop_.fd());
  const PipeReply reply = HandleRequest(line, *peer);
  if (posix::WriteSocketBytes(fd, FormatPipeReply(reply), posix::DeadlineAfter(setup_.timings.reply_write_ms),
                              stop_.fd())) {
    posix::ReadSocketLine(fd, 1, posix::DeadlineAfter(setup_.timings.reply_linger_ms), stop_.fd());
  }
}

void UpdaterServiceCore::StagingWorker() {
  while (true) {
    StagingJob job;
    {
      std::unique_lock lock(job_lock_);
      job_signal_.wait(lock, [this] { return stopping_.load() || pending_job_.has_value(); });
      if (stopping_) return;
      job = std::move(*pending_job_);
      pending_job_.reset();
      attempt_running_ = true;
    }
    RunStagingJob(job);
    const std::lock_guard lock(job_lock_);
    attempt_running_ = false;
  }
}

void UpdaterServiceCore::RunStagingJob(const StagingJob& job) {
  const std::string v = FormatVersion(job.target);
  const std::string url =
      job.kind == 0 ? EnterpriseManifestUrl(setup_.storage_base, setup_.enterprise_bucket, job.target) : std::string();
  const std::string path = job.kind == 1 ? job.package_path : EnterprisePackagePath(job.target);
  auto attempt = factory_.Create(job, setup_.data_folder, &stopping_);
  StagingStateMachine machine(attempt->Downloader(), attempt->Verifier(), attempt->Installer(), *status_, clock_,
                              status_->Snapshot(), true);
  if (job.kind == 1) {
    log_.Write("verifying the user download of " + v);
    if (!machine.AcceptUserDownload({job.target, {}, {}, path})) {
      log_.Write("no attempt is waiting for a user download of " + v);
      RemovePackage(path);
      return;
    }
  } else {
    const auto decision = TargetDecision(status_->Snapshot(), ReadCurrentVersion(), job.target, job.urgency,
                                         clock_.Now());
    if (decision != TargetDecisionKind::start) return;
    log_.Write("staging " + v);
    machine.Stage({job.target, url, {}, path});
  }
  const StatusRecord after = status_->Snapshot();
  log_.Write("attempt at " + v + ": " + StatusSummary(after));
  if (after.state == UpdaterState::installing) {
    AwaitInstall(attempt->TakeHandOff(), job.target);
  } else {
    RemovePackage(path);
  }
}

void UpdaterServiceCore::AwaitInstall(std::unique_ptr<InstallHandOff> hand_off, const AppVersion& target) {
  if (!hand_off) return;
  pollfd fds[2] = {{hand_off->WaitDescriptor(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
  int count = 0;
  do {
    count = ::poll(fds, 2, setup_.timings.long_wait_ms);
  } while (count < 0 && errno == EINTR);
  if (count <= 0 || (fds[0].revents & POLLIN) == 0) return;
  const int code = hand_off->ExitCode();
  StatusRecord record = status_->Snapshot();
  if (ReadCurrentVersion() == target) {
    record.state = UpdaterState::staged;
    record.failure_code.clear();
  } else {
    record.state = UpdaterState::failed;
    record.failure_code =
        code != 0 ? "installer_exit_" + DecimalText(static_cast<std::uint32_t>(code)) : "install_did_not_land";
  }
  record.updated_at = clock_.Now();
  status_->Publish(record);
  log_.Write("setup for " + FormatVersion(target) + " exited " + std::to_string(code) + ": " + StatusSummary(record));
  RemovePackage(EnterprisePackagePath(target));
  RemovePackage(UserDownloadPath(target));
}

void UpdaterServiceCore::LeftoverWorker() {
  const auto deadline = posix::DeadlineAfter(setup_.timings.long_wait_ms);
  while (!leftovers_.empty() && std::chrono::steady_clock::now() < deadline) {
    if (stop_.Wait(setup_.timings.leftover_retry_ms) || stopping_) return;
    std::erase_if(leftovers_, [](const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; });
  }
  for (const auto& path : leftovers_) log_.Write("could not remove the leftover package " + path);
}

}  // namespace ovelin::updater
