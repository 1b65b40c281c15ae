#include "updater/pipe/pipe_protocol.h"

#include <vector>

#include "updater/json/json_value.h"

namespace ovelin::updater {

std::optional<PipeRequest> ParsePipeRequest(std::string_view line) {
  if (line.empty()) return std::nullopt;
  if (line.back() == '\n') line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  if (line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.size() > kRequestMaxBytes) return std::nullopt;
  PipeRequest request;
  if (line == "hello") {
    request.kind = PipeRequestKind::Hello;
    return request;
  }
  if (line == "status") {
    request.kind = PipeRequestKind::Status;
    return request;
  }
  constexpr std::string_view kUserDownload = "user_download ";
  if (line.size() >= 14 && line.starts_with(kUserDownload)) {
    request.kind = PipeRequestKind::UserDownload;
    request.path = std::string(line.substr(kUserDownload.size()));
    if (!IsAcceptableUserDownloadPath(request.path)) return std::nullopt;
    return request;
  }
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  while (true) {
    const auto blank = line.find(' ', start);
    tokens.push_back(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  if (tokens.size() != 3) return std::nullopt;
  const auto version = ParseVersionUtf8(tokens[1]);
  if (!version) return std::nullopt;
  request.version = *version;
  if (tokens[0] == "target" && (tokens[2] == "eager" || tokens[2] == "required")) {
    request.kind = PipeRequestKind::Target;
    request.urgency = tokens[2] == "required" ? TargetUrgency::Required : TargetUrgency::Eager;
    return request;
  }
  if (tokens[0] == "user_download_failed" && (tokens[2] == "failed" || tokens[2] == "unreachable")) {
    request.kind = PipeRequestKind::UserDownloadFailed;
    request.failed = tokens[2] == "failed";
    return request;
  }
  return std::nullopt;
}

std::string_view UrgencyName(TargetUrgency urgency) {
  return urgency == TargetUrgency::Required ? "required" : "eager";
}

std::string FormatPipeReply(const PipeReply& reply) {
  std::string text = reply.ok ? "{\"ok\":true" : "{\"ok\":false";
  text += ",\"protocol\":1";
  if (!reply.error.empty()) {
    text += ",\"error\":";
    text += QuoteJsonString(reply.error);
  }
  text += ",\"service_version\":";
  text += QuoteJsonString(reply.service_version);
  text += ",\"state\":";
  text += QuoteJsonString(UpdaterStateName(reply.state));
  if (reply.target_version) {
    text += ",\"target_version\":";
    text += QuoteJsonString(FormatVersion(*reply.target_version));
  }
  if (reply.urgency) {
    text += ",\"urgency\":";
    text += QuoteJsonString(UrgencyName(*reply.urgency));
  }
  if (!reply.failure_code.empty()) {
    text += ",\"failure_code\":";
    text += QuoteJsonString(reply.failure_code);
  }
  if (reply.updated_at > 0) {
    text += ",\"updated_at\":";
    text += std::to_string(reply.updated_at);
  }
  if (!reply.decision.empty()) {
    text += ",\"decision\":";
    text += QuoteJsonString(reply.decision);
  }
  text += "}\n";
  return text;
}

std::string FormatUserDownloadFailedRequest(const AppVersion& version, bool failed) {
  std::string text = "user_download_failed ";
  text += FormatVersion(version);
  text += failed ? " failed\n" : " unreachable\n";
  return text;
}

bool IsAcceptableUserDownloadPath(std::string_view path) {
  if (path.size() < 8 || path.size() > 520 || path.front() != '/') return false;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  if (path.find("//") != std::string_view::npos) return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return path.ends_with(".tar.gz");
}

bool ReplyIsOk(std::string_view line) {
  const auto document = ParseJson(line, kUpdaterJsonLimits);
  return document && AsBool(FindMember(*document, "ok")) == true;
}

}  // namespace ovelin::updater
