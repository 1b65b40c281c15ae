/*
 * Corrects dictated words toward the user's own terms, one word core at a time: an exact key
 * lookup, the same lookup without a possessive ending, then a sound-alike lookup gated by edit
 * distance. Both text passes run through correct_words and share a per-word memo, which must be
 * emptied whenever a change to the index could alter an answer. The build-time pass also keeps its
 * completed words as a prefix, so a growing buffer costs only its new words, and publishes its
 * corrections for flush_commit_outcomes to count. The private helpers rely on their caller holding
 * the lock.
 */
#include "corvane/format/phonetic_corrector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.phonetic");
  return log;
}

std::string trimmed(std::string_view term) {
  const std::u32string text = base::utf8_to_u32(term);
  return base::u32_to_utf8(uc::strip(text));
}

std::string lowered(std::string_view text) {
  return base::u32_to_utf8(uc::to_lower(base::utf8_to_u32(text)));
}

// Drops the empty words that the splitter can yield beside separators, so callers may encode or
// store each result directly.
std::vector<std::string> words_of(std::string_view term) {
  std::vector<std::string> words;
  for (const WordPair& pair : split_words_keeping_separators(base::utf8_to_u32(term))) {
    if (!pair.word.empty()) words.push_back(base::u32_to_utf8(pair.word));
  }
  return words;
}

// Besides letters and numbers, the only characters a term that is matched by
// sound may hold.
bool is_pronounceable_separator(char32_t c) {
  return c == U' ' || c == U'\'' || c == U'\u2019' || c == U'-';
}

// Apostrophes and hyphens are not in the set, so a possessive ending survives the edge trimming
// and reaches the matcher.
bool is_punct(char32_t c) { return PHONETIC_PUNCT_CHARS.find(c) != std::u32string_view::npos; }

bool is_blank(std::u32string_view text) { return uc::strip(text).empty(); }

// Uses the steady clock because a wall-clock adjustment during a pass could otherwise give a
// negative latency.
std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t elapsed_us_since(std::int64_t start_ns) { return (monotonic_ns() - start_ns) / 1000; }

// Each applied correction by its words' shapes, at debug level only:
// dictated words can hold patient and provider names.
void log_corrections(const std::vector<PhoneticCorrectionEntry>& corrections, std::string_view stage) {
  for (const PhoneticCorrectionEntry& entry : corrections) {
    logger().debug("Personal phonetic correction ({}): {} \u2192 {} (confidence={:.2f})", stage,
                   base::text_shape(entry.original), base::text_shape(entry.corrected), entry.confidence);
  }
}

}  // namespace

void PhoneticStats::record_call(std::int64_t latency_us) {
  ++calls;
  total_latency_us += latency_us;
}

// The counter keeps rising after the sample list is full, so the list holds the earliest
// corrections and its size is not the total.
void PhoneticStats::record_correction(const PhoneticCorrectionEntry& correction) {
  ++corrections_applied;
  if (correction_log.size() < PHONETIC_CORRECTION_SAMPLES_CAP) correction_log.push_back(correction);
}

void PhoneticStats::record_commit_outcomes(const std::vector<PhoneticCorrectionEntry>& corrections,
                                           const std::vector<PhoneticRejectionEntry>& rejections) {
  ++commits;
  for (const PhoneticCorrectionEntry& correction : corrections) record_correction(correction);
  for (const PhoneticRejectionEntry& rejection : rejections) {
    ++corrections_rejected;
    if (rejected_log.size() < PHONETIC_CORRECTION_SAMPLES_CAP) rejected_log.push_back(rejection);
  }
}

// A linear search over a vector rather than a map, because to_dict breaks ties by the order in
// which keys were first counted.
void PhoneticStats::add_term_hit(const std::string& key) {
  auto it = std::find_if(term_hit_counts.begin(), term_hit_counts.end(),
                         [&](const auto& entry) { return entry.first == key; });
  if (it == term_hit_counts.end()) {
    term_hit_counts.emplace_back(key, 1);
  } else {
    ++it->second;
  }
}

