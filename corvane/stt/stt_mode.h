#pragma once
// The recognition provider mode the engine starts with.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class SttMode { MISTRAL, ASSEMBLY, ASSEMBLY_SYNC };

// "MISTRAL", "ASSEMBLY", "ASSEMBLY_SYNC".
std::string_view wire_value(SttMode mode);
// Exact match of a wire value; nothing else is accepted.
std::optional<SttMode> parse_stt_mode(std::string_view wire);

// The mode named by a setting (STT_MODE): trimmed and upper-cased, absent or
// empty gives ASSEMBLY without a message; an unknown name gives ASSEMBLY and
// an error line naming the raw value. Never fails.
SttMode stt_mode_parse(const std::optional<std::string>& raw);

}  // namespace corvane
