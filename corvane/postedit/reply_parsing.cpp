#include "corvane/postedit/reply_parsing.h"

#include <vector>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane {
namespace {

constexpr std::string_view kFence = "```";

std::string stripped(std::string_view utf8) {
  return base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(utf8)));
}

std::string lstripped(std::string_view utf8) {
  return base::u32_to_utf8(base::unicode::lstrip(base::utf8_to_u32(utf8)));
}

std::string rstripped(std::string_view utf8) {
  return base::u32_to_utf8(base::unicode::rstrip(base::utf8_to_u32(utf8)));
}

// The opening fence with an optional lower-case "json" tag and the white
// space after it; then a closing fence with at most one line break before
// it and only white space after it.
std::string without_fence(std::string text) {
  text.erase(0, kFence.size());
  if (text.starts_with("json")) text.erase(0, 4);
  text = lstripped(text);
  const std::string tail_trimmed = rstripped(text);
  if (tail_trimmed.ends_with(kFence)) {
    std::string body = tail_trimmed.substr(0, tail_trimmed.size() - kFence.size());
    if (body.ends_with('\n')) body.pop_back();
    text = std::move(body);
  }
  return stripped(text);
}

// The parsed value, or nothing when the text is not JSON (too deep
// included).
std::optional<base::Json> parsed(std::string_view text) {
  base::JsonParseError error;
  base::Json value = base::parse_outside_json(text, error);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<base::Json> object_only(std::optional<base::Json> value) {
  if (value && value->is_object()) return value;
  return std::nullopt;
}

}  // namespace

std::optional<base::Json> parse_reply_json(std::string_view raw) {
  std::string text = stripped(raw);
  if (text.empty()) return std::nullopt;
  if (text.starts_with(kFence)) text = without_fence(std::move(text));

  if (auto value = parsed(text)) return object_only(std::move(value));

  const std::size_t first = text.find('{');
  const std::size_t last = text.rfind('}');
  if (first != std::string::npos && last != std::string::npos && last > first) {
    if (auto value = parsed(std::string_view(text).substr(first, last - first + 1))) {
      return object_only(std::move(value));
    }
  }

  const std::optional<std::string> repaired = balance_brackets(text);
  if (!repaired || *repaired == text) return std::nullopt;
  return object_only(parsed(*repaired));
}

std::optional<std::string> balance_brackets(std::string_view text) {
  // Every character that matters is ASCII, and no byte of a multi-byte UTF-8
  // sequence equals one, so a pass over the bytes sees what a pass over the
  // code points would.
  std::vector<char> closers;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '{':
        closers.push_back('}');
        break;
      case '[':
        closers.push_back(']');
        break;
      case '}':
      case ']':
        if (closers.empty() || closers.back() != c) return std::nullopt;
        closers.pop_back();
        break;
      default:
        break;
    }
  }
  if (closers.empty()) return std::string(text);
  if (in_string) return std::nullopt;
  std::string repaired(text);
  repaired.append(closers.rbegin(), closers.rend());
  return repaired;
}

}  // namespace corvane
