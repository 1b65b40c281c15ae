/*
 * Decides whether a spoken "colon", "period" or "quote" is a word or a mark by running ordered
 * rules over the words around it; the first rule that matches returns. local_verdict is the entry:
 * it settles quotes, automatic punctuation and possessives, then hands the rest to colon_verdict
 * or period_verdict. Words are looked up in static sets by exact match, so the lists must arrive
 * casefolded. Order matters, because some phrases satisfy several rules and the earliest one also
 * sets the reported source. period_noun_is_owed applies the same sets to the preceding words
 * alone.
 */
#include "corvane/format/spoken_mark_verdict.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

#include "base/regex.h"

namespace corvane {
namespace {

using WordSet = std::unordered_set<std::u32string_view>;

// Modifiers allowed between a possessive and the candidate, so up to three words are examined.
constexpr std::size_t kPossessiveReach = 2;
// Same count for an article before "colon": three modifiers, four words examined.
constexpr std::size_t kColonIntroducerReach = 3;

// Like the sets below, built once on first call, which the language makes thread-safe. The views
// point at string literals, so they stay valid for the whole run.
const WordSet& possessive_determiners() {
  static const WordSet set = {U"her", U"his", U"its", U"my", U"our", U"their", U"whose", U"your"};
  return set;
}
// Contractions that end in 's without owning anything; is_possessive would otherwise accept them
// by their suffix. Spelled with the ASCII apostrophe, so a word must be normalised before the
// lookup.
const WordSet& not_possessive() {
  static const WordSet set = {U"he's",    U"here's", U"how's",  U"it's",   U"let's",   U"she's",
                              U"that's",  U"there's", U"what's", U"when's", U"where's", U"who's"};
  return set;
}
// Words that may stand between the owner and the noun, as in "her last missed period". Any other
// word ends the backward search.
const WordSet& possessive_reach_modifiers() {
  static const WordSet set = {U"current", U"distal",  U"entire",    U"first",  U"following", U"heavy",
                              U"irregular", U"last",  U"late",      U"latest", U"light",     U"missed",
                              U"monthly", U"most",    U"next",      U"painful", U"previous", U"prior",
                              U"proximal", U"recent", U"remaining", U"upcoming", U"whole"};
  return set;
}
const WordSet& period_compound_modifiers() {
  static const WordSet set = {U"grace", U"incubation", U"look-back", U"lookback", U"probationary"};
  return set;
}
const WordSet& period_noun_articles() {
  static const WordSet set = {U"a", U"an", U"the"};
  return set;
}
const WordSet& her_noun_governors() {
  static const WordSet set = {
      U"affect",    U"affecting",  U"affects",   U"after",     U"around",   U"at",        U"before",
      U"between",   U"delay",      U"delayed",   U"delays",    U"during",   U"from",      U"get",
      U"gets",      U"getting",    U"got",       U"had",       U"has",      U"have",      U"having",
      U"in",        U"induce",     U"induces",   U"inducing",  U"into",     U"miss",      U"missed",
      U"misses",    U"missing",    U"of",        U"on",        U"regulate", U"regulates", U"regulating",
      U"since",     U"skip",       U"skipped",   U"skipping",  U"skips",    U"suppress",  U"suppresses",
      U"suppressing", U"through",  U"throughout", U"till",     U"track",    U"tracked",   U"tracking",
      U"tracks",    U"until",      U"within",    U"worsen",    U"worsening", U"worsens"};
  return set;
}
// One of these directly before "colon" is enough for the organ, with no article needed. They also
// appear in colon_reach_modifiers, which only lets the search pass over them.
const WordSet& literal_colon_predecessors() {
  static const WordSet set = {U"ascending", U"descending", U"inflamed", U"sigmoid", U"transverse"};
  return set;
}
// Nouns that "colon" qualifies when they follow it, as in "colon cancer".
const WordSet& colon_attributive_head_nouns() {
  static const WordSet set = {
      U"adenocarcinoma", U"adenocarcinomas", U"adenoma",       U"adenomas",     U"biopsies",     U"biopsy",
      U"cancer",         U"cancers",         U"carcinoma",     U"carcinomas",   U"cleanse",      U"colonoscopy",
      U"diverticula",    U"diverticulitis",  U"diverticulosis", U"diverticulum", U"inflammation", U"ischemia",
      U"mucosa",         U"perforation",     U"perforations",  U"polyp",        U"polypectomies", U"polypectomy",
      U"polyposis",      U"polyps",          U"prep",          U"preparation",  U"preparations", U"resection",
      U"resections",     U"screening",       U"stricture",     U"strictures",   U"surgery",      U"transit",
      U"wall"};
  return set;
}
// Section names that a spoken colon often follows. They hold back the colon_attributive rule,
// since "history colon cancer" can be a heading and its content.
const WordSet& colon_heading_predecessors() {
  static const WordSet set = {
      U"allergies",  U"allergy",       U"assessment",  U"assessments",     U"cc",          U"comparison",
      U"comparisons", U"complaint",    U"complaints",  U"complication",    U"complications", U"concern",
      U"concerns",   U"conclusion",    U"conclusions", U"course",          U"diagnoses",   U"diagnosis",
      U"differential", U"differentials", U"disposition", U"dispositions",  U"dx",          U"education",
      U"etiologies", U"etiology",      U"exam",        U"examination",     U"fh",          U"findings",
      U"history",    U"hpi",           U"hx",          U"imaging",         U"impression",  U"impressions",
      U"indication", U"indications",   U"instructions", U"interpretation", U"interpretations", U"lab",
      U"labs",       U"medication",    U"medications", U"meds",            U"objective",   U"pe",
      U"plan",       U"plans",         U"pmh",         U"problem",         U"problems",    U"procedure",
      U"procedures", U"psh",           U"recommendation", U"recommendations", U"results",  U"ros",
      U"rx",         U"sh",            U"status",      U"subjective",      U"summary",     U"systems",
      U"technique",  U"techniques",    U"tx",          U"visit",           U"vitals"};
  return set;
}
// Wider than colon_organ_introducers: "that" and "this" count only when "is" or "was" follows the
// candidate.
const WordSet& colon_copula_determiners() {
  static const WordSet set = {U"a", U"an", U"that", U"the", U"this"};
  return set;
}
const WordSet& colon_organ_introducers() {
  static const WordSet set = {U"a", U"an", U"the"};
  return set;
}
const WordSet& colon_reach_modifiers() {
  static const WordSet set = {U"ascending", U"descending", U"distal", U"entire",   U"left",   U"lower",
                              U"mid",       U"middle",     U"proximal", U"redundant", U"remaining", U"right",
                              U"sigmoid",   U"tortuous",   U"transverse", U"upper",  U"whole"};
  return set;
}

bool in(const WordSet& set, std::u32string_view word) { return set.contains(word); }
bool is_one_of(std::u32string_view word, std::initializer_list<std::u32string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The whole word must match and the part before the unit holds no hyphen: "six-week" and "30-day"
// pass, "30-days" and "twenty-four-hour" do not.
bool is_duration_adjective(std::u32string_view word) {
  static const base::Regex pattern(U"[a-z0-9]+-(?:year|month|week|day|hour)");
  return pattern.full_match(word).has_value();
}

// A word that reaches a possessive (or a compound) and needs the noun.
bool trailing_comma_has_noun_evidence(const WordList& before) {
  // Guards the back() below; a candidate that opens the sentence has no evidence.
  if (before.empty()) return false;
  const std::u32string& last = before.back();
  return in(possessive_reach_modifiers(), last) || in(period_compound_modifiers(), last) || last == U"menstrual" ||
         last == U"the" || last == U"a" || is_duration_adjective(last);
}

// Expects her_index to be the position of "her" in `before`. Without a governing word ahead of it,
// a lowercase next word is taken as the sign that the sentence runs on: "to her period" followed
// by "Then" gives false, followed by "was" gives true.
bool her_owns_the_noun(const WordList& before, std::size_t her_index, bool next_word_lowercase) {
  if (her_index > 0 && in(her_noun_governors(), before[her_index - 1])) return true;
  return next_word_lowercase;
}

// Endings that can also close a sentence.
std::optional<std::string> contextual_period_source(const WordList& before) {
  if (before.empty()) return std::nullopt;
  const std::u32string& last = before.back();
  if (is_one_of(last, {U"latency", U"washout", U"wash-out"})) return "period_compound";
  if (before.size() >= 2 && before[before.size() - 2] == U"from" && last == U"her") return "possessive";
  return std::nullopt;
}

LocalVerdict word(std::string source) { return {std::string(VERDICT_WORD), std::move(source)}; }
LocalVerdict undecided(std::string_view source) { return {std::nullopt, std::string(source)}; }

// Runs after the possessive rule in local_verdict, so an owner within reach has already been
// answered. What no rule here claims is undecided, and the caller chooses.
LocalVerdict colon_verdict(const WordList& before, const WordList& after, const VerdictFlags& flags) {
  const std::u32string* last = before.empty() ? nullptr : &before.back();
  const std::u32string* next = after.empty() ? nullptr : &after.front();
  if (last && in(literal_colon_predecessors(), *last)) return word("medical_anatomy");
  // With "history" before and "cancer" after, the rule is skipped and the colon stays undecided,
  // so it can still become the heading's mark. If the heading already has its mark, the same words
  // give the noun.
  if (next && in(colon_attributive_head_nouns(), *next) &&
      (!is_heading_predecessor(before) || flags.heading_mark_present)) {
    return word("colon_attributive");
  }
  // For "a", "an" and "the" the next rule would also answer "word", only under another source; for
  // "that" and "this" this rule alone decides.
  if (next && last && (*next == U"was" || *next == U"is") && in(colon_copula_determiners(), *last)) {
    return word("colon_copula");
  }
  if (colon_introduced_by_noun_phrase(before)) return word("colon_determiner");
  return undecided(SOURCE_UNRESOLVED);
}

// Reached only when local_verdict found no adjacent automatic mark, no ambiguous ending and no
// possessive within reach.
LocalVerdict period_verdict(const WordList& before, const WordList& after, const VerdictFlags& flags) {
  const std::u32string* last = before.empty() ? nullptr : &before.back();
  const std::u32string* next = after.empty() ? nullptr : &after.front();
  if (last && *last == U"menstrual") return word("menstrual_period");
  if (last && in(period_compound_modifiers(), *last)) return word("period_compound");
  // Two words before the candidate imply that `last` is set, so it is dereferenced without a check
  // of its own.
  if (before.size() >= 2 && *last == U"a" && is_one_of(before[before.size() - 2], {U"during", U"for"})) {
    return word("duration_period");
  }
  if (last && is_duration_adjective(*last)) return word("duration_period");
  // Needs all three parts, "a short period of"; without the spoken "of" the phrase stays
  // undecided.
  if (flags.followed_by_spoken_of && before.size() >= 2 && before[before.size() - 2] == U"a" &&
      is_one_of(*last, {U"short", U"brief"})) {
    return word("duration_period");
  }
  if (last && next && (*last == U"the" || *last == U"a") && *next == U"of") return word("duration_period");
  return undecided(SOURCE_UNRESOLVED);
}

}  // namespace

bool keeps_word_when_undecided(std::string_view source) { return source == SOURCE_POSSESSIVE_AMBIGUOUS; }

// Accepts the listed determiners, or a word ending in 's that is not a known contraction:
// "patient's" is possessive, "it's" is not. The typographic apostrophe is mapped to the ASCII one
// first, so both spellings get the same answer.
bool is_possessive(std::u32string_view word) {
  if (in(possessive_determiners(), word)) return true;
  std::u32string plain(word);
  std::replace(plain.begin(), plain.end(), U'\u2019', U'\'');
  return plain.ends_with(U"'s") && !in(not_possessive(), plain);
}

// Walks back from the candidate and stops at the first word that is neither possessive nor a
// modifier. For "her last missed" it passes "missed" and "last" and returns index 0; a third
// modifier would exhaust the reach and return nothing.
std::optional<std::size_t> possessive_within_reach(const WordList& before) {
  for (std::size_t looked = 0; looked <= kPossessiveReach && looked < before.size(); ++looked) {
    const std::size_t index = before.size() - 1 - looked;
    if (is_possessive(before[index])) return index;
    if (!in(possessive_reach_modifiers(), before[index])) return std::nullopt;
  }
  return std::nullopt;
}

// Uses only the words before the candidate. An ending that can also close a sentence, such as
// "washout" or "from her", is answered by allow_ambiguous_tail, and that test must precede the
// possessive one, which would accept "from her" outright.
bool period_noun_is_owed(const WordList& before, bool allow_ambiguous_tail) {
  if (before.empty()) return false;
  if (contextual_period_source(before)) return allow_ambiguous_tail;
  const std::u32string& last = before.back();
  if (last == U"menstrual" || in(period_compound_modifiers(), last) || in(period_noun_articles(), last) ||
      is_duration_adjective(last)) {
    return true;
  }
  const std::optional<std::size_t> possessive = possessive_within_reach(before);
  if (!possessive) return false;
  // A modifier stands after the owner, as in "her last", and still waits for its noun, so even
  // "her" needs no governing word here.
  if (*possessive + 1 < before.size()) return true;
  if (before[*possessive] == U"her") {
    return *possessive > 0 && in(her_noun_governors(), before[*possessive - 1]);
  }
  // A determiner such as "my" cannot stand alone, while a bare "the patient's" can, so the latter
  // owes nothing.
  return in(possessive_determiners(), before[*possessive]);
}

bool is_heading_predecessor(const WordList& before) {
  if (before.empty() || !in(colon_heading_predecessors(), before.back())) return false;
  // "of course" names no section.
  return !(before.back() == U"course" && before.size() >= 2 && before[before.size() - 2] == U"of");
}

// True when an article is reached through organ modifiers alone: for "the distal left" it passes
// "left" and "distal" and stops at "the". In "the patient left" it stops at "patient" and returns
// false.
bool colon_introduced_by_noun_phrase(const WordList& before) {
  for (std::size_t looked = 0; looked <= kColonIntroducerReach && looked < before.size(); ++looked) {
    const std::u32string& word = before[before.size() - 1 - looked];
    if (in(colon_organ_introducers(), word)) return true;
    if (!in(colon_reach_modifiers(), word)) return false;
  }
  return false;
}

LocalVerdict local_verdict(std::u32string_view kind, const WordList& before, const WordList& after,
                           const VerdictFlags& flags) {
  if (kind == U"quote") return {std::string(VERDICT_PUNCTUATION), "quote_default"};
  const bool period = kind == U"period";
  const bool colon = kind == U"colon";
  // Comes before every word rule for "period", so even "her period" becomes the mark when one of
  // these flags is set.
  if (period && (flags.adjacent_auto_comma || flags.adjacent_auto_stop)) {
    return {std::string(VERDICT_PUNCTUATION), "adjacent_auto_punctuation"};
  }
  if (period) {
    if (std::optional<std::string> source = contextual_period_source(before)) {
      // The ending alone proves nothing, so the noun is chosen only if the text continues.
      // Returning here also keeps "from her" away from the possessive rule below.
      return flags.continues_after_period ? word(std::move(*source)) : undecided(SOURCE_UNRESOLVED);
    }
    if (flags.trailing_auto_comma && trailing_comma_has_noun_evidence(before)) return word("trailing_auto_comma");
  }
  if (period || colon) {
    // Shared by both kinds, but the two doubts below concern "period" only; "her colon" is the
    // organ at once.
    if (const std::optional<std::size_t> index = possessive_within_reach(before)) {
      const std::u32string& owner = before[*index];
      if (period && owner == U"her" && !her_owns_the_noun(before, *index, flags.next_word_lowercase)) {
        return undecided(SOURCE_HER_AMBIGUOUS);
      }
      // Applies only to an owner such as "patient's" directly before the candidate. With a
      // modifier between them, or a lowercase word next, the noun is certain enough. Its source
      // makes keeps_word_when_undecided return true, unlike the one for "her".
      if (period && !in(possessive_determiners(), owner) && *index + 1 == before.size() &&
          !flags.next_word_lowercase) {
        return undecided(SOURCE_POSSESSIVE_AMBIGUOUS);
      }
      return word("possessive");
    }
  }
  if (colon) return colon_verdict(before, after, flags);
  if (period) return period_verdict(before, after, flags);
  // Only a kind other than the three known ones gets this far.
  return undecided(SOURCE_UNRESOLVED);
}

}  // namespace corvane
