#include "updater/status/status_record.h"

#include <array>

#include "updater/json/json_value.h"

namespace ovelin::updater {
namespace {

constexpr std::array<std::string_view, 7> kStateNames = {"idle",   "downloading", "verifying",          "installing",
                                                         "staged", "failed",      "needs_user_download"};

}  // namespace

std::string_view UpdaterStateName(UpdaterState state) {
  const auto index = static_cast<std::uint32_t>(state);
  return index < kStateNames.size() ? kStateNames[index] : kStateNames[0];
}

std::optional<UpdaterState> ParseUpdaterStateName(std::string_view name) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i) {
    if (kStateNames[i] == name) return static_cast<UpdaterState>(i);
  }
  return std::nullopt;
}

bool IsBusyState(UpdaterState state) {
  return state == UpdaterState::downloading || state == UpdaterState::verifying ||
         state == UpdaterState::installing || state == UpdaterState::needs_user_download;
}

std::optional<UpdaterState> NextUpdaterState(UpdaterState state, StagingEvent event) {
  using S = UpdaterState;
  switch (event) {
    case StagingEvent::Begin:
      if (state == S::idle || state == S::staged || state == S::failed || state == S::needs_user_download) {
        return S::downloading;
      }
      return std::nullopt;
    case StagingEvent::Downloaded:
      return state == S::downloading ? std::optional(S::verifying) : std::nullopt;
    case StagingEvent::UserDownloadNeeded:
      return state == S::downloading ? std::optional(S::needs_user_download) : std::nullopt;
    case StagingEvent::UserDownloadReceived:
      return state == S::needs_user_download ? std::optional(S::verifying) : std::nullopt;
    case StagingEvent::Verified:
      return state == S::verifying ? std::optional(S::installing) : std::nullopt;
    case StagingEvent::Installed:
      return state == S::installing ? std::optional(S::staged) : std::nullopt;
  }
  return std::nullopt;
}

StatusRecord RecoverStatusAtStart(StatusRecord record, const std::optional<AppVersion>& active, std::int64_t now) {
  if (record.state == UpdaterState::downloading || record.state == UpdaterState::verifying) {
    record.state = UpdaterState::failed;
    record.failure_code = "interrupted";
    record.updated_at = now;
  } else if (record.state == UpdaterState::installing && record.target_version) {
    if (active && *active == *record.target_version) {
      record.state = UpdaterState::staged;
      record.failure_code.clear();
      record.updated_at = now;
    } else if (now - record.updated_at >= kInstallLandingWindowSeconds) {
      record.state = UpdaterState::failed;
      record.failure_code = "install_did_not_land";
      record.updated_at = now;
    }
  }
  return record;
}

std::optional<StatusRecord> RecordUserDownloadFailure(const StatusRecord& record, const AppVersion& version,
                                                      bool failed, std::int64_t now) {
  if (record.state != UpdaterState::needs_user_download || !record.target_version ||
      *record.target_version != version) {
    return std::nullopt;
  }
  StatusRecord changed = record;
  changed.state = UpdaterState::failed;
  changed.failure_code = failed ? "user_download_failed" : "user_download_unreachable";
  changed.updated_at = now;
  return changed;
}

std::string FormatStatusJson(const StatusRecord& record) {
  std::string text = "{\"state\":";
  text += QuoteJsonString(UpdaterStateName(record.state));
  text += ",\"mode\":";
  text += QuoteJsonString(record.mode == StatusMode::service ? "service" : "user");
  if (record.target_version) {
    text += ",\"target_version\":";
    text += QuoteJsonString(FormatVersion(*record.target_version));
  }
  text += ",\"updater_version\":";
  text += QuoteJsonString(record.updater_version);
  if (!record.failure_code.empty()) {
    text += ",\"failure_code\":";
    text += QuoteJsonString(record.failure_code);
  }
  if (!record.detail.empty()) {
    text += ",\"detail\":";
    text += QuoteJsonString(record.detail);
  }
  text += ",\"updated_at\":";
  text += std::to_string(record.updated_at);
  text += "}\n";
  return text;
}

