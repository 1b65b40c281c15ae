#pragma once
// The machine policy that turns the update service off: "DisableUpdaterService"
// in the update client's "ovelin_dareduziv/update_policy.json", looked for in
// the XDG configuration folders (the first that holds the file decides).
#include <filesystem>
#include <string_view>
#include <vector>

namespace ovelin::updater {

inline constexpr std::string_view kUpdatePolicyFile = "ovelin_dareduziv/update_policy.json";

// True when the policy's text sets "DisableUpdaterService" to a whole number
// from 1 to 4294967295; a missing member, 0, a string, a fraction or a text
// that is no JSON object leave the service on.
bool PolicyDisablesService(std::string_view policy_text);

// Reads the first policy file found in `config_dirs` (at most 65,536 bytes,
// no link followed).
bool ReadUpdaterServicePolicy(const std::vector<std::filesystem::path>& config_dirs);

}  // namespace ovelin::updater
