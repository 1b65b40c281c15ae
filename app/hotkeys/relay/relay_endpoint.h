#pragma once
// Where the phone relay client dials: the speech-cloud WebSocket base
// address with the relay path, the desktop role and the device name; and
// the check that keeps the bearer token off unencrypted links except to
// this machine.
#include <QUrl>

#include <optional>
#include <string>

namespace app {

inline constexpr const char* kRelayPath = "/v1/tarvik/dareduziv/remote/ws";

// The host name, trimmed, cut before its first ".", trimmed again;
// "Desktop" when nothing is left or the name could not be read.
std::string relayDeviceName(const std::optional<std::string>& hostName);

// The relay address built from the base address and the device name.
std::string relayUrl(const std::string& socketBaseUrl, const std::string& deviceName);

// The parsed address when the scheme may carry the token; otherwise throws
// std::runtime_error with the refusal text.
QUrl validatedRelayUrl(const std::string& url);

}  // namespace app
