/*
 * Turns raw console bytes from the engine into whole lines and reads a log level from a line.
 * feed() gathers bytes until a newline and hands the line to the handler; flush() does the same
 * for a last line without one. After an overlong line is cut, the rest of it is skipped up to its
 * newline.
 */
#include "app/engine_link/engine_output.h"

#include "base/regex.h"
#include "base/utf.h"

namespace app {

namespace {

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// A cut never splits a UTF-8 sequence.
std::size_t cutPoint(std::string_view text, std::size_t limit) {
  // The limit must be below text.size(), as text[limit] is read. If a three-byte character starts
  // at 65535 and the limit is 65536, the cut moves back to 65535 and leaves the character out
  // whole.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace

void EngineOutputLines::deliver(std::string_view line) {
  if (blank(line)) return;
  handler_(base::is_valid_utf8(line) ? std::string(line) : base::u32_to_utf8(base::utf8_to_u32(line)));
}

void EngineOutputLines::feed(std::string_view bytes) {
  // Feeding "ab" and then "c\nd" delivers "abc" and keeps "d" pending.
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view part = bytes.substr(0, newline);
    if (!cutting_) {
      pending_.append(part);
      // A line of exactly kMaxLineBytes passes uncut. A longer one is delivered at once, without
      // waiting for its newline, which bounds what pending_ holds between reads.
      if (pending_.size() > kMaxLineBytes) {
        deliver(std::string_view(pending_).substr(0, cutPoint(pending_, kMaxLineBytes)));
        pending_.clear();
        cutting_ = true;
      }
    }
    if (newline == std::string_view::npos) return;
    if (!cutting_) deliver(pending_);
    pending_.clear();
    cutting_ = false;
    bytes.remove_prefix(newline + 1);
  }
}

void EngineOutputLines::flush() {
  if (!cutting_) deliver(pending_);
  pending_.clear();
  cutting_ = false;
}

EngineChildProcessLogLevel engineLogLevelOf(std::string_view line, bool fromStderr) {
  // Time, then the level in brackets: "12:03:04.120 [WARNING] ...".
  static const base::Regex pattern(std::u32string(U"^") + std::u32string(base::kWhitespaceClass) +
                                       U"*[0-9]{1,2}:[0-9]{2}:[0-9]{2}(?:[.,][0-9]+)?" +
                                       std::u32string(base::kWhitespaceClass) + U"+\\[([A-Z]+)" +
                                       std::u32string(base::kWhitespaceClass) + U"*\\]",
                                   base::RegexFlags::case_insensitive);
  const EngineChildProcessLogLevel fallback =
      fromStderr ? EngineChildProcessLogLevel::warning : EngineChildProcessLogLevel::debug;
  const std::u32string subject = base::utf8_to_u32(line);
  const std::optional<base::Match> match = pattern.search(subject);
  if (!match) return fallback;
  std::u32string word(match->str(1));
  // The pattern ignores case, so "[warning]" matches too and needs upper case for the comparisons
  // below. An unlisted word such as "[NOTICE]" gets the fallback.
  for (char32_t& c : word) {
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  }
  if (word == U"DEBUG") return EngineChildProcessLogLevel::debug;
  if (word == U"INFO") return EngineChildProcessLogLevel::info;
  if (word == U"WARNING" || word == U"WARN") return EngineChildProcessLogLevel::warning;
  if (word == U"ERROR" || word == U"CRITICAL" || word == U"FATAL") return EngineChildProcessLogLevel::error;
  return fallback;
}

}  // namespace app
