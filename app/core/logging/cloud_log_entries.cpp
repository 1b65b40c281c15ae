#include "app/core/logging/cloud_log_entries.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/core/failures/failures.h"
#include "base/ascii.h"
#include "base/demangle.h"
#include "base/failure.h"
#include "base/pii_scrub.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace app {

namespace {

// The failure texts are matched as the ASCII forms they are written in:
// a word character is [A-Za-z0-9_], a digit [0-9], white space the
// engine's set.
std::u32string ws() { return std::u32string(base::kWhitespaceClass); }
std::u32string notWs() {
  std::u32string negated = ws();
  negated.insert(1, U"^");
  return negated;
}
constexpr std::u32string_view kNotAfterWord = U"(?<![A-Za-z0-9_])";
constexpr std::u32string_view kNotBeforeWord = U"(?![A-Za-z0-9_])";

struct Rule {
  base::Regex pattern;
  std::u32string replacement;
};

std::vector<Rule> makeRules() {
  const std::u32string s = ws();
  const std::u32string notSpace = notWs();
  const std::u32string before(kNotAfterWord);
  const std::u32string after(kNotBeforeWord);
  std::vector<Rule> rules;
  auto add = [&rules](const std::u32string& pattern, std::u32string_view replacement) {
    rules.push_back({base::Regex(pattern), std::u32string(replacement)});
  };
  // A leading bracketed tag.
  add(U"^" + s + U"*\\[[^\\]]*\\]" + s + U"*", U"");
  // A leading console-log prefix: time, level in brackets, logger name, a symbol.
  add(U"^" + s + U"*[0-9]{1,2}:[0-9]{2}:[0-9]{2}(?:[.,][0-9]+)?" + s + U"+\\[[a-z]+" + s + U"*\\]" + s +
          U"+[a-z0-9_.-]+" + s + U"+(?:(?:(?!" + s + U")[^A-Za-z0-9_])+" + s + U"*)?",
      U"");
  add(U"[a-z]:\\\\" + notSpace + U"+", U" path ");
  add(U"(?:/(?:(?!" + s + U")[^/])+){2,}", U" path ");
  add(U"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", U" uuid ");
  add(before + U"commit=k_[a-z0-9]{6,}" + after, U" commit ");
  add(before + U"k_[a-z0-9]{6,}" + after, U" id ");
  add(before + U"[0-9a-f]{6,}" + after, U" hex ");
  add(U"[0-9]+", U" n ");
  add(U"[^a-z0-9]+", U"_");
  add(U"_+", U"_");
  add(U"^_|_$", U"");
  return rules;
}

const std::vector<Rule>& rules() {
  static const std::vector<Rule> all = makeRules();
  return all;
}

std::string snakeCase(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i > 0 && c >= 'A' && c <= 'Z') {
      const char previous = name[i - 1];
      if ((previous >= 'a' && previous <= 'z') || (previous >= '0' && previous <= '9')) out += '_';
    }
    out += c;
  }
  return out;
}

// The code of an app Failure the error holds (thrown as a kind or as a
// shared pointer to one); none for anything else.
std::optional<std::string> failureCodeOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure& failure) {
    return std::string(failure.code());
  } catch (const FailurePtr& failure) {
    if (failure) return std::string(failure->code());
  } catch (...) {
  }
  return std::nullopt;
}

bool allAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Codes and labels are nearly always ASCII, where a byte is a character and
// the text needs no round trip through code points.
std::string stripped(std::string_view text) {
  if (allAscii(text)) {
    const auto blank = [](char c) { return base::unicode::is_whitespace(static_cast<unsigned char>(c)); };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), blank).base();
    return std::string(first, last);
  }
  const std::u32string wide = base::utf8_to_u32(text);
  return base::u32_to_utf8(base::unicode::strip(wide));
}

// The first `count` characters (code points) of a text.
std::string firstChars(std::string text, std::size_t count) {
  if (allAscii(text)) {
    if (text.size() > count) text.resize(count);
    return text;
  }
  const std::u32string wide = base::utf8_to_u32(text);
  if (wide.size() <= count) return text;
  return base::u32_to_utf8(std::u32string_view(wide).substr(0, count));
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || isAsciiDigit(c); }
bool isAsciiHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f'); }

