#pragma once
// The session's compiled index of voice commands.
//
// A registry takes the command table (the built-in one by default), splits
// it by behaviour and matching style and compiles, once, the patterns, rule
// lists, maps and phrase sets that the text pipeline, the dispatch hold and
// the recognition clients read. It never changes after construction, so it
// is shared as std::shared_ptr<const CommandRegistry> and read from any
// thread without locks; a change of session policy builds a new one. The
// patterns are checked at construction; their JIT compilation, most of the
// cost of building, happens at their first match or in prepare().
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/regex.h"
#include "corvane/commands/models.h"
#include "corvane/records/colon_mode.h"

namespace corvane::commands {

class PhraseStarts;

// List continuations exempt from the list-continuation gate, so that they
// can open a list in prose: "next number" and nothing else.
inline constexpr std::u32string_view UNGATED_LIST_CONTINUATION_TRIGGERS[] = {U"next number"};

// Bare words whose reading as a word or a mark is decided later by the
// contextual punctuation rules; the first-word sets leave them out.
inline constexpr std::u32string_view AMBIGUOUS_CANDIDATE_WORDS[] = {U"colon", U"period", U"quote"};

// True when `trigger`, trimmed, is not empty and holds no "<": a phrase a
// user says rather than a placeholder such as "number <N>".
bool is_speakable_command_trigger(std::u32string_view trigger);

// The words of `text` for matching a trigger: every character that is
// neither a word character nor whitespace becomes a space, then the text is
// lower-cased and split at whitespace.
std::vector<std::u32string> command_words(std::u32string_view text);

// The first `limit` of command_words(text) (all of them when there are no
// more), reading only the part of `text` that holds them.
std::vector<std::u32string> leading_command_words(std::u32string_view text, std::size_t limit);

// A spelling that ignores case, punctuation, spaces and accents: folded,
// lower-cased, and reduced to a-z and 0-9 ("Close parentheses." ->
// "closeparentheses").
std::u32string spelling_key(std::u32string_view text);

// A number-aware rule: a pattern and a template around the command's symbol.
struct NumberContextRule {
  std::shared_ptr<const base::Regex> pattern;
  std::u32string replacement;
  VoiceCommandDef command;

  // Patterns compare by their source (all are compiled case-insensitive).
  bool operator==(const NumberContextRule& other) const;
};

// A custom-pattern command: its compiled trigger pattern and its
// replacement text as template.
struct PatternRule {
  std::shared_ptr<const base::Regex> pattern;
  std::u32string replacement;
  VoiceCommandDef command;

  bool operator==(const PatternRule& other) const;
};

struct RegistryOptions {
  // Picks the built-in table; ignored when a command list is given.
  ColonCommandMode colon_mode = ColonCommandMode::STANDARD;
  // Phrases the app carries out itself as caret actions this session: they
  // stay literal and are isolated into their own commit.
  std::vector<std::u32string> client_owned_triggers = {};
};

class CommandRegistry {
 public:
  // Indexes the built-in table for `options.colon_mode`.
  explicit CommandRegistry(RegistryOptions options = {});
  // Indexes `commands` as given. Throws base::RegexError when a trigger
  // pattern or an operand pattern does not compile.
  explicit CommandRegistry(std::vector<VoiceCommandDef> commands, RegistryOptions options = {});

  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;

  // JIT-compiles every pattern now, on the calling thread; matching on
  // other threads meanwhile is safe (a match waits for the pattern it runs).
  void prepare() const;

  // Every command served: the enabled input commands (a client-owned one as
  // a pass-through copy), then one client action per new client-owned phrase.
  const std::vector<VoiceCommandDef>& all_commands() const { return all_; }
  const std::vector<VoiceCommandDef>& replaceable_commands() const { return replaceable_; }
  const std::vector<VoiceCommandDef>& pass_through_commands() const { return pass_through_; }
  const std::vector<VoiceCommandDef>& simple_commands() const { return simple_commands_; }
  const std::vector<VoiceCommandDef>& number_context_commands() const { return number_context_commands_; }
  const std::vector<VoiceCommandDef>& pattern_commands() const { return pattern_commands_; }

  // One alternation over the simple triggers (replaceable, no number need,
  // no pattern).
  const base::Regex& simple_pattern() const { return *simple_pattern_; }
  // Every speakable trigger, replaceable or pass-through.
  const base::Regex& trigger_phrase_pattern() const { return *trigger_phrase_pattern_; }
  // Where a match of trigger_phrase_pattern can begin.
  const PhraseStarts& trigger_phrase_starts() const { return *trigger_phrase_starts_; }
  const std::vector<NumberContextRule>& number_context_rules() const { return number_context_rules_; }
  const std::vector<PatternRule>& pattern_rules() const { return pattern_rules_; }
  // Lower-cased simple trigger -> replacement text; a later command wins.
  const std::unordered_map<std::u32string, std::u32string>& replacement_map() const { return replacement_map_; }
  // The closing-quote triggers among replacement_map's keys: an opening and
  // a closing quote replace to the same '"', only the trigger differs.
  const std::set<std::u32string>& closing_quote_spellings() const { return closing_quote_spellings_; }

