#pragma once
// Word runs written as UTF-8 text for the turn-merge tests, and the
// canonicaliser the engine hands the merge: its command registry's.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "corvane/commands/registry.h"
#include "corvane/text/text_tokens.h"
#include "corvane/turns/turn_reconcile_merge.h"

namespace corvane::test {

inline std::vector<std::u32string> words(std::string_view text) {
  return whitespace_words(base::utf8_to_u32(text));
}

inline std::string utf8(std::u32string_view text) { return base::u32_to_utf8(text); }

inline std::string utf8(const std::vector<std::u32string>& run) {
  std::string out;
  for (const auto& word : run) {
    if (!out.empty()) out += ' ';
    out += base::u32_to_utf8(word);
  }
  return out;
}

inline RunCanonicalizer command_canonicalizer() {
  static const auto registry = std::make_shared<const commands::CommandRegistry>();
  return [registry = registry](const std::vector<std::u32string>& run) { return registry->canonical_command_key(run); };
}

}  // namespace corvane::test