base::Json PhoneticStats::to_dict() const {
  constexpr std::size_t kExportedHitCounts = 50;
  base::Json out = base::Json::object();
  out["calls"] = calls;
  out["commits"] = commits;
  out["corrections_applied"] = corrections_applied;
  out["corrections_rejected"] = corrections_rejected;
  out["total_latency_us"] = total_latency_us;
  // Guards the division before the first pass. Ties go to the even number: 5 us over 2 calls is
  // 2.5 and is exported as 2.
  out["avg_latency_us"] =
      calls > 0 ? static_cast<std::int64_t>(base::round_half_even(static_cast<double>(total_latency_us) /
                                                                  static_cast<double>(calls)))
                : std::int64_t{0};
  out["terms_received"] = terms_received;
  out["terms_unique"] = terms_unique;
  out["personal_terms_loaded"] = terms_unique;
  // Corrections per commit as a percentage, so it can pass 100: 3 corrections over 2 commits give
  // 150.0.
  out["apply_rate_pct"] =
      commits > 0 ? base::round_half_even(static_cast<double>(corrections_applied) / static_cast<double>(commits) * 100.0, 2)
                  : 0.0;
  out["phonetic_regex_overlap_count"] = phonetic_regex_overlap_count;
  // Highest counts first; a stable sort keeps equal counts in first-counted
  // order.
  std::vector<std::pair<std::string, std::int64_t>> ranked = term_hit_counts;
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (ranked.size() > kExportedHitCounts) ranked.resize(kExportedHitCounts);
  base::Json hits = base::Json::object();
  for (const auto& [key, count] : ranked) hits[key] = count;
  out["term_hit_counts"] = std::move(hits);
  const auto with_hits = static_cast<std::int64_t>(term_hit_counts.size());
  out["terms_with_hits"] = with_hits;
  // Clamped because hit keys are not a subset of the current terms: a removed term keeps its
  // count, and a sound-alike hit is keyed by a single word. One term "anna berg" hit through both
  // words gives 1 - 2, exported as 0.
  out["terms_without_hits"] = std::max<std::int64_t>(0, terms_unique - with_hits);
  base::Json corrections = base::Json::array();
  for (const PhoneticCorrectionEntry& entry : correction_log) {
    corrections.push_back({{"original", entry.original},
                           {"corrected", entry.corrected},
                           {"confidence", base::round_half_even(entry.confidence, 3)}});
  }
  out["correction_log"] = std::move(corrections);
  base::Json rejections = base::Json::array();
  for (const PhoneticRejectionEntry& entry : rejected_log) {
    rejections.push_back({{"original", entry.original},
                          {"candidate", entry.candidate},
                          {"distance", entry.distance},
                          {"max_distance", entry.max_distance}});
  }
  out["rejected_log"] = std::move(rejections);
  return out;
}

// Starts with an empty published list rather than a null pointer, since flush_commit_outcomes
// dereferences it even when no pass has run.
PhoneticCorrector::PhoneticCorrector(PhoneticIndex& index, MetaphoneEncoder encoder,
                                     double edit_distance_ratio, bool fuzzy_matching)
    : index_(index),
      edit_distance_ratio_(edit_distance_ratio),
      fuzzy_matching_(fuzzy_matching),
      encoder_(std::move(encoder)),
      last_corrections_(std::make_shared<Corrections>()) {}

PhoneticStats PhoneticCorrector::stats() const {
  std::lock_guard guard(lock_);
  return stats_;
}

base::Json PhoneticCorrector::stats_dict() const {
  std::lock_guard guard(lock_);
  return stats_.to_dict();
}

void PhoneticCorrector::record_regex_overlap() {
  std::lock_guard guard(lock_);
  ++stats_.phonetic_regex_overlap_count;
}

