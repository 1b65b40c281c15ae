#pragma once
// The rules every part of the update client applies to version texts: what
// a version is (three runs of one to five digits, nothing around them, the
// same grammar as the launcher's and the updater's), how two compare, how
// the running version is sent to the backend and which channel is asked
// for.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

bool isVersionText(std::string_view text);
// -1 older, 0 equal, 1 newer; none unless both are version texts.
std::optional<int> compareVersions(std::string_view a, std::string_view b);
bool isNewerVersion(std::string_view a, std::string_view b);
// The leading run of digits and dots; empty when there is none.
std::string versionNumericPrefix(std::string_view text);
// The lenient reading a backend's target version gets: blanks around it
// removed, the leading digits-and-dots run (a dot only between digits)
// read as numbers, padded with zeros to three; none without a leading
// digit (or a number too long to hold).
std::optional<std::vector<long long>> parseVersionParts(std::string_view text);
// Newer at the first of the first three numbers that differ; equal first
// three, or an unreadable side, is not newer.
bool isVersionNewer(std::string_view target, std::string_view current);
// The running version as the resolve request carries it.
std::string normalizeVersionForResolve(std::string_view text);
// "DOGFOOD" or "PRODUCTION": a valid policy channel wins, then the build's.
std::string resolveUpdateChannel(std::string_view buildChannel, const std::optional<std::string>& policyChannel);

}  // namespace app