  // The replacement of the simple command these words spell, ignoring case,
  // spacing, punctuation and accents; absent when they spell none.
  std::optional<std::u32string> canonical_command_key(const std::vector<std::u32string>& words) const;

  // True when `text` is a voice command standing on its own: a custom
  // trigger pattern matching all of it, a parameterized starter with a
  // target, or exactly the words of one speakable trigger.
  bool is_voice_command_only(std::u32string_view text) const;
  // The starter's words when `text` is a parameterized command with a target
  // ("go to the plan" -> "go", "to"); absent otherwise, also for a literal
  // trigger that begins with a starter ("go to end").
  std::optional<std::vector<std::u32string>> parameterized_starter(std::u32string_view text) const;

  // Phrase sets. Each call builds a new container from the commands.
  // Speakable triggers of two or more words, as written, duplicates kept.
  std::vector<std::u32string> get_multi_word_phrases() const;
  // Multi-word pass-through triggers of the whitespace and client-action
  // categories, most words first.
  std::vector<std::u32string> get_pass_through_structural_phrases() const;
  // What the app leaves typed before the caret when it carries out a commit
  // that is exactly one pass-through trigger of those categories (compared
  // as spellings: case, spacing, punctuation and accents ignored): a line
  // break for a line command, which moves to a line start, nothing for a
  // client action. Absent for any other text: the app types it.
  std::optional<std::u32string> carried_out_typed_text(std::u32string_view text) const;
  // Triggers to bias recognition toward; multi-word phrases first.
  std::vector<std::u32string> get_keyterm_phrases() const;
  std::vector<std::u32string> get_parameterized_starter_phrases() const;
  // The starters safe to withhold on streaming partials.
  std::vector<std::u32string> get_holdback_starter_phrases() const;
  // Line-break triggers of the whitespace category ("space bar" left out).
  std::vector<std::u32string> get_newline_command_phrases() const;
  // Punctuation, quote and whitespace triggers that the recognition model
  // tends to turn into marks itself.
  std::vector<std::u32string> get_model_formatted_trigger_phrases() const;
  std::set<std::u32string> get_all_command_first_words() const;
  // Simple triggers that continue a list and obey the continuation gate.
  std::set<std::u32string> get_gated_list_continuation_phrases() const;
  // First words of the commands the app carries out instead of typing.
  std::set<std::u32string> get_action_command_first_words() const;
  // Single-word punctuation triggers that need no number.
  std::set<std::u32string> get_punctuation_command_first_words() const;

 private:
  void build(std::vector<VoiceCommandDef> source, const std::vector<std::u32string>& client_owned_triggers);
  bool is_keyterm_candidate(const VoiceCommandDef& command) const;
  std::vector<std::u32string> dedup_speakable(const std::vector<const VoiceCommandDef*>& commands) const;
  std::optional<std::vector<std::u32string>> starter_with_argument(const std::vector<std::u32string>& words) const;
  // The command words of `text` that decide whether it is a trigger or a
  // starter with its target.
  std::vector<std::u32string> leading_words(std::u32string_view text) const;

  std::vector<VoiceCommandDef> all_;
  std::vector<VoiceCommandDef> replaceable_;
  std::vector<VoiceCommandDef> pass_through_;
  std::vector<VoiceCommandDef> simple_commands_;
  std::vector<VoiceCommandDef> number_context_commands_;
  std::vector<VoiceCommandDef> pattern_commands_;
  std::shared_ptr<const base::Regex> simple_pattern_;
  std::shared_ptr<const base::Regex> trigger_phrase_pattern_;
  std::shared_ptr<const PhraseStarts> trigger_phrase_starts_;
  std::vector<NumberContextRule> number_context_rules_;
  std::vector<PatternRule> pattern_rules_;
  std::unordered_map<std::u32string, std::u32string> replacement_map_;
  std::set<std::u32string> closing_quote_spellings_;
  std::unordered_map<std::u32string, std::u32string> replacement_by_spelling_;
  std::vector<std::u32string> multi_word_phrases_;
  std::vector<std::shared_ptr<const base::Regex>> command_fullmatch_patterns_;
  std::vector<std::vector<std::u32string>> parameterized_starter_tokens_;
  std::set<std::u32string> literal_trigger_keys_;
  // The most words a literal trigger or a starter has: a text with more can
  // only be a starter with its target, decided by its first words.
  std::size_t longest_command_words_ = 0;
};

}  // namespace corvane::commands
