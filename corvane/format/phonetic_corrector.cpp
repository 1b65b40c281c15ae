#include "corvane/format/phonetic_corrector.h"

#include <algorithm>

#include "base/log.h"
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

}  // namespace

PhoneticCorrector::PhoneticCorrector(PhoneticIndex& index, MetaphoneEncoder encoder,
                                     double edit_distance_ratio, bool fuzzy_matching)
    : index_(index),
      edit_distance_ratio_(edit_distance_ratio),
      fuzzy_matching_(fuzzy_matching),
      encoder_(std::move(encoder)) {}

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
    ++stats_.terms_received;
    std::string key = lowered(term);
    if (index_.valid_terms.contains(key)) continue;
    index_.valid_terms.insert(key);
    index_.canonical_forms[key] = term;
    index_.personal_terms.insert(key);
    if (is_phonetic_target(term, excluded)) {
      for (const std::string& code : metaphone_codes(term)) {
        auto& bucket = index_.metaphone_to_terms[code];
        if (std::find(bucket.begin(), bucket.end(), term) == bucket.end()) bucket.push_back(term);
      }
    }
    ++added;
  }
  if (added == 0) return;
  index_.term_count += added;
  stats_.terms_unique = index_.term_count;
  word_cache_.clear();
  logger().info(
      "Added {} personal dictionary terms to phonetic index (total={}, received={}, codes={})",
      added, index_.term_count, stats_.terms_received, index_.metaphone_to_terms.size());
}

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
    if (bucket.empty()) index_.metaphone_to_terms.erase(it);
  }
  return removed;
}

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
  for (const std::string& key : index_.personal_terms) {
    if (!incoming.contains(key)) stale.push_back(key);
  }
  for (const std::string& key : stale) {
    std::string canonical = key;
    if (auto it = index_.canonical_forms.find(key); it != index_.canonical_forms.end()) {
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
    word_cache_.clear();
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
    if (it == index_.canonical_forms.end() || it->second == term ||
        !index_.personal_terms.contains(key)) {
      continue;
    }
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
    word_cache_.clear();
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
    if (!is_phonetic_target(canonical, excluded) && remove_from_buckets(canonical)) ++demoted;
  }
  if (demoted > 0) {
    word_cache_.clear();
    logger().info("Excluded {} acronym-like personal terms from phonetic matching", demoted);
  }

  add_terms(terms, excluded);
}

std::vector<std::string> PhoneticCorrector::snapshot_personal_term_words() const {
  std::lock_guard guard(lock_);
  std::set<std::string> words;
  for (const std::string& key : index_.personal_terms) {
    for (std::string& word : words_of(key)) words.insert(std::move(word));
  }
  return {words.begin(), words.end()};
}

}  // namespace corvane
