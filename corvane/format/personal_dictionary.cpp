/*
 * Compiling turns the list of entry maps into patterns and files each kept entry under the first
 * word of its trigger, under its first two letters when it may be spelled out, or in a list to
 * scan in full. To apply the result, the words of the text are looked up in those indexes, and
 * patterns are tried at the probed positions alone. The matches collected from the whole input are
 * then sorted, thinned to a set without overlap and spliced in. The probing code repeats by hand
 * the boundary and separator rules that are written into the patterns, so a change to one side
 * needs the same change to the other.
 */
#include "corvane/format/personal_dictionary.h"

#include <algorithm>
#include <stdexcept>

#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/records/command_values.h"
#include "corvane/records/record_json.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

const base::log::Logger& formatter_log() {
  static const base::log::Logger log("corvane.formatter");
  return log;
}

// Word boundary with the word characters spelled out, since PCRE2 versions
// differ on what \w covers.
constexpr std::u32string_view kWordChar = U"[\\p{L}\\p{N}_]";

// One side must be a word character and the other not, whichever way round. A trigger that opens
// with punctuation therefore matches just after a word character, and not after a blank or at the
// start of the text.
std::u32string word_boundary() {
  const std::u32string w(kWordChar);
  return U"(?:(?<=" + w + U")(?!" + w + U")|(?<!" + w + U")(?=" + w + U"))";
}