// Takes no lock itself and reads only the encoder. Equal codes are kept once, so filing and
// removing a term visits each bucket a single time.
std::vector<std::string> PhoneticCorrector::metaphone_codes(std::string_view term) const {
  std::vector<std::string> codes;
  if (!encoder_) return codes;
  for (const std::string& word : words_of(term)) {
    auto [primary, alternate] = encoder_(word);
    for (std::string* code : {&primary, &alternate}) {
      if (code->empty()) continue;
      if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
    }
  }
  return codes;
}

// The exclusion test lower-cases the term, so `excluded` must hold lower-case keys to have an
// effect. One other character is enough to refuse a term: "A/B" fails on the slash and can then be
// matched only exactly.
bool PhoneticCorrector::is_phonetic_target(std::string_view term,
                                           const std::set<std::string>& excluded) {
  if (excluded.contains(lowered(term))) return false;
  for (char32_t c : base::utf8_to_u32(term)) {
    if (!uc::is_alnum(c) && !is_pronounceable_separator(c)) return false;
  }
  return true;
}

void PhoneticCorrector::add_terms(const std::vector<std::string>& terms,
                                  const std::set<std::string>& excluded) {
  std::lock_guard guard(lock_);
  std::int64_t added = 0;
  for (const std::string& raw : terms) {
    std::string term = trimmed(raw);
    if (term.empty()) continue;
    // Counted before the duplicate check, so pushing "Anna" and "anna" to an empty index raises
    // terms_received by 2 and terms_unique by 1, with "Anna" as the stored form.
    ++stats_.terms_received;
    std::string key = lowered(term);
    if (index_.valid_terms.contains(key)) continue;
    index_.valid_terms.insert(key);
    index_.canonical_forms[key] = term;
    index_.personal_terms.insert(key);
    // The exact-match entries above are made in either case; only the sound-alike filing depends
    // on this test.
    if (is_phonetic_target(term, excluded)) {
      for (const std::string& code : metaphone_codes(term)) {
        auto& bucket = index_.metaphone_to_terms[code];
        if (std::find(bucket.begin(), bucket.end(), term) == bucket.end()) bucket.push_back(term);
      }
    }
    ++added;
  }
  // A push of known terms changes no answer, so the memo and the build-time prefix that depends on
  // it are kept.
  if (added == 0) return;
  index_.term_count += added;
  stats_.terms_unique = index_.term_count;
  // A word remembered as unchanged may now match one of the new terms, so old answers cannot stay.
  forget_word_memo();
  logger().info(
      "Added {} personal dictionary terms to phonetic index (total={}, received={}, codes={})",
      added, index_.term_count, stats_.terms_received, index_.metaphone_to_terms.size());
}

// Compares spellings exactly, so `canonical` must be the form that was filed, not the lower-case
// key. Its codes are computed again to find the buckets, which works only while the encoder gives
// the same codes as at filing time.
bool PhoneticCorrector::remove_from_buckets(const std::string& canonical) {
  bool removed = false;
  for (const std::string& code : metaphone_codes(canonical)) {
    auto it = index_.metaphone_to_terms.find(code);
    if (it == index_.metaphone_to_terms.end()) continue;
    auto& bucket = it->second;
    auto pos = std::find(bucket.begin(), bucket.end(), canonical);
    if (pos == bucket.end()) continue;
    bucket.erase(pos);
    removed = true;
    // An emptied bucket is dropped so that the map's size counts only codes in use. Neither `it`
    // nor `bucket` may be touched after this.
    if (bucket.empty()) index_.metaphone_to_terms.erase(it);
  }
  return removed;
}

