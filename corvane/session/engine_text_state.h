#pragma once
// The text-side state the engine hands to the command router before the
// text pipeline itself is built: the boundary detector's command hints (its
// configured first words, starter phrases, command hold and the multi-word
// command prefix set). The boundary decisions that read them belong to the
// text pipeline.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "corvane/commands/prefix_matcher.h"
#include "corvane/intake/commit_boundary.h"

namespace corvane {

// The commit-boundary settings the engine adjusts: COMMAND_HOLD_MS (900,
// 0..5000), LLM_IN_WORD_CONTINUATION_HOLD_MS (450, 0..5000),
// LLM_MAX_AGE_FRAGMENT_GRACE_MS (900, 0..5000).
struct BoundaryConfig {
  std::int64_t command_hold_ms = 900;
  std::int64_t in_word_continuation_hold_ms = 450;
  std::int64_t max_age_fragment_grace_ms = 900;

  static BoundaryConfig from_env();
  bool operator==(const BoundaryConfig&) const = default;
};

// Multi-word command phrases (built-in and the client's macro phrases): each
// phrase of two or more words, lower-cased and single-spaced, goes into the
// full set, and each proper leading part (its first 1 to n-1 words) into the
// prefix set.
class PhrasePrefixMatcher final : public commands::CommandPrefixMatcher {
 public:
  explicit PhrasePrefixMatcher(std::vector<std::string> builtin_phrases = {});

  void replace_extra_phrases(const std::vector<std::string>& phrases) override;
  std::int64_t prefix_count() const override;

  const std::set<std::string>& prefixes() const { return prefixes_; }
  const std::set<std::string>& full_phrases() const { return full_; }

 private:
  void rebuild();

  std::vector<std::string> builtin_;
  std::vector<std::string> extra_;
  std::set<std::string> prefixes_;
  std::set<std::string> full_;
};

class CommandHintDetector final : public CommitBoundaryDetector {
 public:
  CommandHintDetector(BoundaryConfig config, PhrasePrefixMatcher matcher);

  BoundaryConfig& config() { return config_; }
  const BoundaryConfig& config() const { return config_; }

  const std::set<std::string>& command_first_words() const override { return first_words_; }
  void set_command_first_words(std::set<std::string> words) override { first_words_ = std::move(words); }
  const std::set<std::string>& command_starter_phrases() const override { return starter_phrases_; }
  void set_command_starter_phrases(std::set<std::string> phrases) override;
  bool starter_phrases_configured() const { return starter_phrases_configured_; }
  std::int64_t command_hold_ms() const override { return config_.command_hold_ms; }
  void set_command_hold_ms(std::int64_t hold_ms) override { config_.command_hold_ms = hold_ms; }
  commands::CommandPrefixMatcher& command_prefix_matcher() override { return matcher_; }

 private:
  BoundaryConfig config_;
  PhrasePrefixMatcher matcher_;
  std::set<std::string> first_words_;
  std::set<std::string> starter_phrases_;
  bool starter_phrases_configured_ = false;
};

}  // namespace corvane
