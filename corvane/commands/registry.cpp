/*
 * Turns a list of voice command definitions into the patterns, rules, maps and phrase lists that
 * text processing and command recognition look things up in. Both constructors hand over to build,
 * which fills the containers in stages: enabled commands first, then the split by behavior, then
 * the subsets, and last the patterns and maps made from those. The other member functions are
 * const: they answer from the filled containers or select phrases from them on demand. Comparisons
 * run on normalized keys, lower-cased words for whole phrases and a letters-and-digits key where
 * spacing and accents must not count, so a text has to be normalized the way its key was.
 */
#include "corvane/commands/registry.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/log.h"
#include "base/unicode.h"
#include "corvane/commands/definitions.h"
#include "corvane/commands/list_sentinels.h"
#include "corvane/commands/phrase_match.h"
#include "corvane/commands/phrase_starts.h"
#include "corvane/text/text_folding.h"

namespace corvane::commands {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.commands.registry");
  return log;
}

// The categories whose multi-word pass-through commands are caret actions
// the app recognises only as a commit of their own.
constexpr std::array kIsolatedPassThroughCategories{CommandCategory::WHITESPACE, CommandCategory::CLIENT_ACTION};
// Membership is all that is tested here; the order of the categories gives none of them precedence
// in the key term list.
constexpr std::array kKeytermPriorityCategories{
    CommandCategory::WHITESPACE, CommandCategory::CLIENT_ACTION, CommandCategory::FORMATTING,
    CommandCategory::EDITING,    CommandCategory::NAVIGATION,    CommandCategory::PARAMETERIZED,
    CommandCategory::PUNCTUATION, CommandCategory::BRACKETS};
// Compared with an already lower-cased phrase, so entries must be written in lower case to have an
// effect. The same holds for the three phrase lists that follow.
constexpr std::array<std::u32string_view, 4> kKeytermSkipPhrases{U"start dash list", U"next dash",
                                                                 U"insert dash list", U"create dash list"};
constexpr std::array<std::u32string_view, 4> kParenthesisKeytermPhrases{
    U"open parenthesis", U"open parentheses", U"close parenthesis", U"close parentheses"};
// Joiners boosted although their category is not.
constexpr std::array<std::u32string_view, 2> kJoinerKeytermPhrases{U"dash", U"hyphen"};
// Ordinary speech: withheld on streaming partials they would freeze the
// rest of a turn.
constexpr std::array<std::u32string_view, 2> kHoldbackStarterBlocklist{U"capitalize", U"copy"};
constexpr std::array kModelFormattedCategories{CommandCategory::PUNCTUATION, CommandCategory::QUOTES,
                                               CommandCategory::WHITESPACE};

template <class Range, class T>
bool contains(const Range& range, const T& value) {
  return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

// Returns owned copies of the words, so a caller may pass a temporary string.
std::vector<std::u32string> split_words(std::u32string_view text) {
  const auto pieces = split_whitespace(text);
  return std::vector<std::u32string>(pieces.begin(), pieces.end());
}

std::u32string join_words(const std::vector<std::u32string>& words) {
  std::u32string out;
  for (const std::u32string& word : words) {
    if (!out.empty()) out += U' ';
    out += word;
  }
  return out;
}

std::u32string lower(std::u32string_view text) { return base::unicode::to_lower(text); }
std::u32string stripped(std::u32string_view text) { return std::u32string(base::unicode::strip(text)); }

// JIT-compiled at first use or by prepare(), which the engine runs off its
// start-up path.
std::shared_ptr<const base::Regex> compile_ci(const std::u32string& pattern) {
  return std::make_shared<const base::Regex>(pattern,
                                             base::RegexFlags::case_insensitive | base::RegexFlags::deferred_jit);
}

// An empty trigger pattern counts as no pattern. matches_between_numbers is deliberately absent
// from the test: a command with that flag alone is simple as well, and gets a number-context rule
// in addition to its place among the simple triggers.
bool is_simple(const VoiceCommandDef& command) {
  const bool has_pattern = command.trigger_pattern() && !command.trigger_pattern()->empty();
  return !command.requires_preceding_number() && !command.requires_surrounding_numbers() && !has_pattern;
}

bool needs_number_context(const VoiceCommandDef& command) {
  return command.requires_preceding_number() || command.requires_surrounding_numbers() ||
         command.matches_between_numbers();
}

// First whitespace-separated word of the trigger, lower-cased, unless it is
// a contextual candidate. Holding dispatch for those would treat every
// lexical "colon" as a pending command.
void add_first_word(std::set<std::u32string>& out, const VoiceCommandDef& command) {
  // Only the first word is looked at, and the ambiguity test sees its lower-cased form. A trigger
  // whose first word is ambiguous adds nothing, even if its later words would be distinctive.
  const auto words = split_whitespace(command.trigger_phrase());
  if (words.empty()) return;
  std::u32string first = lower(words.front());
  if (!contains(AMBIGUOUS_CANDIDATE_WORDS, first)) out.insert(std::move(first));
}

}  // namespace