// Works in four steps under one lock: stale terms out, casing refreshed, excluded terms out of the
// buckets, new terms in. With "Anna" and "Bern" indexed, a push of "ANNA" and "Cato" removes
// "Bern", respells "Anna" as "ANNA" and adds "Cato".
void PhoneticCorrector::replace_terms(const std::vector<std::string>& terms,
                                      const std::set<std::string>& excluded) {
  std::lock_guard guard(lock_);

  std::set<std::string> incoming;
  for (const std::string& raw : terms) {
    std::string term = trimmed(raw);
    if (!term.empty()) incoming.insert(lowered(term));
  }

  // Stale removal: keys that the push no longer holds.
  std::vector<std::string> stale;
  // Stale keys are collected first because erasing from personal_terms inside this loop would
  // invalidate its iterator.
  for (const std::string& key : index_.personal_terms) {
    if (!incoming.contains(key)) stale.push_back(key);
  }
  for (const std::string& key : stale) {
    std::string canonical = key;
    if (auto it = index_.canonical_forms.find(key); it != index_.canonical_forms.end()) {
      // The stored spelling is taken out before its entry goes, because the buckets hold that
      // spelling and remove_from_buckets needs it.
      canonical = std::move(it->second);
      index_.canonical_forms.erase(it);
    }
    index_.personal_terms.erase(key);
    index_.valid_terms.erase(key);
    remove_from_buckets(canonical);
    index_.term_count = std::max<std::int64_t>(0, index_.term_count - 1);
  }
  if (!stale.empty()) {
    stats_.terms_unique = index_.term_count;
    forget_word_memo();
    logger().info("Removed {} stale personal terms from phonetic index (total={})", stale.size(),
                  index_.term_count);
  }

  // Casing refresh: a known key pushed in another spelling takes it, in the
  // exact-match map and at its place in every bucket.
  std::int64_t refreshed = 0;
  for (const std::string& raw : terms) {
    std::string term = trimmed(raw);
    if (term.empty()) continue;
    std::string key = lowered(term);
    auto it = index_.canonical_forms.find(key);
    // Skips new keys, which add_terms handles below, and spellings that already match. If a push
    // holds one known key in several spellings, the last one wins, whereas for a new key add_terms
    // keeps the first.
    if (it == index_.canonical_forms.end() || it->second == term ||
        !index_.personal_terms.contains(key)) {
      continue;
    }
    // A copy, not a reference: the next line overwrites the stored form, and the old spelling is
    // still needed to find its place in the buckets.
    const std::string current = it->second;
    it->second = term;
    for (const std::string& code : metaphone_codes(current)) {
      auto bucket = index_.metaphone_to_terms.find(code);
      if (bucket == index_.metaphone_to_terms.end()) continue;
      auto pos = std::find(bucket->second.begin(), bucket->second.end(), current);
      if (pos != bucket->second.end()) *pos = term;
    }
    ++refreshed;
  }
  if (refreshed > 0) {
    forget_word_memo();
    logger().info("Refreshed casing for {} personal terms in phonetic index", refreshed);
  }

  // Demotion: surviving terms that are no longer phonetic targets leave the
  // buckets (they stay exact matches).
  std::int64_t demoted = 0;
  for (const std::string& key : incoming) {
    if (!index_.personal_terms.contains(key)) continue;
    std::string canonical = key;
    if (auto it = index_.canonical_forms.find(key); it != index_.canonical_forms.end()) {
      canonical = it->second;
    }
    // remove_from_buckets runs only for non-targets and reports whether anything was there, so
    // pushing the same exclusions again counts no demotion and keeps the memo.
    if (!is_phonetic_target(canonical, excluded) && remove_from_buckets(canonical)) ++demoted;
  }
  if (demoted > 0) {
    forget_word_memo();
    logger().info("Excluded {} acronym-like personal terms from phonetic matching", demoted);
  }

  // Locks again on the same thread, which is why the mutex is recursive. Surviving keys are
  // skipped there, so only new terms are filed.
  add_terms(terms, excluded);
}

std::vector<std::string> PhoneticCorrector::snapshot_personal_term_words() const {
  std::lock_guard guard(lock_);
  std::set<std::string> words;
  for (const std::string& key : index_.personal_terms) {
    for (std::string& word : words_of(key)) words.insert(std::move(word));
  }
  // The set orders by unsigned bytes, which for UTF-8 is the same as code point order.
  return {words.begin(), words.end()};
}