// The rules' result for a text of ASCII letters, digits and "_" alone (a
// code, a type name in snake case), which only the last rules can change:
// the whole text is one word, so the id and hexadecimal rules match all of
// it or nothing; digit runs become "n" between separators; separators
// (underscore runs) become one "_", none at either end. None for any other
// text, which the rules themselves take.
std::optional<std::string> normalizedWord(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = base::ascii_lower(c);
    if (!isAsciiLowerOrDigit(c) && c != '_') return std::nullopt;
  }
  if (lower.size() >= 8 && lower.starts_with("k_") && std::all_of(lower.begin() + 2, lower.end(), isAsciiLowerOrDigit)) {
    return "id";
  }
  if (lower.size() >= 6 && std::all_of(lower.begin(), lower.end(), isAsciiHexDigit)) return "hex";
  std::string out;
  out.reserve(lower.size() + 2);
  bool separated = false;
  const auto word = [&out, &separated](char c) {
    if (separated && !out.empty()) out += '_';
    separated = false;
    out += c;
  };
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = lower[i];
    if (c == '_') {
      separated = true;
    } else if (isAsciiDigit(c)) {
      while (i + 1 < lower.size() && isAsciiDigit(lower[i + 1])) ++i;
      separated = true;
      word('n');
      separated = true;
    } else {
      word(c);
    }
  }
  return out;
}

}  // namespace

ConsoleLevel severityClassOf(int level) {
  if (level < 500) return ConsoleLevel::trace;
  if (level < 800) return ConsoleLevel::debug;
  if (level < 900) return ConsoleLevel::info;
  if (level < 1000) return ConsoleLevel::warning;
  if (level < 1200) return ConsoleLevel::error;
  return ConsoleLevel::fatal;
}

std::string_view cloudSeverityOf(ConsoleLevel severity) {
  switch (severity) {
    case ConsoleLevel::trace:
    case ConsoleLevel::debug: return "DEBUG";
    case ConsoleLevel::info: return "INFO";
    case ConsoleLevel::warning: return "WARNING";
    case ConsoleLevel::error: return "ERROR";
    case ConsoleLevel::fatal: return "CRITICAL";
  }
  return "DEFAULT";
}

std::string normalizeFailureText(std::string_view text) {
  std::u32string value;
  if (std::optional<std::string> word = normalizedWord(text)) {
    value.assign(word->begin(), word->end());
  } else {
    value = base::unicode::to_lower(base::utf8_to_u32(text));
    // A function, not a template: the replacements hold no group references,
    // and a template would be parsed anew on every call.
    for (const Rule& rule : rules()) {
      rule.pattern.replace_in_place(value, [&rule](const base::Match&) { return rule.replacement; });
    }
  }
  if (value.empty()) return "unknown";
  if (value.size() > kMaxFailureTextChars) {
    value.resize(kMaxFailureTextChars);
    if (value.back() == U'_') value.pop_back();
  }
  return base::u32_to_utf8(value);
}

std::string errorTypeName(const std::exception_ptr& error) {
  if (!error) return {};
  std::string name = base::failure_type(error);
  // The class's own name: what follows the last "::" outside template
  // arguments.
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name.compare(i, 2, "::") == 0) start = i + 2;
  }
  return name.substr(start);
}

std::string failureSignatureOf(const std::optional<std::string>& code, const std::exception_ptr& error) {
  if (code) {
    const std::string trimmed = stripped(*code);
    if (!trimmed.empty()) return normalizeFailureText(trimmed);
  }
  if (error) {
    if (std::optional<std::string> failureCode = failureCodeOf(error)) return *failureCode;
  }
  if (!error) return "unclassified";
  std::string name = errorTypeName(error);
  const std::size_t open = name.find('<');
  const std::size_t close = name.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open) name.erase(open, close - open + 1);
  return normalizeFailureText(snakeCase(name));
}

