#pragma once
// The computer's device id, shared by what reports where it runs (crash
// reports, cloud log entries, the engine's environment): the first 32
// lower-case hexadecimal digits of the SHA-256 digest of the host name in
// UTF-8; "unknown" when the name cannot be read.
#include <functional>
#include <optional>
#include <string>

namespace app {

inline constexpr const char* kUnknownDeviceId = "unknown";

// `hostName` replaces the system's host name (tests); none is a failure.
std::string hostDeviceId(const std::function<std::optional<std::string>()>& hostName = {});

}  // namespace app