// Each word is cut into leading punctuation, core and trailing punctuation, and only the core is
// matched: "(lisinoprl)," is looked up as "lisinoprl" and gets its "(" and ")," back. Corrections
// are appended to `tracked`, so earlier entries stay. A text without words gives confidence 1.0.
std::pair<std::u32string, double> PhoneticCorrector::correct_words(std::u32string_view text,
                                                                   Corrections& tracked) {
  double min_confidence = 1.0;
  std::u32string out = map_words_keeping_separators(text, [&](std::u32string_view word) {
    std::size_t begin = 0;
    std::size_t end = word.size();
    while (begin < end && is_punct(word[begin])) ++begin;
    while (end > begin && is_punct(word[end - 1])) --end;
    // A word of punctuation alone has no core; it is returned as it is and does not affect the
    // confidence.
    if (begin == end) return std::u32string(word);
    const std::u32string core(word.substr(begin, end - begin));
    auto [replacement, confidence] = correct_word_personal(core);
    min_confidence = std::min(min_confidence, confidence);
    if (replacement != core) {
      tracked.push_back({base::u32_to_utf8(core), base::u32_to_utf8(replacement), confidence});
    }
    std::u32string result(word.substr(0, begin));
    result += replacement;
    result += word.substr(end);
    return result;
  });
  return {std::move(out), min_confidence};
}

std::pair<std::u32string, double> PhoneticCorrector::correct_text_personal_only(std::u32string_view text) {
  std::pair<std::u32string, double> result;
  result.second = correct_text_personal_only(text, result.first);
  return result;
}

double PhoneticCorrector::correct_text_personal_only(std::u32string_view text, std::u32string& out) {
  // Pass number 0 makes no claim about the inputs, so the full overload compares the texts itself.
  PassFollows unknown;
  return correct_text_personal_only(text, out, unknown);
}

