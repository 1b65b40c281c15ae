#pragma once
// The command prefix matcher as the command-hint configuration sees it: the
// built-in command phrases plus the phrases the client configured (its macro
// triggers), from which the prefix and full-phrase sets are built.
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::commands {

class CommandPrefixMatcher {
 public:
  virtual ~CommandPrefixMatcher() = default;

  // Replaces the configured phrases with a copy of `phrases` and rebuilds the
  // prefix and full-phrase sets from the built-in phrases plus these. The
  // built-in phrases stay. Phrases are UTF-8.
  virtual void replace_extra_phrases(const std::vector<std::string>& phrases) = 0;

  // Number of entries in the prefix set.
  virtual std::int64_t prefix_count() const = 0;
};

}  // namespace corvane::commands