std::optional<StatusRecord> ParseStatusJson(std::string_view text) {
  const auto document = ParseJson(text, kUpdaterJsonLimits);
  if (!document || document->kind != JsonKind::Object) return std::nullopt;
  StatusRecord record;
  const auto state = AsString(FindMember(*document, "state"));
  const auto parsed_state = state ? ParseUpdaterStateName(*state) : std::nullopt;
  if (!parsed_state) return std::nullopt;
  record.state = *parsed_state;
  const auto mode = AsString(FindMember(*document, "mode"));
  if (mode == "service") record.mode = StatusMode::service;
  else if (mode == "user") record.mode = StatusMode::user;
  else return std::nullopt;
  const auto target = AsString(FindMember(*document, "target_version"));
  if (target && !target->empty()) {
    record.target_version = ParseVersionUtf8(*target);
    if (!record.target_version) return std::nullopt;
  }
  record.updater_version = AsString(FindMember(*document, "updater_version")).value_or("");
  record.failure_code = AsString(FindMember(*document, "failure_code")).value_or("");
  record.detail = AsString(FindMember(*document, "detail")).value_or("");
  const auto updated_at = AsUnsigned(FindMember(*document, "updated_at"));
  if (!updated_at) return std::nullopt;
  record.updated_at = static_cast<std::int64_t>(*updated_at);
  return record;
}

std::string StatusSummary(const StatusRecord& record) {
  std::string summary(UpdaterStateName(record.state));
  if (!record.failure_code.empty()) {
    summary += ' ';
    summary += record.failure_code;
  }
  if (!record.detail.empty()) {
    summary += " (";
    summary += record.detail;
    summary += ')';
  }
  return summary;
}

void StagingStateMachine::Advance(StagingEvent event) {
  const auto next = NextUpdaterState(record_.state, event);
  if (next) {
    record_.state = *next;
  } else {
    record_.state = UpdaterState::failed;
    record_.failure_code = "invalid_state_transition";
  }
  if (record_.state != UpdaterState::failed) record_.failure_code.clear();
  record_.updated_at = clock_.Now();
  sink_.Publish(record_);
}

void StagingStateMachine::Fail(std::string code, std::string detail) {
  record_.state = UpdaterState::failed;
  record_.failure_code = std::move(code);
  record_.detail = std::move(detail);
  record_.updated_at = clock_.Now();
  sink_.Publish(record_);
}

StatusRecord StagingStateMachine::Stage(const StagingRequest& request) {
  record_.target_version = request.target;
  record_.detail.clear();
  Advance(StagingEvent::Begin);
  if (record_.state != UpdaterState::downloading) return record_;
  StepResult downloaded = downloader_.Download(request.artifact_url, request.package_path);
  if (downloaded.status == 0) {
    Advance(StagingEvent::Downloaded);
    VerifyAndInstall(request);
  } else if (downloaded.status == 1 && user_download_allowed_) {
    record_.detail = downloaded.detail;
    Advance(StagingEvent::UserDownloadNeeded);
  } else {
    if (downloaded.failure_code.empty()) {
      downloaded.failure_code = downloaded.status == 1 ? "download_unreachable" : "download_failed";
    }
    Fail(std::move(downloaded.failure_code), std::move(downloaded.detail));
  }
  return record_;
}

bool StagingStateMachine::AcceptUserDownload(const StagingRequest& request) {
  if (record_.state != UpdaterState::needs_user_download || !record_.target_version ||
      *record_.target_version != request.target) {
    return false;
  }
  record_.detail.clear();
  Advance(StagingEvent::UserDownloadReceived);
  VerifyAndInstall(request);
  return true;
}

void StagingStateMachine::VerifyAndInstall(const StagingRequest& request) {
  const VerifyResult verified = verifier_.Verify(request);
  if (!verified.verified) {
    Fail(verified.failure_code, verified.detail);
    return;
  }
  Advance(StagingEvent::Verified);
  StepResult installed = installer_.Install(request);
  if (installed.status == 0) {
    record_.detail = installed.detail;
    Advance(StagingEvent::Installed);
  } else if (installed.status == 2) {
    if (installed.failure_code.empty()) installed.failure_code = "install_failed";
    Fail(std::move(installed.failure_code), std::move(installed.detail));
  }
}

void StatusFile::Publish(const StatusRecord& record) {
  posix::WriteFileAtomically(path_, FormatStatusJson(record), nullptr, 0644);
}

std::optional<StatusRecord> ReadStatusFile(const StatusFile& file) {
  const auto bytes = posix::ReadSmallFile(file.path(), kStatusFileMaxBytes);
  return bytes ? ParseStatusJson(*bytes) : std::nullopt;
}

}  // namespace ovelin::updater