double PhoneticCorrector::correct_text_personal_only(std::u32string_view text, std::u32string& out,
                                                     PassFollows& follows) {
  const PassFollows told = follows;
  // Reset before the early returns, so a call that does no pass hands back number 0 and its caller
  // cannot claim continuity from it.
  follows = PassFollows{};
  if (is_blank(text)) {
    out.assign(text);
    return 1.0;
  }
  const std::int64_t started_ns = monotonic_ns();
  std::lock_guard guard(lock_);
  if (index_.personal_terms.empty()) {
    out.assign(text);
    return 1.0;
  }
  // Every pass (and every list published anew) takes a new number, so the
  // caller's pass is the last one only while the number stands.
  const bool after_told = told.pass != 0 && told.pass == published_serial_;
  PassPrefix& prefix = pass_prefix_;
  // The prefix is reusable only if the memo was not emptied since and the text still opens with
  // the prefix's input. The comparison is skipped when the caller vouches for it and no list was
  // published in between.
  const bool reuse = prefix.valid && prefix.memo_generation == memo_generation_ &&
                     ((after_told && told.text_extends) || uc::opens_with(text, prefix.input));
  if (!reuse) prefix = PassPrefix{};
  // Stays invalid while the prefix is being extended, so an exception from the matcher cannot
  // leave a half-updated prefix that looks usable.
  prefix.valid = false;
  // Read before any word is matched: if the memo fills up and is emptied during this pass, the
  // numbers differ at the end and the prefix is not marked valid.
  const std::uint64_t generation = memo_generation_;
  const std::size_t reused_output = prefix.output.size();
  const bool out_holds_reused = (reuse && after_told && told.out_as_written) || uc::opens_with(out, prefix.output);
  const std::size_t reused_corrections = prefix.corrections.size();
  // Cut after the last whitespace: the words before the cut are complete
  // whatever is appended later, and a whitespace run split there maps to
  // itself on both sides.
  std::size_t cut = text.size();
  while (cut > prefix.input.size() && !uc::is_whitespace(text[cut - 1])) --cut;
  // With a prefix input of "see dr " and the text "see dr brown to", the cut is 13, so "brown " is
  // settled now and "to" is left as the last word. Without new whitespace this part is empty.
  const std::u32string_view settled = text.substr(prefix.input.size(), cut - prefix.input.size());
  auto [settled_out, settled_confidence] = correct_words(settled, prefix.corrections);
  // The last word may still grow into another one, so its corrections are kept apart and never
  // enter the prefix.
  Corrections last_tracked;
  auto [last_out, last_confidence] = correct_words(text.substr(cut), last_tracked);
  prefix.input.append(settled);
  prefix.output += settled_out;
  prefix.min_confidence = std::min(prefix.min_confidence, settled_confidence);
  prefix.memo_generation = generation;
  prefix.valid = generation == memo_generation_;

  // Cuts off what the earlier pass wrote after the reused words, mainly its unfinished last word,
  // then appends only the new text. Otherwise the whole output is copied from the prefix.
  if (out_holds_reused) {
    out.resize(reused_output);
    out += settled_out;
  } else {
    out = prefix.output;
  }
  out += last_out;
  // The list published last opens with the corrections of the reused
  // words; it grows in place unless someone still reads it (whoever held
  // it last read it before letting go).
  const bool follows_prefix = reuse && published_from_prefix_;
  const bool in_place = follows_prefix && last_corrections_.use_count() == 1;
  if (in_place) {
    // use_count() by itself does not order memory between threads; the fence makes a former
    // reader's accesses come before the changes below.
    std::atomic_thread_fence(std::memory_order_acquire);
    // Drops the entries of the earlier pass's last word, which is matched afresh in this pass.
    last_corrections_->resize(reused_corrections);
    last_corrections_->insert(last_corrections_->end(),
                              prefix.corrections.begin() + static_cast<std::ptrdiff_t>(reused_corrections),
                              prefix.corrections.end());
  } else {
    last_corrections_ = std::make_shared<Corrections>(prefix.corrections);
  }
  last_corrections_->insert(last_corrections_->end(), std::make_move_iterator(last_tracked.begin()),
                            std::make_move_iterator(last_tracked.end()));
  ++published_serial_;
  published_kept_ = follows_prefix ? reused_corrections : 0;
  published_from_prefix_ = true;
  follows.pass = published_serial_;
  follows.out_kept = out_holds_reused ? reused_output : 0;
  stats_.record_call(elapsed_us_since(started_ns));
  return std::min(prefix.min_confidence, last_confidence);
}

// Shares the word memo with the build-time pass but leaves its prefix and published list alone.
// Words not yet in the memo can still add term hits and pending rejections, and filling the memo
// here makes the next build-time pass start over.
std::pair<std::u32string, PhoneticCorrector::Corrections> PhoneticCorrector::correct_text_post_spellcheck(
    std::u32string_view text) {
  if (is_blank(text)) return {std::u32string(text), {}};
  const std::int64_t started_ns = monotonic_ns();
  Corrections tracked;
  std::u32string corrected;
  {
    std::lock_guard guard(lock_);
    if (index_.personal_terms.empty()) return {std::u32string(text), {}};
    corrected = correct_words(text, tracked).first;
    stats_.record_call(elapsed_us_since(started_ns));
    for (const PhoneticCorrectionEntry& correction : tracked) stats_.record_correction(correction);
  }
  // Logged after the lock is released, so formatting does not hold up other threads.
  log_corrections(tracked, "post-spellcheck");
  return {std::move(corrected), std::move(tracked)};
}

std::shared_ptr<const PhoneticCorrector::Corrections> PhoneticCorrector::last_corrections() const {
  std::lock_guard guard(lock_);
  return last_corrections_;
}

PhoneticCorrector::PublishedCorrections PhoneticCorrector::published_corrections() const {
  std::lock_guard guard(lock_);
  return {last_corrections_, published_serial_, published_kept_};
}