// Blank triggers and triggers containing '<' are refused. Such commands stay in the registry but
// are left out of the phrase pattern, the multi-word phrases and the literal keys.
bool is_speakable_command_trigger(std::u32string_view trigger) {
  const std::u32string_view trimmed = base::unicode::strip(trigger);
  return !trimmed.empty() && trimmed.find(U'<') == std::u32string_view::npos;
}

// Punctuation becomes a blank instead of being deleted, so it separates words: "Next,number" gives
// "next" and "number", not "nextnumber". Accents are kept; callers that compare dictated text fold
// it first.
std::vector<std::u32string> command_words(std::u32string_view text) {
  std::u32string spaced(text);
  for (char32_t& c : spaced) {
    if (!base::unicode::is_word_char(c) && !base::unicode::is_whitespace(c)) c = U' ';
  }
  return split_words(lower(spaced));
}

std::vector<std::u32string> leading_command_words(std::u32string_view text, std::size_t limit) {
  // Words are runs of word characters. The text is cut where the last
  // wanted word ends: the character there becomes a blank, and lower-casing
  // reads no context across a blank, so the words in front come out as they
  // do from the whole text.
  std::size_t seen = 0;
  std::size_t i = 0;
  // With limit 2, "new, line here" stops at offset 9, right behind "line", and command_words gets
  // "new, line". A limit of 0 leaves the offset at 0 and gives no words.
  while (i < text.size() && seen < limit) {
    while (i < text.size() && !base::unicode::is_word_char(text[i])) ++i;
    // Only separators were left, so there is no further word to count.
    if (i == text.size()) break;
    while (i < text.size() && base::unicode::is_word_char(text[i])) ++i;
    ++seen;
  }
  return command_words(text.substr(0, i));
}

// Folding comes before the filter, or an accented letter would be dropped instead of becoming its
// base letter: "Côlon" gives "colon". Blanks vanish too, so "New Line" and "newline" share a key.
// Text without any Latin letter or digit gives an empty key, which callers may have to test for.
std::u32string spelling_key(std::u32string_view text) {
  const std::u32string folded = lower(fold_diacritics(text));
  std::u32string key;
  for (const char32_t c : folded) {
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) key += c;
  }
  return key;
}

// Patterns are compared by their source text because two registries compile their own objects for
// the same rule; comparing the pointers would make equal rules differ. Both pattern pointers must
// be set.
bool NumberContextRule::operator==(const NumberContextRule& other) const {
  return pattern->pattern() == other.pattern->pattern() && replacement == other.replacement &&
         command == other.command;
}

bool PatternRule::operator==(const PatternRule& other) const {
  return pattern->pattern() == other.pattern->pattern() && replacement == other.replacement &&
         command == other.command;
}

CommandRegistry::CommandRegistry(RegistryOptions options) {
  build(commands_for_colon_mode(options.colon_mode), options.client_owned_triggers);
}

// Here the commands come from the caller, so options.colon_mode is not read; only the client-owned
// triggers are.
CommandRegistry::CommandRegistry(std::vector<VoiceCommandDef> commands, RegistryOptions options) {
  build(std::move(commands), options.client_owned_triggers);
}

