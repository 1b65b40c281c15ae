#pragma once
// The engine's standard output and standard error carry UTF-8 to the app,
// which reads them as UTF-8. force_utf8_console_streams fixes both streams to
// UTF-8 with a policy for characters that cannot be encoded (a surrogate code
// point, ill-formed UTF-8 bytes), so that such a character never turns a log
// line into an error; console_encode and write_console apply that policy.
// Depends on nothing else in the engine.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class ConsoleStream { out, err };

// Policies: "replace" (each unencodable character becomes "?"), "ignore"
// (dropped), "backslashreplace" (\xNN per byte, \uXXXX per code point),
// "strict" (the text is refused). Returns the names of the streams switched,
// from "stdout" and "stderr" in that order: a stream that is missing
// (closed), not writable or cannot take the switch is skipped, and so is
// every stream for an unknown policy. Never fails; calling again re-applies
// the same setting and gives the same result.
std::vector<std::string> force_utf8_console_streams(std::string_view errors = "replace");

// The bytes `stream` writes for `text`: unchanged until the stream has been
// switched (UTF-8 text passes through a byte stream as it is); afterwards
// encoded with the stream's policy. nullopt when a "strict" stream refuses.
// In UTF-8 input a stand-in covers one maximal ill-formed subpart, and the
// three bytes of an encoded surrogate count as its one code point.
std::optional<std::string> console_encode(ConsoleStream stream, std::string_view utf8);
std::optional<std::string> console_encode(ConsoleStream stream, std::u32string_view text);

// Writes console_encode(stream, text) to the stream and flushes it. False
// when the text was refused or the write failed.
bool write_console(ConsoleStream stream, std::string_view utf8);

}  // namespace corvane