// Replaces the list object instead of clearing it, so readers holding the old one see no change.
// The new serial also cancels what a caller was told about the pass before.
void PhoneticCorrector::publish_anew(Corrections corrections) {
  last_corrections_ = std::make_shared<Corrections>(std::move(corrections));
  ++published_serial_;
  published_kept_ = 0;
  published_from_prefix_ = false;
}

PhoneticCorrector::Corrections PhoneticCorrector::flush_commit_outcomes() {
  Corrections corrections;
  {
    std::lock_guard guard(lock_);
    // Copied, not moved, because readers may still share this list.
    corrections = *last_corrections_;
    publish_anew({});
    std::vector<PhoneticRejectionEntry> rejections;
    rejections.swap(pending_rejections_);
    // Both branches add exactly one commit; record_commit_outcomes does so itself.
    if (!corrections.empty() || !rejections.empty()) {
      stats_.record_commit_outcomes(corrections, rejections);
    } else {
      ++stats_.commits;
    }
  }
  log_corrections(corrections, "commit");
  return corrections;
}

void PhoneticCorrector::clear_pending_corrections() {
  std::lock_guard guard(lock_);
  publish_anew({});
}

PhoneticCorrector::WordResult PhoneticCorrector::correct_word_personal(const std::u32string& word) {
  // A remembered answer skips the matcher, so term hits and rejections are counted once per
  // evaluation, not once per occurrence in the text.
  if (auto it = word_cache_.find(word); it != word_cache_.end()) return it->second;
  WordResult result = correct_word_personal_uncached(word);
  // Bounded: a long-lived engine would otherwise keep every distinct word
  // ever dictated.
  if (word_cache_.size() >= PHONETIC_WORD_MEMO_CAP) forget_word_memo();
  word_cache_.emplace(word, result);
  return result;
}

void PhoneticCorrector::forget_word_memo() {
  word_cache_.clear();
  // The new number is what tells the build-time pass that its prefix no longer rests on remembered
  // answers.
  ++memo_generation_;
}