// Escapes every ASCII character other than letters, digits and the
// underscore; the rest matches itself.
std::u32string escaped(std::u32string_view text) {
  // Letters and digits stay bare because a backslash would give many of them a meaning of their
  // own, as in \d or \b.
  std::u32string out;
  for (char32_t c : text) {
    const bool plain = c >= 0x80 || c == U'_' || (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') ||
                       (c >= U'A' && c <= U'Z');
    if (!plain) out += U'\\';
    out += c;
  }
  return out;
}

// build_trigger_pattern and compile both ask this, so the pattern gets its spelled-out branch
// exactly when the entry gets its spelled-out index key.
bool spelled_out_form(std::u32string_view trigger) {
  return trigger.size() >= 2 && trigger.size() <= SPELLED_OUT_MAX_LEN &&
         std::all_of(trigger.begin(), trigger.end(), [](char32_t c) { return uc::is_letter(c); });
}

// What the spelled-out form's separator class may match: dots, hyphens and
// anything PCRE2 counts as white space (the engine's set plus U+180E).
bool is_spelling_separator(char32_t c) {
  // Must cover whatever the separator class in build_trigger_pattern matches. A character missing
  // here would hide spelled-out matches from probes and cut match_limit short.
  return c == U'.' || c == U'-' || uc::is_whitespace(c) || c == 0x180E;
}

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// uc::is_word_char and uc::is_letter with ASCII, most of any text, answered
// without the property lookup: its letters are A-Z and a-z, its digits 0-9.
bool is_word_char(char32_t c) {
  if (c < 0x80) return c == U'_' || is_ascii_letter(c) || (c >= U'0' && c <= U'9');
  return uc::is_word_char(c);
}

bool is_letter(char32_t c) { return c < 0x80 ? is_ascii_letter(c) : uc::is_letter(c); }

// uc::case_fold of `word` into `key`, whose storage is reused from word to
// word; an ASCII word folds to its lower case.
void fold_into(std::u32string_view word, std::u32string& key) {
  key.assign(word);
  for (char32_t& c : key) {
    // The first non-ASCII character discards the part already lowered and folds the untouched
    // `word` afresh, so `word` must not be a view into `key`.
    if (c >= 0x80) {
      key = uc::case_fold(word);
      return;
    }
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
  }
}

// Folding can turn one character into several, so the NUL marks where the first letter's folding
// ends and the second's begins.
std::u32string spelled_key(char32_t first, char32_t second) {
  std::u32string key = uc::case_fold(first);
  key += U'\0';
  key += uc::case_fold(second);
  return key;
}

// A text field of an entry: trimmed, empty when missing; anything but text
// is an error.
std::u32string text_field(const base::Json& entry, std::string_view key, std::size_t index) {
  const base::Json* value = record_json::member(entry, key);
  if (value == nullptr) return {};
  if (!value->is_string()) {
    throw std::invalid_argument("personal dictionary entry " + std::to_string(index) + " has a '" +
                                std::string(key) + "' that is not a text");
  }
  return std::u32string(uc::strip(base::utf8_to_u32(value->get<std::string>())));
}

bool flag_field(const base::Json& entry, std::string_view key) {
  const base::Json* value = record_json::member(entry, key);
  return value != nullptr && command_values::truthy(*value);
}

// Turns a blank display form into an absent one, so later code has to test for presence alone.
std::optional<std::u32string> unless_empty(std::u32string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// A dictionary's own text as a log line carries it: clipped, quoted. The
// dictated words it matched go by their shape (base::text_shape).
std::string logged(std::u32string_view text) { return base::repr_text(base::log_clip(base::u32_to_utf8(text))); }

std::string repr(const std::optional<std::u32string>& text) {
  return text ? logged(*text) : std::string(base::kNoneText);
}

std::u32string upper_first(std::u32string_view text) {
  if (text.empty()) return {};
  std::u32string out = uc::to_upper(text.substr(0, 1));
  out += text.substr(1);
  return out;
}

// The conversions catch titlecase letters, which are neither upper nor lower case yet change when
// converted; all_capitals then refuses a text that holds one.
bool is_cased(char32_t c) {
  if (uc::is_upper(c) || uc::is_lower(c)) return true;
  const std::u32string one(1, c);
  return uc::to_lower(one) != one || uc::to_upper(one) != one;
}

// At least one cased character, and every cased character upper case.
bool all_capitals(std::u32string_view text) {
  // "S-I-H" passes because its hyphens are skipped, while "123" fails because it has no cased
  // character at all.
  bool any = false;
  for (char32_t c : text) {
    if (!is_cased(c)) continue;
    if (!uc::is_upper(c)) return false;
    any = true;
  }
  return any;
}

std::vector<std::u32string> whitespace_split(std::u32string_view text) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (char32_t c : text) {
    if (uc::is_whitespace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has unspecified content, so it is cleared before the next word is
      // gathered.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A multi-word correct text after a spoken acronym: short all-letter words
// in capitals ("CT"), every other word with an initial capital.
std::u32string acronym_words(const std::vector<std::u32string>& words) {
  // Each word is recased whatever its case was: "head ct 3d" becomes "Head CT 3d", where "3d" is
  // short but not all letters.
  std::u32string out;
  for (const std::u32string& word : words) {
    if (!out.empty()) out += U' ';
    const bool letters = std::all_of(word.begin(), word.end(), [](char32_t c) { return uc::is_letter(c); });
    if (letters && word.size() <= 2) {
      out += uc::to_upper(word);
    } else {
      out += upper_first(uc::to_lower(word));
    }
  }
  return out;
}

bool has_letter(std::u32string_view text) {
  return std::any_of(text.begin(), text.end(), [](char32_t c) { return uc::is_letter(c); });
}

// Offsets count characters of the unchanged input, with `end` exclusive. The replacement is an
// owned string, because the match it came from is gone by the time it is spliced in.
struct Candidate {
  std::size_t start;
  std::size_t end;
  std::u32string replacement;
};

}  // namespace

base::Regex build_trigger_pattern(std::u32string_view trigger) {
  const std::u32string boundary = word_boundary();
  const std::u32string exact = boundary + escaped(trigger) + boundary;
  if (!spelled_out_form(trigger)) return base::Regex(exact, base::RegexFlags::case_insensitive);
  // Here the neighbours need only not be ASCII letters, so "2S.I.H" can match spelled out although
  // the exact branch would ask for a word boundary. Every gap needs at least one separator, so
  // "S.IH" matches neither branch of the trigger "SIH".
  std::u32string spelled = U"(?<![a-zA-Z])";
  for (std::size_t i = 0; i < trigger.size(); ++i) {
    if (i > 0) spelled += U"[\\.\\s\\-]+";
    spelled += escaped(trigger.substr(i, 1));
  }
  spelled += U"(?![a-zA-Z])";
  return base::Regex(U"(?:" + exact + U"|" + spelled + U")", base::RegexFlags::case_insensitive);
}

std::u32string dict_replacement(std::u32string_view matched, const PersonalDictEntry& entry) {
  // Tested before the preferred form, so an entry that has both gives its raw text.
  if (entry.is_casing_only) return entry.raw_replacement;
  const auto& log = formatter_log();
  const bool debug = log.enabled(base::log::Level::debug);
  if (entry.preferred) {
    const std::u32string& pref = *entry.preferred;
    // With the preferred form "pH", the match "Ph" gives the sentence-start form if there is one
    // and "PH" if not. A preferred form that already opens with a capital is used as it is, and
    // its sentence-start form is not consulted.
    const bool needs_cap = !matched.empty() && uc::is_upper(matched[0]) && !pref.empty() && uc::is_lower(pref[0]);
    std::u32string chosen = !needs_cap ? pref : entry.sentence_start ? *entry.sentence_start : upper_first(pref);
    if (debug) {
      log.debug("Personal dict replace (enriched): original={} preferred={} sentence_start={} \u2192 chosen={}",
                base::text_shape(matched), repr(entry.preferred), repr(entry.sentence_start),
                logged(chosen));
    }
    return chosen;
  }
  // Capitals with more than four letters carry over to the whole result: "ASPRIN" corrected by
  // "aspirin" gives "ASPIRIN". Up to four are treated as an acronym: "DIH" for "Dad Island
  // Hospital CT" keeps word capitals instead of turning it all upper case. Letters alone are
  // counted, so "S. I. H" counts three.
  const bool capitals = all_capitals(matched);
  const auto alpha_len = std::count_if(matched.begin(), matched.end(), [](char32_t c) { return uc::is_letter(c); });
  std::u32string chosen;
  if (capitals && alpha_len > 4) {
    chosen = uc::to_upper(entry.replacement);
  } else if (capitals) {
    const std::vector<std::u32string> raw_words = whitespace_split(entry.raw_replacement);
    chosen = raw_words.size() > 1 ? acronym_words(raw_words) : uc::to_upper(entry.replacement);
  } else if (!matched.empty() && uc::is_upper(matched[0])) {
    chosen = upper_first(entry.replacement);
  } else {
    chosen = entry.replacement;
  }
  if (debug) {
    log.debug("Personal dict replace (heuristic): original={} (isupper={}, alpha={}) repl={} raw={} \u2192 chosen={}",
              base::text_shape(matched), base::bool_text(capitals), alpha_len,
              logged(entry.replacement),
              logged(entry.raw_replacement), logged(chosen));
  }
  return chosen;
}

PersonalDictionary::PersonalDictionary() : source_(base::Json::array()) {}

std::shared_ptr<const PersonalDictionary> PersonalDictionary::compile(const base::Json& entries) {
  auto dict = std::make_shared<PersonalDictionary>();
  if (!entries.is_array()) return dict;
  const auto& log = formatter_log();
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const base::Json& entry = entries[index];
    if (!entry.is_object()) {
      throw std::invalid_argument("personal dictionary entry " + std::to_string(index) + " is not a map");
    }
    std::u32string trigger = text_field(entry, "misspelled", index);
    std::u32string raw = text_field(entry, "correct", index);
    // A skipped entry takes no id, and its display fields are not checked. The index in error
    // messages still counts positions in the received list.
    if (trigger.empty() || raw.empty()) continue;
    std::optional<std::u32string> preferred = unless_empty(text_field(entry, "preferred_display", index));
    std::optional<std::u32string> sentence_start = unless_empty(text_field(entry, "sentence_start_display", index));

    const bool is_acronym = flag_field(entry, "is_acronym");
    // The flag is inferred when trigger and correct text differ in case alone, as "mri" and "MRI"
    // do, and there is no preferred form. Identical texts do not set it and go through the casing
    // heuristic.
    const bool casing_only = flag_field(entry, "casing_only") ||
                             (!preferred && trigger != raw && uc::case_fold(trigger) == uc::case_fold(raw));
    // Braced initialisers run left to right, so the lower-case copy is made before `raw` is moved
    // away. Swapping those two members would read a moved-from string.
    PersonalDictEntry compiled{build_trigger_pattern(trigger), uc::to_lower(raw), std::move(raw),
                               std::move(preferred), std::move(sentence_start), is_acronym, casing_only};
    if (log.enabled(base::log::Level::debug)) {
      log.debug(
          "Personal dict compile: trigger={} raw={} \u2192 stored={} preferred={} sentence_start={} is_acronym={} "
          "pattern={}",
          logged(trigger), logged(compiled.raw_replacement),
          logged(compiled.replacement), repr(compiled.preferred),
          repr(compiled.sentence_start), base::bool_text(is_acronym),
          base::log_clip(base::u32_to_utf8(compiled.pattern.pattern())));
    }

    // The id is the entry's place in both entries_ and reach_, so the two must grow together.
    // Handing ids out in list order also keeps each index list ascending, which for_each_match
    // needs for unindexed_.
    const auto id = static_cast<std::uint32_t>(dict->entries_.size());
    if (uc::is_word_char(trigger[0])) {
      // The key is the trigger's whole leading run of word characters, "t" for "t-spine". An exact
      // match has to start at a word boundary and cover that same run in the text, so looking up
      // whole words of the text misses none.
      std::size_t end = 0;
      while (end < trigger.size() && uc::is_word_char(trigger[end])) ++end;
      dict->by_first_word_[uc::case_fold(std::u32string_view(trigger).substr(0, end))].push_back(id);
    } else {
      dict->unindexed_.push_back(id);
    }
    const bool spelled = spelled_out_form(trigger);
    if (spelled) dict->by_spelled_start_[spelled_key(trigger[0], trigger[1])].push_back(id);
    dict->reach_.push_back(Reach{trigger.size(), spelled ? trigger.size() : 0});
    dict->entries_.push_back(std::move(compiled));
  }
  // Stored after the loop has accepted every entry, and in full, with the skipped entries still in
  // it.
  dict->source_ = entries;
  log.info("Personal dictionary updated: {} entries ({} enriched)", dict->entries_.size(), dict->enriched_count());
  return dict;
}

std::size_t PersonalDictionary::enriched_count() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const PersonalDictEntry& e) { return e.preferred.has_value(); }));
}

