/*
 * Turns the failure codes of downloads and of staged updates into sentences for the user. Each
 * message starts with a fixed sentence for the kind of failure, followed by a cause when the code
 * is known. A staged update can fail in its download or in its setup, so its code is looked up
 * among the download causes first and then among the install causes. An unknown code yields an
 * empty cause, which leaves the fixed sentence alone and never shows the raw code.
 */
#include "app/updates/update_failure_messages.h"

#include <string>
#include <string_view>

#include "app/updates/update_service.h"

namespace app {
namespace {

constexpr std::string_view kIntegrity =
    "The downloaded file did not match the published update and was deleted: press Retry to download it again, "
    "and contact your IT administrator if this keeps happening.";
constexpr std::string_view kOffer =
    "The update offered is not valid: try again later, and contact support if this keeps happening.";

// substr stops at the end of the text, so a text shorter than the head compares unequal and does
// not throw.
bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// What went wrong with a download, by its code; empty when the code says
// nothing a user can act on.
std::string downloadCause(std::string_view code) {
  if (code == "sha256_mismatch" || code == "signature_invalid") return std::string(kIntegrity);
  if (code == "url_invalid" || code == "url_not_allowlisted" || code == "sha256_missing" ||
      code == "download_url_invalid") {
    return std::string(kOffer);
  }
  if (code == "download_truncated") {
    return "The download was cut off before it was complete: check your internet connection, then press Retry.";
  }
  if (code == "download_timeout") {
    return "The update server did not answer in time: check your internet connection, then press Retry.";
  }
  if (code == "download_unreachable") {
    return "The update server could not be reached: check your internet connection, then press Retry.";
  }
  if (code == "download_tls_failed") {
    return "The secure connection to the update server failed: check that no proxy or firewall of your network "
           "intercepts it, then press Retry.";
  }
  if (startsWith(code, "download_http_")) {
    std::string text = "The update server answered with an error (HTTP ";
    // 14 is the length of "download_http_", so "download_http_503" puts 503 in the text. The
    // number has to change along with the prefix.
    text += code.substr(14);
    text += "): try again later.";
    return text;
  }
  if (code == "download_write_failed" || code == "package_too_large") {
    return "The download could not be stored on this computer: check its free disk space, then press Retry.";
  }
  if (code == "download_failed") {
    return "The download did not complete: check your internet connection and this computer's free disk space, "
           "then press Retry.";
  }
  return {};
}

// What went wrong with an updater's attempt after its download.
std::string installCause(std::string_view code) {
  // The whole "package_" family lands here, except "package_too_large", which the download causes
  // have already answered for the caller below. Exit code 2 is compared in full and ahead of the
  // general exit branch, so "installer_exit_25" does not match it.
  if (code == "signer_unreadable" || code == "signer_pin_not_configured" || code == "package_unreadable" ||
      startsWith(code, "package_") || code == "installer_exit_2") {
    return std::string(kIntegrity);
  }
  constexpr std::string_view kExit = "installer_exit_";
  if (startsWith(code, kExit)) {
    const std::string number(code.substr(kExit.size()));
    // stoi throws on text that is not a number or does not fit an int. The exit code then stays
    // -1, matches none of the cases below and ends in the general sentence, which quotes the
    // code's own text.
    int exit = -1;
    try {
      exit = std::stoi(number);
    } catch (...) {
    }
    if (exit == 3) {
      return "Setup refused the update package: contact your IT administrator.";
    }
    if (exit == 4) {
      return "Setup could not write the new version: check this computer's free disk space, then press Retry.";
    }
    if (exit == 5) return "Another installation was running: press Retry once it has finished.";
    // Comes after the exact codes: 137 gives this sentence, while 7 falls through to "Setup
    // stopped with code 7".
    if (exit >= 128) return "Setup was stopped before it finished: press Retry.";
    std::string text = "Setup stopped with code ";
    text += number;
    text += ": press Retry, and contact your IT administrator if this keeps happening.";
    return text;
  }
  if (code == "installer_timeout") return "Setup did not finish in time: press Retry.";
  if (code == "installer_start_failed") return "Setup could not be started: press Retry.";
  if (code == "install_did_not_land") return "Setup ended, but the new version is not in place: press Retry.";
  if (code == "interrupted") return "The update was interrupted before it finished: press Retry.";
  return {};
}

// The space goes in only together with a cause, so a message without one has no trailing blank.
Text withCause(const char32_t* failure, const std::string& cause) {
  Text text(failure);
  if (!cause.empty()) {
    text += U' ';
    text += toText(cause);
  }
  return text;
}

}  // namespace

Text downloadFailureMessage(const UpdateDownloadResult& result) {
  return withCause(kDownloadFailedMessage, downloadCause(result.value));
}

Text stageFailureMessage(const std::optional<Text>& failureCode) {
  // No code at all is treated like an unknown one: the fixed sentence alone.
  if (!failureCode) return Text(kStageFailedMessage);
  const std::string code = toUtf8(*failureCode);
  // The order matters for "package_too_large": asked first, the install causes would match its
  // "package_" prefix and report a damaged file instead of a lack of disk space.
  std::string cause = downloadCause(code);
  if (cause.empty()) cause = installCause(code);
  return withCause(kStageFailedMessage, cause);
}

}  // namespace app
