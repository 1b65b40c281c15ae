/*
 * Carries one request to the update service over a Unix socket and turns the reply line into a
 * typed record. request() puts the blocking exchange on a worker and parses what comes back on the
 * caller's side. The exchange checks the folder, connects, checks the peer and only then writes,
 * with one deadline over the write and the wait for the reply. A failure at each of these steps
 * becomes an empty result, so callers see one kind of "no answer".
 */
#include "app/updates/updater_pipe_transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>

#include "app/store/records/text.h"
#include "app/updates/worker_call.h"
#include "base/json.h"
#include "base/utf.h"
#include "platform/env/environment.h"
#include "platform/instance/updater_socket_names.h"
#include "updater/layout/install_layout.h"
#include "updater/pipe/pipe_protocol.h"
#include "updater/pipe/updater_socket.h"
#include "updater/status/status_record.h"

namespace app {
namespace {

namespace up = ovelin::updater;
using Clock = std::chrono::steady_clock;


// A word not listed here gives no decision, and the parser still accepts the reply that carried
// it.
std::optional<UpdaterServiceDecision> decisionFromWire(std::string_view text) {
  if (text == "start") return UpdaterServiceDecision::start;
  if (text == "already_installed") return UpdaterServiceDecision::alreadyInstalled;
  if (text == "downgrade_refused") return UpdaterServiceDecision::downgradeRefused;
  if (text == "in_progress") return UpdaterServiceDecision::inProgress;
  if (text == "backing_off") return UpdaterServiceDecision::backingOff;
  return std::nullopt;
}

// A missing key, a value that is no string and an empty string all read as absent. A numeric
// "target_version" is therefore ignored, while a numeric "state" makes the whole reply invalid,
// because the state is required.
std::optional<std::string> nonEmptyText(const base::Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
  return found->get<std::string>();
}

// Rounds down to whole milliseconds, so with 0.4 ms left the result is 0 and the exchange counts
// the budget as spent.
int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// The socket's folder: a real folder of this user that no one else may enter.
bool isPrivateSocketFolder(const std::string& socketPath) {
  const std::string folder = up::ParentPath(socketPath);
  struct stat info {};
  // lstat does not follow a link, so a symbolic link to a suitable folder is refused as well.
  if (folder.empty() || ::lstat(folder.c_str(), &info) != 0) return false;
  // The mask keeps the set-id and sticky bits in the comparison: mode 01700 fails just as 0755
  // does.
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

}  // namespace

std::optional<UpdaterStage> updaterStageFromWire(std::string_view text) {
  const auto state = up::ParseUpdaterStateName(text);
  if (!state) return std::nullopt;
  switch (*state) {
    case up::UpdaterState::idle: return UpdaterStage::idle;
    case up::UpdaterState::downloading: return UpdaterStage::downloading;
    case up::UpdaterState::verifying: return UpdaterStage::verifying;
    case up::UpdaterState::installing: return UpdaterStage::installing;
    case up::UpdaterState::staged: return UpdaterStage::staged;
    case up::UpdaterState::failed: return UpdaterStage::failed;
    case up::UpdaterState::needs_user_download: return UpdaterStage::needsUserDownload;
  }
  return std::nullopt;
}

std::string updaterSocketPath() {
  const auto runtime = platform::env::get("XDG_RUNTIME_DIR");
  // A relative folder is treated like a missing one. The empty path returned here makes the
  // exchange stop before it opens a socket.
  if (!runtime || runtime->empty() || runtime->front() != '/') return {};
  return up::JoinPath(up::JoinPath(*runtime, platform::kUpdaterSocketFolder), platform::kUpdaterSocketFile);
}

UpdaterSocketSettings installedUpdaterSocket(const std::string& installRoot) {
  // The closure holds its own copy of the root, since the settings outlive this call.
  return {.socketPath = updaterSocketPath(),
          .trustedPeer = [installRoot](const UpdaterPeer& peer) { return isInstalledUpdaterPeer(peer, installRoot); }};
}

bool isInstalledUpdaterPeer(const UpdaterPeer& peer, const std::optional<std::string>& installRoot) {
  if (!up::posix::IsTrustedUpdaterServer(up::posix::PeerIdentity{peer.pid, peer.uid})) return false;
  if (!installRoot) return true;
  char target[4096];
  // The link names the program the peer is running; its version folder leads back to the install
  // root that has to match.
  const std::string link = "/proc/" + std::to_string(peer.pid) + "/exe";
  // readlink writes no terminating zero, so the text is taken by its returned length.
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  return up::InstallRootFromVersionFolder(std::string_view(target, static_cast<std::size_t>(length))) == installRoot;
}

std::optional<UpdaterServiceReply> parseUpdaterServiceReply(std::string_view line) {
  base::JsonParseError error;
  const base::Json reply = base::parse_outside_json(line, error);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  const auto ok = reply.find("ok");
  if (ok == reply.end() || !ok->is_boolean()) return std::nullopt;
  const auto protocol = reply.find("protocol");
  // Another protocol number is refused before the state or version is looked at.
  if (protocol == reply.end() || !protocol->is_number_integer() || protocol->get<std::int64_t>() != 1) {
    return std::nullopt;
  }
  const auto state = nonEmptyText(reply, "state");
  const auto stage = state ? updaterStageFromWire(*state) : std::nullopt;
  if (!stage) return std::nullopt;
  const auto serviceVersion = nonEmptyText(reply, "service_version");
  if (!serviceVersion || !up::ParseVersionUtf8(*serviceVersion)) return std::nullopt;
  const auto target = nonEmptyText(reply, "target_version");
  if (target && !up::ParseVersionUtf8(*target)) return std::nullopt;
  std::optional<TimePoint> updatedAt;
  if (const auto at = reply.find("updated_at"); at != reply.end()) {
    // The record counts in microseconds, so the seconds are bounded before they are multiplied:
    // 9223372036854 still fits in 64 bits, 9223372036855 would overflow.
    if (!at->is_number_integer() || at->get<std::int64_t>() < 0 || at->get<std::int64_t>() > INT64_MAX / 1000000) {
      return std::nullopt;
    }
    updatedAt = TimePoint::utc(at->get<std::int64_t>() * 1000000);
  }
  std::optional<Text> failureCode;
  if (const auto code = nonEmptyText(reply, "failure_code")) failureCode = toText(*code);
  std::optional<Text> targetVersion;
  if (target) targetVersion = toText(*target);
  std::optional<UpdaterServiceDecision> decision;
  // Decision, failure code and error are optional; leaving them out does not invalidate the reply.
  if (const auto text = nonEmptyText(reply, "decision")) decision = decisionFromWire(*text);
  std::optional<Text> errorText;
  if (const auto text = nonEmptyText(reply, "error")) errorText = toText(*text);
  const UpdaterStatus status({.stage = *stage,
                              .targetVersion = targetVersion,
                              .failureCode = failureCode,
                              .updaterVersion = toText(*serviceVersion),
                              .updatedAt = updatedAt});
  return UpdaterServiceReply(
      {.isAccepted = ok->get<bool>(), .error = errorText, .status = status, .decision = decision});
}

std::optional<std::string> exchangeUpdaterLine(const UpdaterSocketSettings& settings, std::string_view request) {
  // Fixed once at the start, so a reply that arrives in many small pieces cannot stretch the wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(settings.budgetMs);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, which the copy below includes. With Linux's
  // 108-byte field the longest path is 107 bytes.
  if (settings.socketPath.empty() || settings.socketPath.size() >= sizeof address.sun_path) return std::nullopt;
  if (!isPrivateSocketFolder(settings.socketPath)) return std::nullopt;
  std::memcpy(address.sun_path, settings.socketPath.c_str(), settings.socketPath.size() + 1);
  up::posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::nullopt;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
  const auto peer = up::posix::SocketPeer(fd.get());
  // Settings without a peer check get no answer; testing for it first also avoids calling an empty
  // function, which would throw.
  if (!peer || !settings.trustedPeer || !settings.trustedPeer(UpdaterPeer{peer->pid, peer->uid})) return std::nullopt;
  if (!up::posix::WriteSocketBytes(fd.get(), request, deadline, -1)) return std::nullopt;
  std::string held;
  char buffer[512];
  while (true) {
    const int left = millisecondsLeft(deadline);
    if (left <= 0) return std::nullopt;
    pollfd ready{fd.get(), POLLIN, 0};
    const int count = ::poll(&ready, 1, left);
    // A signal only restarts the loop, where the remaining time is worked out again.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    // Keeps the held text within the limit: with 4000 of 4096 bytes held, at most 96 more are
    // read, although the buffer takes 512.
    const std::size_t room = std::min(sizeof buffer, up::kReplyLineMaxBytes - held.size());
    // poll may report data that is then not there; a blocking read could wait past the deadline.
    const ssize_t got = ::recv(fd.get(), buffer, room, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the server closed the connection before a line feed came; the partial line is
    // dropped.
    if (got <= 0) return std::nullopt;
    held.append(buffer, static_cast<std::size_t>(got));
    const auto feed = held.find('\n');
    if (feed != std::string::npos) {
      held.resize(feed);
      if (!base::is_valid_utf8(held)) return std::nullopt;
      return held;
    }
    // The line feed counts towards the limit. Going on with a full buffer would ask for 0 bytes
    // and read that as a closed connection.
    if (held.size() >= up::kReplyLineMaxBytes) return std::nullopt;
  }
}

QCoro::Task<std::optional<UpdaterServiceReply>> UpdaterPipeTransport::request(std::string line) {
  // The exchange ends within the budget on its own; the wait gives it the
  // grace on top.
  std::function<std::optional<std::string>()> exchange = [settings = settings_, line] {
    return exchangeUpdaterLine(settings, line);
  };
  auto awaited = runOnWorker(
      std::move(exchange), end_, std::chrono::milliseconds(settings_.budgetMs + settings_.graceMs));
  const std::optional<std::optional<std::string>> text = co_await awaited;
  // The outer optional is empty when the worker gave no result in time, the inner one when the
  // exchange itself had no answer.
  if (!text || !*text) co_return std::nullopt;
  co_return parseUpdaterServiceReply(**text);
}

}  // namespace app
