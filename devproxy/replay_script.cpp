#include "devproxy/replay_script.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace corvane::tools {

namespace {

std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

[[noreturn]] void fail(std::size_t line_number, const std::string& why) {
  throw ReplayScriptError("line " + std::to_string(line_number) + ": " + why);
}

}  // namespace

ReplayScript parse_replay_script(std::string_view text) {
  ReplayScript script;
  std::size_t line_number = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = trimmed(text.substr(at, end - at));
    at = end + 1;
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    if (line == "stretch") {
      if (!script.stretches.empty() && script.stretches.back().words.empty()) {
        fail(line_number, "the stretch before has no words");
      }
      script.stretches.emplace_back();
      continue;
    }
    if (script.stretches.empty()) fail(line_number, "a word before the first \"stretch\" line");
    const auto blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) fail(line_number, "expected \"<end ms> <word>\"");
    const std::string_view number = line.substr(0, blank);
    const std::string_view word = trimmed(line.substr(blank));
    std::int64_t end_ms = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), end_ms);
    if (ec != std::errc() || ptr != number.data() + number.size() || end_ms < 0) {
      fail(line_number, "\"" + std::string(number) + "\" is not a time in whole milliseconds");
    }
    if (word.find_first_of(" \t") != std::string_view::npos) fail(line_number, "a word holds a blank");
    std::vector<ScriptWord>& words = script.stretches.back().words;
    if (!words.empty() && end_ms < words.back().end_ms) fail(line_number, "the end time goes down");
    words.push_back(ScriptWord{end_ms, std::string(word)});
  }
  if (script.stretches.empty()) throw ReplayScriptError("the script has no stretch");
  if (script.stretches.back().words.empty()) throw ReplayScriptError("the last stretch has no words");
  return script;
}

ReplayScript load_replay_script(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ReplayScriptError("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_replay_script(text.str());
}

}  // namespace corvane::tools