std::vector<PersonalDictionary::Probe> PersonalDictionary::probes(std::u32string_view text) const {
  std::vector<Probe> out;
  auto add = [&out](const std::vector<std::uint32_t>& ids, std::size_t position) {
    for (std::uint32_t id : ids) out.push_back(Probe{id, position});
  };
  std::size_t i = 0;
  std::u32string key;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_word_char(text[i])) ++i;
    if (!by_first_word_.empty()) {
      fold_into(text.substr(start, i - start), key);
      const auto hit = by_first_word_.find(key);
      if (hit != by_first_word_.end()) add(hit->second, start);
    }
  }
  if (!by_spelled_start_.empty()) {
    // A spelled-out form needs a letter, a separator and another letter, hence three characters.
    // Adding to `p` rather than subtracting from the size avoids unsigned wrap-around on shorter
    // texts.
    for (std::size_t p = 0; p + 2 < text.size(); ++p) {
      if (!is_spelling_separator(text[p + 1]) || !is_letter(text[p])) continue;
      // Mirrors the look-behind of the spelled-out branch, which bars ASCII letters and nothing
      // else.
      if (p > 0 && is_ascii_letter(text[p - 1])) continue;
      std::size_t next = p + 1;
      while (next < text.size() && is_spelling_separator(text[next])) ++next;
      // Only separators remain after `p`, so no later position can start a form either.
      if (next == text.size()) break;
      const auto hit = by_spelled_start_.find(spelled_key(text[p], text[next]));
      if (hit != by_spelled_start_.end()) add(hit->second, p);
    }
  }
  // for_each_match walks this list once and relies on the order: entries ascending, and positions
  // ascending within an entry.
  std::sort(out.begin(), out.end(), [](const Probe& l, const Probe& r) {
    return l.entry != r.entry ? l.entry < r.entry : l.position < r.position;
  });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const Probe& l, const Probe& r) { return l.entry == r.entry && l.position == r.position; }),
            out.end());
  return out;
}

