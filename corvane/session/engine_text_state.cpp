#include "corvane/session/engine_text_state.h"

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/config/config.h"

namespace corvane {

namespace {

// Lower-cased words of `phrase`, split at the engine's whitespace.
std::vector<std::string> words_of(const std::string& phrase) {
  const std::u32string lowered = base::unicode::to_lower(base::utf8_to_u32(phrase));
  std::vector<std::string> words;
  std::u32string word;
  for (char32_t c : lowered) {
    if (base::unicode::is_whitespace(c)) {
      if (!word.empty()) words.push_back(base::u32_to_utf8(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(base::u32_to_utf8(word));
  return words;
}

std::string join(const std::vector<std::string>& words, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

}  // namespace

BoundaryConfig BoundaryConfig::from_env() {
  BoundaryConfig config;
  config.command_hold_ms = env_int("COMMAND_HOLD_MS", 900, 0, 5000);
  config.in_word_continuation_hold_ms = env_int("LLM_IN_WORD_CONTINUATION_HOLD_MS", 450, 0, 5000);
  config.max_age_fragment_grace_ms = env_int("LLM_MAX_AGE_FRAGMENT_GRACE_MS", 900, 0, 5000);
  return config;
}

PhrasePrefixMatcher::PhrasePrefixMatcher(std::vector<std::string> builtin_phrases)
    : builtin_(std::move(builtin_phrases)) {
  rebuild();
}

void PhrasePrefixMatcher::replace_extra_phrases(const std::vector<std::string>& phrases) {
  extra_ = phrases;
  rebuild();
}

std::int64_t PhrasePrefixMatcher::prefix_count() const { return static_cast<std::int64_t>(prefixes_.size()); }

void PhrasePrefixMatcher::rebuild() {
  prefixes_.clear();
  full_.clear();
  for (const auto* group : {&builtin_, &extra_}) {
    for (const std::string& phrase : *group) {
      const std::vector<std::string> words = words_of(phrase);
      if (words.size() < 2) continue;
      full_.insert(join(words, words.size()));
      for (std::size_t n = 1; n < words.size(); ++n) prefixes_.insert(join(words, n));
    }
  }
}

CommandHintDetector::CommandHintDetector(BoundaryConfig config, PhrasePrefixMatcher matcher)
    : config_(config), matcher_(std::move(matcher)) {}

void CommandHintDetector::set_command_starter_phrases(std::set<std::string> phrases) {
  starter_phrases_ = std::move(phrases);
  starter_phrases_configured_ = true;
}

}  // namespace corvane