PhoneticCorrector::WordResult PhoneticCorrector::correct_word_personal_uncached(const std::u32string& word) {
  const std::u32string lower = uc::to_lower(word);
  const std::string key = base::u32_to_utf8(lower);
  // The whole word is tried before any ending is removed, so a term that itself ends in 's is
  // found as stored. A key without a canonical form leaves the word as dictated.
  if (index_.valid_terms.contains(key)) {
    const auto it = index_.canonical_forms.find(key);
    std::u32string result = it == index_.canonical_forms.end() ? word : base::utf8_to_u32(it->second);
    if (result != word) stats_.add_term_hit(key);
    return {std::move(result), 1.0};
  }

  std::u32string possessive_suffix;
  std::u32string base_word = word;
  std::u32string base_lower = lower;
  for (std::u32string_view ending : {std::u32string_view(U"\u2019s"), std::u32string_view(U"'s")}) {
    if (lower.ends_with(ending) && word.size() >= 2) {
      // The ending is taken from the word as dictated, keeping its apostrophe style and letter
      // case. The size test above guards the subtraction, since lower-casing can change a text's
      // length.
      possessive_suffix = word.substr(word.size() - 2);
      base_word = word.substr(0, word.size() - 2);
      base_lower = uc::to_lower(base_word);
      break;
    }
  }
  const std::string base_key = base::u32_to_utf8(base_lower);
  if (!possessive_suffix.empty() && index_.valid_terms.contains(base_key)) {
    const auto it = index_.canonical_forms.find(base_key);
    std::u32string result = it == index_.canonical_forms.end() ? base_word : base::utf8_to_u32(it->second);
    result += possessive_suffix;
    if (result != word) stats_.add_term_hit(base_key);
    return {std::move(result), 1.0};
  }

  // The length is measured without the possessive ending: "al's" has the base "al" with 2
  // characters and is left alone.
  if (!fuzzy_matching_ || base_word.size() < MIN_WORD_LENGTH || !encoder_) return {word, 1.0};

  // Pointers into the index's buckets, valid because nothing here changes the index and the lock
  // is held. A term filed under both codes may appear twice, which does not alter the choice.
  std::vector<const std::string*> candidates;
  {
    auto [primary, alternate] = encoder_(base::u32_to_utf8(base_word));
    for (const std::string* code : {&primary, &alternate}) {
      if (code->empty()) continue;
      const auto bucket = index_.metaphone_to_terms.find(*code);
      if (bucket == index_.metaphone_to_terms.end()) continue;
      for (const std::string& term : bucket->second) candidates.push_back(&term);
    }
  }
  if (candidates.empty()) return {word, 1.0};

  std::u32string best_term = base_word;
  std::size_t best_distance = std::numeric_limits<std::size_t>::max();
  for (const std::string* candidate : candidates) {
    if (!index_.personal_terms.contains(lowered(*candidate))) continue;
    // A term of several words is compared word by word, and only the closest word becomes the
    // replacement, never the whole term.
    for (const WordPair& pair : split_words_keeping_separators(base::utf8_to_u32(*candidate))) {
      if (pair.word.empty()) continue;
      const std::size_t distance = levenshtein_distance(base_lower, uc::to_lower(pair.word));
      // Strictly smaller, so on a tie the first candidate stays: primary code before alternate,
      // then the order of filing.
      if (distance < best_distance) {
        best_distance = distance;
        best_term = pair.word;
      }
    }
  }
  if (best_term == base_word) return {word, 1.0};

  // At the default ratio of 0.6, 9 characters allow 5 edits (5.4 cut down) and 3 characters allow
  // 1. The floor of 1 keeps short words correctable at small ratios.
  const auto max_dist = std::max<std::size_t>(
      1, static_cast<std::size_t>(static_cast<double>(base_word.size()) * edit_distance_ratio_));
  const std::u32string best_lower = uc::to_lower(best_term);
  // A distance of 0 with other casing is refused too: "berg" against the term "Anna Berg" stays as
  // dictated and is recorded as a rejection.
  if (best_distance <= max_dist && best_lower != base_lower) {
    // For "lisinoprl" and "Lisinopril" the distance is 1 and the longer length 10, so the
    // confidence is 0.9.
    const double confidence =
        1.0 - static_cast<double>(best_distance) / static_cast<double>(std::max(base_word.size(), best_term.size()));
    stats_.add_term_hit(base::u32_to_utf8(best_lower));
    return {best_term + possessive_suffix, confidence};
  }
  if (best_distance != std::numeric_limits<std::size_t>::max()) {
    pending_rejections_.push_back({base::u32_to_utf8(base_word), base::u32_to_utf8(best_term),
                                   static_cast<std::int64_t>(best_distance), static_cast<std::int64_t>(max_dist)});
  }
  return {word, 1.0};
}

// Keeps just two rows of the edit table, sized by the shorter text, which the swap puts in s2. For
// "cart" and "cat" the last cell of the row goes 3, 2, 1, 1, 1, so the distance is 1.
std::size_t PhoneticCorrector::levenshtein_distance(std::u32string_view s1, std::u32string_view s2) {
  if (s1.size() < s2.size()) std::swap(s1, s2);
  if (s2.empty()) return s1.size();
  std::vector<std::size_t> previous(s2.size() + 1);
  std::vector<std::size_t> current(s2.size() + 1);
  for (std::size_t j = 0; j <= s2.size(); ++j) previous[j] = j;
  for (std::size_t i = 0; i < s1.size(); ++i) {
    current[0] = i + 1;
    for (std::size_t j = 0; j < s2.size(); ++j) {
      const std::size_t substitution = previous[j] + (s1[i] == s2[j] ? 0 : 1);
      current[j + 1] = std::min({current[j] + 1, previous[j + 1] + 1, substitution});
    }
    // The finished row becomes `previous`, which is why the result is read from there after the
    // loop.
    std::swap(previous, current);
  }
  return previous[s2.size()];
}

}  // namespace corvane