// Caseless matching pairs characters one to one, so an exact match spans
// the trigger's length; a spelled-out one spans its letters and the
// separator runs between them. One more character is left for the closing
// boundary's look-ahead. Bounding the match keeps each probe's cost to its
// own stretch of the text.
std::size_t PersonalDictionary::match_limit(std::uint32_t entry, std::u32string_view text,
                                            std::size_t position) const {
  // For "S. I. H" probed at 0, `q` steps over each letter and the run after it, 0 to 3 to 6 to 7,
  // so the limit is 8 or the end of the text. The letters themselves are not compared, since too
  // generous a limit costs time but loses no match.
  const Reach& reach = reach_[entry];
  std::size_t end = position + reach.length;
  if (reach.spelled_letters > 0) {
    std::size_t q = position;
    for (std::size_t letter = 0; letter < reach.spelled_letters && q < text.size(); ++letter) {
      ++q;
      if (letter + 1 < reach.spelled_letters) {
        while (q < text.size() && is_spelling_separator(text[q])) ++q;
      }
    }
    end = std::max(end, q);
  }
  return std::min(text.size(), end + 1);
}

template <class OnMatch>
void PersonalDictionary::for_each_match(std::u32string_view text, OnMatch&& on_match) const {
  const std::vector<Probe> found = probes(text);
  // Entries in list order: the indexed ones at their probed positions (every
  // position where the pattern can match is probed, so trying them in order
  // finds what a scan would), the unindexed ones by a scan.
  auto unindexed = unindexed_.begin();
  // The cursor is shared between calls, so each unindexed entry is scanned once, in its turn among
  // the indexed ones. False means that the callback asked to stop.
  auto scan_unindexed_before = [&](std::uint32_t limit) {
    for (; unindexed != unindexed_.end() && *unindexed < limit; ++unindexed) {
      const PersonalDictEntry& entry = entries_[*unindexed];
      for (const base::Match& m : entry.pattern.find_all(text)) {
        if (!on_match(entry, m)) return false;
      }
    }
    return true;
  };
  std::size_t k = 0;
  while (k < found.size()) {
    const std::uint32_t id = found[k].entry;
    if (!scan_unindexed_before(id)) return;
    const PersonalDictEntry& entry = entries_[id];
    std::size_t last_end = 0;
    for (; k < found.size() && found[k].entry == id; ++k) {
      // Keeps one entry's matches apart, as a plain scan would: the trigger "aa" in "a.a.a"
      // matches 0 to 3, and the probe at 2 is passed over. Since `last_end` restarts with each
      // entry, matches of different entries may still overlap here.
      if (found[k].position < last_end) continue;
      const std::size_t position = found[k].position;
      const std::optional<base::Match> m = entry.pattern.match_at(text, position, match_limit(id, text, position));
      if (!m) continue;
      last_end = m->end();
      if (!on_match(entry, *m)) return;
    }
  }
  // Covers the unindexed entries after the last probed one, or all of them when nothing was
  // probed.
  scan_unindexed_before(static_cast<std::uint32_t>(entries_.size()));
}

