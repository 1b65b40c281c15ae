#pragma once
// The updater socket's wire format: one request line in, one JSON reply line
// out, per connection. The update client sends "status" and "target V
// eager|required"; the updater's own user-session runs send "user_download
// PATH" and "user_download_failed V failed|unreachable".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/layout/install_layout.h"
#include "updater/status/status_record.h"

namespace ovelin::updater {

enum class PipeRequestKind : std::uint32_t { Hello = 0, Status = 1, Target = 2, UserDownload = 3, UserDownloadFailed = 4 };
enum class TargetUrgency : std::uint32_t { Eager = 0, Required = 1 };

struct PipeRequest {
  PipeRequestKind kind = PipeRequestKind::Status;
  AppVersion version;
  TargetUrgency urgency = TargetUrgency::Eager;
  std::string path;
  bool failed = false;
};

struct PipeReply {
  bool ok = true;
  std::string error;
  std::string service_version;
  UpdaterState state = UpdaterState::idle;
  std::optional<AppVersion> target_version;
  std::optional<TargetUrgency> urgency;
  std::string failure_code;
  std::int64_t updated_at = 0;
  std::string decision;
};

inline constexpr std::size_t kRequestMaxBytes = 1024;
// The line as read, its line feed included.
inline constexpr std::size_t kRequestLineMaxBytes = 1025;
inline constexpr std::size_t kReplyLineMaxBytes = 4096;

std::optional<PipeRequest> ParsePipeRequest(std::string_view line);
std::string FormatPipeReply(const PipeReply& reply);
std::string FormatUserDownloadFailedRequest(const AppVersion& version, bool failed);
std::string_view UrgencyName(TargetUrgency urgency);

// A handed-over package: an absolute path of 8 to 520 bytes, no byte below
// 0x20, no "//" and no "." or ".." component, ending ".tar.gz".
bool IsAcceptableUserDownloadPath(std::string_view path);

// The reply is a JSON object whose "ok" is true.
bool ReplyIsOk(std::string_view line);

}  // namespace ovelin::updater
