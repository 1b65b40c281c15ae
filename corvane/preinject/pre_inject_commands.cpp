#include "corvane/preinject/pre_inject_commands.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/phrase_match.h"
#include "corvane/intake/sync_slice_holds.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

bool has_letter(std::u32string_view text) { return std::any_of(text.begin(), text.end(), uc::is_letter); }

bool is_candidate_word(std::u32string_view word) {
  const std::u32string folded = uc::case_fold(word);
  return std::find(std::begin(commands::AMBIGUOUS_CANDIDATE_WORDS), std::end(commands::AMBIGUOUS_CANDIDATE_WORDS), folded) !=
         std::end(commands::AMBIGUOUS_CANDIDATE_WORDS);
}

// Whether every letter of `text` lies in a match of `pattern`, the matches
// taken left to right as a replacement of all of them takes them. Decided
// at the first letter no match covers, so prose is told by its first word
// rather than by a search of all of it. None when a match is empty (such a
// pattern is stepped through differently): the caller then replaces.
std::optional<bool> letters_all_matched(std::u32string_view text, const base::Regex& pattern) {
  std::size_t pos = 0;
  for (;;) {
    std::size_t letter = pos;
    while (letter < text.size() && !uc::is_letter(text[letter])) ++letter;
    if (letter == text.size()) return true;
    // Only a match starting before the letter or on it can cover it; the
    // first such start is where a search from `pos` would find it.
    std::optional<base::Match> match;
    for (std::size_t at = pos; at <= letter && !match; ++at) match = pattern.match_at(text, at);
    if (!match) return false;
    if (match->end() == match->start()) return std::nullopt;
    pos = match->end();
  }
}

std::u32string joined_command_words(std::u32string_view text) {
  std::u32string joined;
  for (const std::u32string& word : sync_command_words(text)) {
    if (!joined.empty()) joined += U' ';
    joined += word;
  }
  return uc::to_lower(joined);
}

}  // namespace

PreInjectCommandSnapshot::PreInjectCommandSnapshot(bool voice_commands_enabled,
                                                   std::shared_ptr<const commands::CommandRegistry> registry,
                                                   const std::vector<std::string>& macro_triggers,
                                                   ColonCommandMode colon_mode)
    : voice_commands_enabled_(voice_commands_enabled), registry_(std::move(registry)), colon_mode_(colon_mode) {
  for (const std::string& phrase : macro_triggers) {
    macro_triggers_.push_back(base::utf8_to_u32(phrase));
    std::u32string normalized = joined_command_words(macro_triggers_.back());
    if (!normalized.empty()) normalized_macro_triggers_.push_back(std::move(normalized));
  }
  if (!macro_triggers_.empty()) macro_pattern_ = commands::phrase_pattern(macro_triggers_);
}

bool PreInjectCommandSnapshot::commit_has_prose(std::u32string_view text) const {
  return has_letter(text) && !commit_bypasses_pre_inject(text);
}

bool PreInjectCommandSnapshot::commit_bypasses_pre_inject(std::u32string_view text) const {
  if (!commit_is_voice_command(text)) return false;
  // Whether a lone spoken mark is a command is the hop's (or the local
  // rules') call; with voice commands off only a real match bypasses.
  return !(voice_commands_enabled_ && is_lone_ambiguous_spoken_mark(text));
}

bool PreInjectCommandSnapshot::commit_is_voice_command(std::u32string_view text) const {
  if (registry_ && registry_->is_voice_command_only(text)) return true;
  return is_macro_trigger_phrase(text) || is_command_run(text);
}

bool PreInjectCommandSnapshot::is_lone_ambiguous_spoken_mark(std::u32string_view text) {
  const std::vector<std::u32string> words = sync_command_words(text);
  return words.size() == 1 && is_candidate_word(words.front());
}

bool PreInjectCommandSnapshot::is_command_run(std::u32string_view text) const {
  if (!has_letter(text)) return false;
  // Prose leaves letters outside the phrases: that is decided before the
  // words are looked at.
  const auto to_space = [](const base::Match&) { return std::u32string(U" "); };
  std::u32string rest(text);
  if (macro_pattern_) rest = macro_pattern_->replace(rest, to_space);
  bool covered = !has_letter(rest);
  if (registry_ && !covered) {
    const base::Regex& triggers = registry_->trigger_phrase_pattern();
    const std::optional<bool> all = letters_all_matched(rest, triggers);
    covered = all ? *all : !has_letter(triggers.replace(rest, to_space));
  }
  if (!covered) return false;
  for (const std::u32string& word : sync_command_words(text)) {
    if (is_candidate_word(word)) return false;
  }
  return true;
}

bool PreInjectCommandSnapshot::is_macro_trigger_phrase(std::u32string_view text) const {
  if (normalized_macro_triggers_.empty()) return false;
  const std::u32string spoken = joined_command_words(text);
  if (spoken.empty()) return false;
  return std::find(normalized_macro_triggers_.begin(), normalized_macro_triggers_.end(), spoken) !=
         normalized_macro_triggers_.end();
}

}  // namespace corvane