std::u32string PersonalDictionary::apply(std::u32string_view text) const {
  if (entries_.empty()) return std::u32string(text);
  std::vector<Candidate> candidates;
  for_each_match(text, [&candidates](const PersonalDictEntry& entry, const base::Match& m) {
    const std::u32string_view surface = m.str();
    if (has_letter(surface)) candidates.push_back(Candidate{m.start(), m.end(), dict_replacement(surface, entry)});
    return true;
  });
  if (candidates.empty()) return std::u32string(text);
  // At one start the longer match first; at one start and length the
  // earlier entry, by the stable sort over the collection order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& l, const Candidate& r) {
    // With the triggers "CT" and "CT scan", the text "CT scan" yields two candidates at 0, and the
    // longer one comes first. An earlier start beats length, so a short match can displace a
    // longer one that begins inside it.
    if (l.start != r.start) return l.start < r.start;
    return l.end - l.start > r.end - r.start;
  });
  std::u32string out;
  std::size_t last_end = 0;
  for (const Candidate& c : candidates) {
    // A dropped candidate leaves `last_end` alone, so its text is still copied unless an applied
    // match covers it.
    if (c.start < last_end) continue;
    out.append(text.substr(last_end, c.start - last_end));
    out += c.replacement;
    last_end = c.end;
  }
  out.append(text.substr(last_end));
  return out;
}

// Returning false from the callback ends the search at the first match, before any replacement is
// built.
bool PersonalDictionary::would_match(std::u32string_view word) const {
  bool found = false;
  for_each_match(word, [&found](const PersonalDictEntry&, const base::Match&) {
    found = true;
    return false;
  });
  return found;
}

// The strings are copied, in entry order, so the result stays valid after the dictionary has been
// swapped out.
std::vector<PersonalDictDisplayEntry> PersonalDictionary::display_entries() const {
  std::vector<PersonalDictDisplayEntry> out;
  out.reserve(entries_.size());
  for (const PersonalDictEntry& e : entries_) {
    out.push_back(PersonalDictDisplayEntry{e.raw_replacement, e.preferred, e.sentence_start, e.is_acronym});
  }
  return out;
}

}  // namespace corvane