base::Json filterLogLabels(const base::Json& labels) {
  if (!labels.is_object()) return base::Json::object();
  base::Json kept = base::json_object_with_room(labels.size());
  for (const auto& [key, value] : labels.items()) {
    if (std::find(kLogLabelAllowList.begin(), kLogLabelAllowList.end(), key) == kLogLabelAllowList.end()) continue;
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (!text.empty()) text = base::scrub_pii(text);
    text = stripped(text);
    if (text.empty()) continue;
    kept[key] = firstChars(std::move(text), kMaxLogLabelChars);
  }
  return kept;
}

base::Json scrubLogValue(const LogValue& value) {
  return std::visit([](const auto& held) { return base::scrub_pii_strings(base::Json(held)); }, value);
}

CloudLogParts buildCloudLogParts(const std::exception_ptr& error, int level, std::string_view loggerName,
                                 std::string_view recordMessage, const StructuredLogMessage* structured,
                                 const std::optional<std::string>& stackTrace) {
  const std::string text = structured ? structured->message : std::string(recordMessage);
  const std::string scrubbed = base::scrub_pii(text);
  CloudLogParts parts;
  if (!loggerName.empty()) {
    // Appends: g++ 12 -O3 reports a false overrun for "[" + name.
    parts.message.reserve(loggerName.size() + 3 + scrubbed.size());
    parts.message += '[';
    parts.message += loggerName;
    parts.message += "] ";
  }
  parts.message += scrubbed;
  const std::optional<std::string> code = structured ? structured->code : std::nullopt;
  const std::string signature = failureSignatureOf(code, error);
  if (level >= 900) {
    base::Json labels = base::json_object_with_room(4 + (structured ? structured->context.size() : 0));
    labels["failure_signature"] = signature;
    labels["failure_type"] = error ? errorTypeName(error) : std::string("log");
    if (code) labels["code"] = *code;
    if (!loggerName.empty()) labels["tag"] = std::string(loggerName);
    if (structured) {
      for (const auto& [key, value] : structured->context) labels[key] = value;
    }
    parts.labels = filterLogLabels(labels);
  }
  // The fields below, the data, and the listener's two suppression fields.
  parts.payload = base::json_object_with_room(6 + (structured ? structured->data.size() : 0));
  parts.payload["loggerName"] = std::string(loggerName);
  if (signature == "unclassified") parts.payload["failure_detail"] = normalizeFailureText(text);
  if (error) parts.payload["error"] = base::scrub_pii(errorText(error));
  if (stackTrace) {
    std::string lines;
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < kStackTraceLines && at <= stackTrace->size()) {
      const std::size_t end = std::min(stackTrace->find('\n', at), stackTrace->size());
      if (count > 0) lines += '\n';
      lines.append(*stackTrace, at, end - at);
      ++count;
      at = end + 1;
    }
    parts.payload["stackTrace"] = lines;
  }
  if (structured) {
    for (const auto& [key, value] : structured->data) parts.payload[key] = scrubLogValue(value);
  }
  return parts;
}

FailureDeduper::Verdict FailureDeduper::check(const std::string& key, TimePoint now) {
  const auto found = slots_.find(key);
  if (found == slots_.end()) {
    if (slots_.size() >= kMaxKeys) {
      auto oldest = slots_.begin();
      for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        if (it->second.windowStart < oldest->second.windowStart ||
            (it->second.windowStart == oldest->second.windowStart && it->second.added < oldest->second.added)) {
          oldest = it;
        }
      }
      slots_.erase(oldest);
    }
    slots_.emplace(key, Slot{now, 1, 0, nextAdded_++});
    return {true, 0};
  }
  Slot& slot = found->second;
  if (now - slot.windowStart >= kWindow) {
    const int suppressed = slot.suppressedInWindow;
    slot.windowStart = now;
    slot.countInWindow = 1;
    slot.suppressedInWindow = 0;
    return {true, suppressed};
  }
  if (slot.countInWindow >= kMaxPerWindow) {
    ++slot.suppressedInWindow;
    return {false, 0};
  }
  ++slot.countInWindow;
  return {true, 0};
}

}  // namespace app