// Meant to run once on empty members, since it appends throughout. The order of the stages
// matters: each reads containers filled by earlier ones, and get_parameterized_starter_phrases,
// called near the end, needs all_ complete.
void CommandRegistry::build(std::vector<VoiceCommandDef> source,
                            const std::vector<std::u32string>& client_owned_triggers) {
  // Lower-cased phrase -> spelling; the first of phrases that lower-case
  // alike keeps its place, the last gives the spelling.
  std::vector<std::pair<std::u32string, std::u32string>> client_owned;
  for (const std::u32string& phrase : client_owned_triggers) {
    std::u32string key = lower(phrase);
    const auto it = std::find_if(client_owned.begin(), client_owned.end(),
                                 [&key](const auto& entry) { return entry.first == key; });
    if (it != client_owned.end()) {
      it->second = phrase;
    } else {
      client_owned.emplace_back(std::move(key), phrase);
    }
  }
  const auto is_client_owned = [&client_owned](const std::u32string& key) {
    return std::any_of(client_owned.begin(), client_owned.end(),
                       [&key](const auto& entry) { return entry.first == key; });
  };

  std::set<std::u32string> known;
  for (VoiceCommandDef& command : source) {
    // A disabled command is skipped before its key is recorded as known. If the client owns the
    // same phrase, the loop after this one therefore still adds it as a client action.
    if (!command.enabled()) continue;
    // Taken before the command may be moved into all_ below, after which its trigger phrase can no
    // longer be relied on.
    std::u32string key = lower(command.trigger_phrase());
    if (is_client_owned(key)) {
      // Client ownership overrides the defined behavior: as a pass-through command it stays out of
      // replaceable_, so no replacement rule or map entry is made from it.
      all_.push_back(command.with_behavior(CommandBehavior::PASS_THROUGH));
    } else {
      all_.push_back(std::move(command));
    }
    known.insert(std::move(key));
  }
  // Phrases the client owns that no enabled command covers become commands of their own, placed
  // after the defined ones.
  for (const auto& [key, phrase] : client_owned) {
    if (known.count(key) != 0) continue;
    all_.emplace_back(VoiceCommandFields{.trigger_phrase = phrase,
                                         .category = CommandCategory::CLIENT_ACTION,
                                         .behavior = CommandBehavior::PASS_THROUGH});
  }

  for (const VoiceCommandDef& command : all_) {
    (command.behavior() == CommandBehavior::REPLACE_TEXT ? replaceable_ : pass_through_).push_back(command);
  }
  // The three subsets can overlap. A command with a custom pattern that also matches between
  // numbers is in the last two, for instance, and both passes then have a rule for it.
  for (const VoiceCommandDef& command : replaceable_) {
    if (is_simple(command)) simple_commands_.push_back(command);
    if (needs_number_context(command)) number_context_commands_.push_back(command);
    if (command.trigger_pattern()) pattern_commands_.push_back(command);
  }

  std::vector<std::u32string> simple_triggers;
  for (const VoiceCommandDef& command : simple_commands_) simple_triggers.push_back(command.trigger_phrase());
  simple_pattern_ = phrase_pattern(simple_triggers);
  std::vector<std::u32string> speakable_triggers;
  for (const VoiceCommandDef& command : all_) {
    if (is_speakable_command_trigger(command.trigger_phrase())) speakable_triggers.push_back(command.trigger_phrase());
  }
  // Covers pass-through commands too, unlike simple_pattern_. The pattern and the phrase starts
  // are built from the same list so that they describe the same triggers.
  trigger_phrase_pattern_ = phrase_pattern(speakable_triggers);
  trigger_phrase_starts_ = std::make_shared<const PhraseStarts>(speakable_triggers);

  for (const VoiceCommandDef& command : number_context_commands_) {
    // The trigger is escaped so that punctuation in it matches literally. The replacement text
    // goes into the template as it stands, so template escapes in it take effect. A command
    // without one gets an empty symbol, and its rule simply removes the trigger.
    const std::u32string trigger = regex_escape(command.trigger_phrase());
    const std::u32string symbol = command.replacement_text().value_or(U"");
    const auto add = [&](const std::u32string& pattern, std::u32string templ) {
      number_context_rules_.push_back(NumberContextRule{compile_ci(pattern), std::move(templ), command});
    };
    // Surrounding numbers take precedence when a command sets both requirements. The operand
    // pattern must contain no capturing group of its own, because "\2" has to be the number after
    // the trigger.
    if (command.requires_surrounding_numbers()) {
      // The look-arounds keep the operands whole, so an operand shape of at
      // most three digits never takes the tail of a year.
      const std::u32string& operand = command.surrounding_number_pattern();
      add(U"(?<!\\d)(" + operand + U")\\s+" + trigger + U"\\s+(" + operand + U")(?!\\d)", U"\\1" + symbol + U"\\2");
    } else if (command.requires_preceding_number()) {
      // With a prefix symbol "$" and the trigger "dollars", "2.5 dollars" becomes "$2.5"; without
      // the optional fraction only "5 dollars" would match and give "2.$5". The closing word
      // boundary keeps a trigger "percent" from matching the start of "percentage".
      const std::u32string pattern = U"(\\d+(?:\\.\\d+)?)\\s+" + trigger + U"\\b";
      add(pattern, command.is_prefix_symbol() ? symbol + U"\\1" : U"\\1" + symbol);
    }
    // Independent of the branches above, so a command can get a second rule, tried after its
    // first. Whitespace is optional here: with the trigger "dash" and the symbol "-", both "10
    // dash 20" and "10dash20" become "10-20".
    if (command.matches_between_numbers()) {
      add(U"(\\d+)\\s*" + trigger + U"\\s*(\\d+)", U"\\1" + symbol + U"\\2");
    }
  }

  // Each custom pattern is compiled once and shared by its rule and the
  // whole-text test.
  std::unordered_map<std::u32string, std::shared_ptr<const base::Regex>> compiled;
  const auto compiled_pattern = [&compiled](const std::u32string& pattern) {
    // A new key creates an empty slot, which the next line fills; later requests for the same
    // pattern text share that object.
    auto& slot = compiled[pattern];
    if (!slot) slot = compile_ci(pattern);
    return slot;
  };
  for (const VoiceCommandDef& command : pattern_commands_) {
    // pattern_commands_ also takes in commands whose pattern is present but empty, and those are
    // dropped here. An empty replacement text is still a replacement: such a rule is kept and
    // deletes what it matches.
    if (command.trigger_pattern()->empty() || !command.replacement_text()) continue;
    pattern_rules_.push_back(
        PatternRule{compiled_pattern(*command.trigger_pattern()), *command.replacement_text(), command});
  }

  for (const VoiceCommandDef& command : simple_commands_) {
    // A simple command without a replacement text is still part of simple_pattern_ but gets no map
    // entry, so looking up a matched trigger can find nothing.
    if (!command.replacement_text()) continue;
    replacement_map_[lower(command.trigger_phrase())] = *command.replacement_text();
    // The last definition wins for a repeated key. Keys collide more easily here than in
    // replacement_map_: "new line" and "newline" are two entries there and one here.
    replacement_by_spelling_[spelling_key(command.trigger_phrase())] = *command.replacement_text();
  }
  for (const std::u32string_view trigger : CLOSING_QUOTE_TRIGGERS) {
    std::u32string key(trigger);
    // The map keys are lower-cased, so a closing-quote trigger must be listed in lower case to be
    // found. One that the client owns, or that has no simple replacement, is left out.
    if (replacement_map_.count(key) != 0) closing_quote_spellings_.insert(std::move(key));
  }

  for (const VoiceCommandDef& command : all_) {
    const std::u32string& trigger = command.trigger_phrase();
    if (is_speakable_command_trigger(trigger) && split_whitespace(trigger).size() >= 2) {
      multi_word_phrases_.push_back(trigger);
    }
  }
  // Taken from all commands, so pass-through commands with a pattern are recognised as well,
  // although they have no pattern rule.
  for (const VoiceCommandDef& command : all_) {
    if (command.trigger_pattern() && !command.trigger_pattern()->empty()) {
      command_fullmatch_patterns_.push_back(compiled_pattern(*command.trigger_pattern()));
    }
  }
  for (const std::u32string& phrase : get_parameterized_starter_phrases()) {
    if (!phrase.empty()) parameterized_starter_tokens_.push_back(split_words(lower(phrase)));
  }
  for (const std::vector<std::u32string>& starter : parameterized_starter_tokens_) {
    longest_command_words_ = std::max(longest_command_words_, starter.size());
  }
  for (const VoiceCommandDef& command : all_) {
    if (is_speakable_command_trigger(command.trigger_phrase())) {
      const std::vector<std::u32string> words = command_words(command.trigger_phrase());
      // leading_words depends on this being at least the word count of every literal key and
      // starter. A key added without raising it could be cut short and never match.
      longest_command_words_ = std::max(longest_command_words_, words.size());
      literal_trigger_keys_.insert(join_words(words));
    }
  }

  logger().info(
      "CommandRegistry: {} commands ({} replaceable, {} pass-through, {} simple patterns, {} number-context rules, "
      "{} pattern rules, {} multi-word hold phrases)",
      all_.size(), replaceable_.size(), pass_through_.size(), simple_commands_.size(), number_context_rules_.size(),
      pattern_rules_.size(), multi_word_phrases_.size());
}

// Compiles ahead of use what the replacement passes match with. Whole-text patterns that share an
// object with a pattern rule are covered by it; the others wait for their first use.
void CommandRegistry::prepare() const {
  simple_pattern_->prepare();
  trigger_phrase_pattern_->prepare();
  for (const NumberContextRule& rule : number_context_rules_) rule.pattern->prepare();
  for (const PatternRule& rule : pattern_rules_) rule.pattern->prepare();
}

// The result is the replacement text, not the trigger, so different triggers that write the same
// text get the same key. Spacing does not count: the words "new" and "line" also find a trigger
// "newline".
std::optional<std::u32string> CommandRegistry::canonical_command_key(const std::vector<std::u32string>& words) const {
  const auto it = replacement_by_spelling_.find(spelling_key(join_words(words)));
  if (it == replacement_by_spelling_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::vector<std::u32string>> CommandRegistry::starter_with_argument(
    const std::vector<std::u32string>& words) const {
  for (const std::vector<std::u32string>& starter : parameterized_starter_tokens_) {
    // The text must be longer than the starter, since a starter alone has no argument. The size
    // test also keeps std::equal from reading past the end of words. Starters are tried in
    // registry order, so the first that fits wins, not the longest.
    if (starter.empty() || words.size() <= starter.size()) continue;
    if (std::equal(starter.begin(), starter.end(), words.begin())) return starter;
  }
  return std::nullopt;
}

// Any of three tests is enough: a custom pattern matching the whole text, a starter followed by at
// least one word, or the exact words of a trigger. The patterns see the punctuation of the text,
// while the other two see only lower-cased words, so "New line." still equals the trigger "new
// line".
bool CommandRegistry::is_voice_command_only(std::u32string_view text) const {
  const std::u32string raw = fold_diacritics(base::unicode::strip(text));
  if (raw.empty()) return false;
  for (const auto& pattern : command_fullmatch_patterns_) {
    if (pattern->full_match(raw)) return true;
  }
  const std::vector<std::u32string> words = leading_words(raw);
  if (starter_with_argument(words)) return true;
  return literal_trigger_keys_.count(join_words(words)) != 0;
}

std::vector<std::u32string> CommandRegistry::leading_words(std::u32string_view text) const {
  // One word more than any trigger or starter holds: such a text joins to
  // no trigger's words and is longer than every starter, as the whole text
  // would be.
  return leading_command_words(text, longest_command_words_ + 1);
}

std::optional<std::vector<std::u32string>> CommandRegistry::parameterized_starter(std::u32string_view text) const {
  const std::vector<std::u32string> words = leading_words(fold_diacritics(text));
  // A complete trigger wins over a starter that begins it. With a starter "select" and a trigger
  // "select all", the text "select all" yields nothing here, while "select all patients" yields
  // the starter.
  if (literal_trigger_keys_.count(join_words(words)) != 0) return std::nullopt;
  return starter_with_argument(words);
}

std::vector<std::u32string> CommandRegistry::get_multi_word_phrases() const { return multi_word_phrases_; }

std::vector<std::u32string> CommandRegistry::get_pass_through_structural_phrases() const {
  std::vector<std::pair<std::size_t, std::u32string>> selected;
  for (const VoiceCommandDef& command : pass_through_) {
    if (!contains(kIsolatedPassThroughCategories, command.category())) continue;
    const std::size_t count = split_whitespace(command.trigger_phrase()).size();
    if (count >= 2) selected.emplace_back(count, command.trigger_phrase());
  }
  // Phrases with more words come first, so a caller trying them in turn meets a phrase before any
  // shorter one that begins it. Equal counts keep registry order.
  std::stable_sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::u32string> out;
  for (auto& entry : selected) out.push_back(std::move(entry.second));
  return out;
}

// The two empty-looking results differ: nullopt means the text is no such command, an empty string
// means it is one that types nothing. Spacing, case and accents are ignored in the comparison.
std::optional<std::u32string> CommandRegistry::carried_out_typed_text(std::u32string_view text) const {
  const std::u32string key = spelling_key(text);
  // Without this, text made only of punctuation would equal any trigger whose key is empty too.
  if (key.empty()) return std::nullopt;
  for (const VoiceCommandDef& command : pass_through_) {
    if (!contains(kIsolatedPassThroughCategories, command.category())) continue;
    if (spelling_key(command.trigger_phrase()) != key) continue;
    // The category alone decides, so every whitespace command found here yields exactly one
    // newline, whatever its phrase.
    if (command.category() == CommandCategory::WHITESPACE) return U"\n";
    return std::u32string();
  }
  return std::nullopt;
}

bool CommandRegistry::is_keyterm_candidate(const VoiceCommandDef& command) const {
  return contains(kKeytermPriorityCategories, command.category()) ||
         contains(kJoinerKeytermPhrases, lower(stripped(command.trigger_phrase())));
}

std::vector<std::u32string> CommandRegistry::get_keyterm_phrases() const {
  // Pointers into all_ avoid copying the definitions; they hold because all_ does not change
  // during the call.
  std::vector<const VoiceCommandDef*> candidates;
  for (const VoiceCommandDef& command : all_) {
    if (is_keyterm_candidate(command)) candidates.push_back(&command);
  }
  // Multi-word phrases go ahead of single words, and the stable sort keeps registry order within
  // each group. Deduplication follows the sort, so of two equal phrases the first in this order
  // gives the spelling.
  std::stable_sort(candidates.begin(), candidates.end(), [](const VoiceCommandDef* a, const VoiceCommandDef* b) {
    const auto rank = [](const VoiceCommandDef* c) { return split_whitespace(c->trigger_phrase()).size() >= 2 ? 0 : 1; };
    return rank(a) < rank(b);
  });
  std::set<std::u32string> taken;
  std::vector<std::u32string> out;
  for (const VoiceCommandDef* command : candidates) {
    std::u32string phrase = stripped(command->trigger_phrase());
    if (!is_speakable_command_trigger(phrase)) continue;
    std::u32string key = lower(phrase);
    if (taken.count(key) != 0 || contains(kKeytermSkipPhrases, key)) continue;
    // Only the four canonical parenthesis phrases of the brackets family:
    // the provider's keyterm cap keeps room for macros and the dictionary.
    if (command->category() == CommandCategory::BRACKETS && !contains(kParenthesisKeytermPhrases, key)) continue;
    // Recorded only once the phrase has passed every test. A phrase refused as a bracket command
    // does not block the same phrase under another category.
    taken.insert(std::move(key));
    out.push_back(std::move(phrase));
  }
  return out;
}

// Keeps the order of the input and, among phrases that differ only in case or outer whitespace,
// the spelling of the first.
std::vector<std::u32string> CommandRegistry::dedup_speakable(const std::vector<const VoiceCommandDef*>& commands) const {
  std::set<std::u32string> taken;
  std::vector<std::u32string> out;
  for (const VoiceCommandDef* command : commands) {
    std::u32string phrase = stripped(command->trigger_phrase());
    if (!is_speakable_command_trigger(phrase)) continue;
    if (!taken.insert(lower(phrase)).second) continue;
    out.push_back(std::move(phrase));
  }
  return out;
}

// build calls this before the registry is complete, so it may read nothing but all_.
std::vector<std::u32string> CommandRegistry::get_parameterized_starter_phrases() const {
  std::vector<const VoiceCommandDef*> selected;
  for (const VoiceCommandDef& command : all_) {
    if (command.category() == CommandCategory::PARAMETERIZED) selected.push_back(&command);
  }
  return dedup_speakable(selected);
}

std::vector<std::u32string> CommandRegistry::get_holdback_starter_phrases() const {
  std::vector<std::u32string> out;
  for (std::u32string& phrase : get_parameterized_starter_phrases()) {
    // The blocklist check reads the phrase before it is moved out of the temporary list.
    if (!contains(kHoldbackStarterBlocklist, lower(phrase))) out.push_back(std::move(phrase));
  }
  return out;
}

std::vector<std::u32string> CommandRegistry::get_newline_command_phrases() const {
  std::vector<const VoiceCommandDef*> selected;
  for (const VoiceCommandDef& command : all_) {
    // Every whitespace command is taken as a newline command except "space bar", which is excluded
    // by name; another trigger that makes no new line would need the same treatment.
    if (command.category() == CommandCategory::WHITESPACE && lower(stripped(command.trigger_phrase())) != U"space bar") {
      selected.push_back(&command);
    }
  }
  return dedup_speakable(selected);
}

std::vector<std::u32string> CommandRegistry::get_model_formatted_trigger_phrases() const {
  std::set<std::u32string> taken;
  std::vector<std::u32string> out;
  for (const VoiceCommandDef& command : all_) {
    std::u32string phrase = stripped(command.trigger_phrase());
    if (phrase.empty() || !contains(kModelFormattedCategories, command.category())) continue;
    // Triggers that need a number beside them are left out, as they are no command when spoken
    // alone. matches_between_numbers does not exclude a command, since its trigger can work
    // without numbers too.
    if (command.requires_surrounding_numbers() || command.requires_preceding_number()) continue;
    if (!taken.insert(lower(phrase)).second) continue;
    out.push_back(std::move(phrase));
  }
  return out;
}

std::set<std::u32string> CommandRegistry::get_all_command_first_words() const {
  std::set<std::u32string> out;
  for (const VoiceCommandDef& command : all_) add_first_word(out, command);
  return out;
}

// These are the simple triggers that continue a list and so depend on one being active. The keys
// of replacement_map_ are already lower-cased, which the comparison with the ungated triggers
// relies on.
std::set<std::u32string> CommandRegistry::get_gated_list_continuation_phrases() const {
  std::set<std::u32string> out;
  for (const auto& [key, replacement] : replacement_map_) {
    if (is_list_continuation(replacement) && !contains(UNGATED_LIST_CONTINUATION_TRIGGERS, key)) out.insert(key);
  }
  return out;
}

// The same selection as get_all_command_first_words, limited to commands that are passed through
// instead of replaced.
std::set<std::u32string> CommandRegistry::get_action_command_first_words() const {
  std::set<std::u32string> out;
  for (const VoiceCommandDef& command : pass_through_) add_first_word(out, command);
  return out;
}

std::set<std::u32string> CommandRegistry::get_punctuation_command_first_words() const {
  std::set<std::u32string> out;
  for (const VoiceCommandDef& command : all_) {
    const std::u32string& trigger = command.trigger_phrase();
    // Only replaceable one-word triggers usable without numbers remain. Unlike add_first_word, no
    // ambiguous words are filtered out, so a word such as "colon" is kept if it is defined that
    // way.
    if (trigger.empty() || command.category() != CommandCategory::PUNCTUATION ||
        command.behavior() != CommandBehavior::REPLACE_TEXT || trigger.find(U' ') != std::u32string::npos ||
        command.requires_surrounding_numbers() || command.requires_preceding_number()) {
      continue;
    }
    out.insert(lower(trigger));
  }
  return out;
}

}  // namespace corvane::commands
