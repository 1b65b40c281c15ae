/*
 * Rebuilds a turn's text by applying the differences between its streamed and final tokens to the
 * injected tokens. The entry point tokenizes the three texts, maps streamed slots to injected
 * tokens, and returns the final unchanged with a reason when the injected text is blank or too few
 * slots match. Otherwise one walk over the edit opcodes appends to a single output list and counts
 * its choices in the shared statistics. The opcodes must be handled in order, because a line break
 * from a dropped slot waits for the next token written.
 */
#include "corvane/turns/reconcile_injected_merge.h"

#include <algorithm>
#include <vector>

#include "base/unicode.h"
#include "corvane/turns/injected_merge_alignment.h"
#include "corvane/turns/injected_merge_tokens.h"
#include "corvane/turns/turn_reconcile_merge.h"

namespace corvane {
namespace {

using injected_merge::InjectedToken;
using injected_merge::Tokens;

bool has_line_break(std::u32string_view sep) { return sep.find_first_of(U"\n\r") != std::u32string_view::npos; }

InjectedMergeResult fall_back(std::u32string_view final_text, InjectedMergeStats stats, std::string why) {
  stats.fallback = std::move(why);
  return InjectedMergeResult{std::u32string(final_text), std::move(stats)};
}

// Both sides are folded because lookups compare them with token cores, which are folded too. Pairs
// with an empty side are skipped, so the result may be an empty map, which the merge treats like
// no map.
std::optional<MisspellingMap> folded_map(const std::optional<MisspellingMap>& given) {
  if (!given || given->empty()) return std::nullopt;
  MisspellingMap out;
  for (const auto& [misspelled, correct] : *given) {
    if (misspelled.empty() || correct.empty()) continue;
    out[base::unicode::case_fold(misspelled)] = base::unicode::case_fold(correct);
  }
  return out;
}

// One merge's walk over the streamed-to-final opcodes, rebuilding the turn
// from the injected tokens.
class RevisionMerge {
 public:
  // Holds references only, so the arguments must outlive the object. The output list is never
  // reset, so an instance serves a single run().
  RevisionMerge(const Tokens& streamed, const Tokens& final_tokens, const Tokens& injected,
                const injected_merge::SlotMapping& slots, const std::optional<MisspellingMap>& misspellings,
                InjectedMergeStats& stats)
      : streamed_(streamed), final_(final_tokens), injected_(injected), slots_(slots), misspellings_(misspellings),
        stats_(stats) {}

  std::u32string run() {
    // Opcodes address streamed slots only and cannot reach these tokens, so they are copied first
    // and stay whatever the final says.
    for (const std::size_t index : slots_.head) out_.push_back(injected_[index]);
    const auto opcodes = injected_merge::prefer_dropping_unmatched_duplicate(
        injected_merge::align_cores(streamed_, final_), streamed_, final_);
    for (const auto& op : opcodes) {
      switch (op.tag) {
        case base::EditTag::equal:
          equal(op.a_start, op.a_end, op.b_start);
          break;
        case base::EditTag::insert:
          for (std::size_t f = op.b_start; f < op.b_end; ++f) {
            emit(InjectedToken(final_[f].text, U" "));
            ++stats_.inserted;
          }
          break;
        case base::EditTag::delete_:
          drop(op.a_start, op.a_end);
          break;
        case base::EditTag::replace:
          replace(op.a_start, op.a_end, op.b_start, op.b_end);
          break;
      }
    }
    // The turn keeps the whitespace it opened with on screen even if its first word was dropped or
    // replaced. A line break already at the front stays, since it may have been carried over from
    // a dropped slot. `injected_` is not empty here because apply_final_revisions turns blank
    // injected text away.
    if (!out_.empty() && !has_line_break(out_.front().sep)) out_.front().sep = injected_.front().sep;
    std::u32string text;
    for (const auto& token : out_) text += token.sep + token.text;
    return text;
  }

 private:
  const std::vector<std::size_t>& entry(std::size_t slot) const { return slots_.mapping[slot]; }
  // Null when the slot shows as no token or as several. The callers read null as a change made by
  // the live path, never as an untouched slot.
  const InjectedToken* counterpart(std::size_t slot) const {
    return entry(slot).size() == 1 ? &injected_[entry(slot).front()] : nullptr;
  }
  // The live path split, joined, dropped or added words at the slot, or
  // changed its casing, punctuation or spelling.
  bool touched(std::size_t slot) const {
    const InjectedToken* shown = counterpart(slot);
    return shown == nullptr || shown->text != streamed_[slot].text;
  }
  // The live path changed the word itself.
  bool word_changed(std::size_t slot) const {
    const InjectedToken* shown = counterpart(slot);
    return shown == nullptr || shown->core != streamed_[slot].core;
  }
  // The separator comes from the screen rather than the streamed text, so line breaks shown there
  // survive a rewrite of the word.
  std::u32string slot_sep(std::size_t slot) const {
    return entry(slot).empty() ? std::u32string(U" ") : injected_[entry(slot).front()].sep;
  }

  // A pending line break goes to the next token written unless it brings
  // its own.
  void emit(InjectedToken token) {
    // A token with its own line break keeps it and the pending one is discarded, so the two never
    // add up. Only the first token written may have an empty separator; a later one gets a space
    // so that words do not run together.
    if (!carried_break_.empty() && !has_line_break(token.sep)) {
      token.sep = carried_break_;
    } else if (!out_.empty() && token.sep.empty()) {
      token.sep.assign(1, U' ');
    }
    carried_break_.clear();
    out_.push_back(std::move(token));
  }
  void emit_injected(std::size_t slot) {
    for (const std::size_t index : entry(slot)) emit(injected_[index]);
  }

  void equal(std::size_t s1, std::size_t s2, std::size_t f1) {
    for (std::size_t slot = s1; slot < s2; ++slot) {
      const std::u32string& live = streamed_[slot].text;
      // Equal spans have the same length on both sides, so the offset carries over: with s1 = 2
      // and f1 = 5, slot 3 pairs with final token 6.
      std::u32string surface = final_[f1 + (slot - s1)].text;
      // The final's surface is taken only where the screen still shows the streamed text. A
      // touched slot keeps its injected tokens, or the live path's correction would be undone.
      if (!touched(slot) && surface != live) {
        // At the turn's first slot a lower/title difference alone is no revision: live "labs"
        // against final "Labs:" gives "labs:", the final's colon in the live casing.
        if (slot == 0 && injected_merge::turn_open_casing_artifact(live, surface)) {
          surface = injected_merge::recase_like(surface, live, false, false);
        }
        emit(InjectedToken(std::move(surface), slot_sep(slot)));
        ++stats_.surface_from_final;
      } else {
        emit_injected(slot);
        ++stats_.kept;
      }
    }
  }

  // The span is dropped or kept as a whole. If the live path changed one word out of three, all
  // three stay and `delete_kept` grows by 3.
  void drop(std::size_t s1, std::size_t s2) {
    const auto count = static_cast<std::int64_t>(s2 - s1);
    bool changed = false;
    for (std::size_t slot = s1; slot < s2; ++slot) changed = changed || word_changed(slot);
    if (changed) {
      for (std::size_t slot = s1; slot < s2; ++slot) emit_injected(slot);
      stats_.delete_kept += count;
      return;
    }
    for (std::size_t slot = s1; slot < s2; ++slot) {
      std::u32string sep = slot_sep(slot);
      // Without this a paragraph break would vanish along with the word it preceded. When several
      // dropped slots have a break, the last one is carried.
      if (has_line_break(sep)) carried_break_ = std::move(sep);
    }
    stats_.deleted += count;
  }

  // A rewrite to a known misspelling of the word on screen is refused.
  bool mapping_keeps_injected(std::size_t s1, std::size_t s2, std::size_t f1, std::size_t f2) const {
    // Holds only if the spans are equally long and each final core either equals the core on
    // screen or maps to it. With "anemea" mapped to "anemia", a final "anemea" does not overwrite
    // an "anemia" on screen.
    if (!misspellings_ || misspellings_->empty() || s2 - s1 != f2 - f1) return false;
    bool through_map = false;
    for (std::size_t k = 0; k < s2 - s1; ++k) {
      const InjectedToken* shown = counterpart(s1 + k);
      const std::u32string& revised = final_[f1 + k].core;
      if (shown == nullptr || revised.empty() || shown->core.empty()) return false;
      if (revised == shown->core) continue;
      const auto hit = misspellings_->find(revised);
      if (hit == misspellings_->end() || hit->second != shown->core) return false;
      through_map = true;
    }
    // False when every core already equals the one on screen: the map decided nothing, and the
    // ordinary replace rules apply.
    return through_map;
  }

  // The cases run from most to least specific: a known misspelling, a span the live path left
  // alone, a span with a changed word, and last a span changed only in casing or marks. Each call
  // raises exactly one counter, by one, however many words it covers.
  void replace(std::size_t s1, std::size_t s2, std::size_t f1, std::size_t f2) {
    if (mapping_keeps_injected(s1, s2, f1, f2)) {
      for (std::size_t k = 0; k < s2 - s1; ++k) {
        // mapping_keeps_injected has refused spans with a null counterpart, so the dereference
        // holds.
        emit(InjectedToken(injected_merge::keep_injected_adopt_final_trail(counterpart(s1 + k)->text, final_[f1 + k].text),
                           slot_sep(s1 + k)));
      }
      ++stats_.mapping_kept;
      return;
    }
    bool any_touched = false;
    bool any_word_changed = false;
    for (std::size_t slot = s1; slot < s2; ++slot) {
      any_touched = any_touched || touched(slot);
      any_word_changed = any_word_changed || word_changed(slot);
    }
    if (!any_touched) {
      // Only the first new word takes the slot's separator; the rest get plain spaces, as the
      // final may have more or fewer words than the span.
      for (std::size_t f = f1; f < f2; ++f) emit(InjectedToken(final_[f].text, f == f1 ? slot_sep(s1) : U" "));
      ++stats_.replaced;
      return;
    }
    // One changed word keeps the whole injected span, and the final's words for it are not used.
    if (any_word_changed) {
      for (std::size_t slot = s1; slot < s2; ++slot) emit_injected(slot);
      ++stats_.pipeline_wins;
      return;
    }
    // Only casing or punctuation was touched: the new words in the injected
    // tokens' shapes and edges.
    std::vector<const InjectedToken*> templates;
    // No pointer is null here: a slot without a single counterpart counts as a changed word and
    // has returned above.
    for (std::size_t slot = s1; slot < s2; ++slot) templates.push_back(counterpart(slot));
    const std::size_t count = f2 - f1;
    for (std::size_t k = 0; k < count; ++k) {
      // With equal counts each word has its own template. Otherwise the first word uses the first
      // template and later words the last one, with edge marks only at the outer ends: "(low
      // sodium," revised to "very high potassium" gives "(very high potassium,".
      const bool one_each = count == templates.size();
      const InjectedToken& templ = one_each ? *templates[k] : (k == 0 ? *templates.front() : *templates.back());
      const bool lead = one_each || k == 0;
      const bool trail = one_each || k == count - 1;
      emit(InjectedToken(injected_merge::recase_like(final_[f1 + k].text, templ.text, lead, trail),
                         k == 0 ? templates.front()->sep : U" "));
    }
    ++stats_.replaced_recased;
  }

  const Tokens& streamed_;
  const Tokens& final_;
  const Tokens& injected_;
  const injected_merge::SlotMapping& slots_;
  const std::optional<MisspellingMap>& misspellings_;
  InjectedMergeStats& stats_;
  Tokens out_;
  std::u32string carried_break_;
};

}  // namespace

std::string InjectedMergeStats::as_log_fields() const {
  // A fallback is logged alone, since no merge ran and the counters are all zero.
  if (!fallback.empty()) return "fallback=" + fallback;
  const std::pair<const char*, std::int64_t> fields[] = {
      {"kept=", kept},
      {" surface=", surface_from_final},
      {" replaced=", replaced},
      {" recased=", replaced_recased},
      {" pipeline_wins=", pipeline_wins},
      {" mapping_kept=", mapping_kept},
      {" ins=", inserted},
      {" del=", deleted},
      {" del_kept=", delete_kept},
  };
  std::string out;
  for (const auto& [key, value] : fields) out += key + std::to_string(value);
  return out;
}

InjectedMergeResult apply_final_revisions(std::u32string_view streamed, std::u32string_view final_text,
                                          std::u32string_view injected,
                                          const std::optional<MisspellingMap>& canonical_by_misspelling) {
  InjectedMergeStats stats;
  const std::optional<MisspellingMap> misspellings = folded_map(canonical_by_misspelling);
  if (base::unicode::strip(injected).empty()) return fall_back(final_text, std::move(stats), "no_injected_text");
  // A click-insert without released partials: the injected text stands in,
  // so the turn-opening rule still keeps the live casing.
  if (base::unicode::strip(streamed).empty()) streamed = injected;
  const Tokens streamed_tokens = injected_merge::tokenize(streamed);
  const Tokens final_tokens = injected_merge::tokenize(final_text);
  const Tokens injected_tokens = injected_merge::tokenize(injected);
  const auto slots = injected_merge::map_streamed_to_injected(streamed_tokens, injected_tokens);
  // Neither list is empty, as both texts are non-blank by now, so the division is defined. With 6
  // streamed and 4 injected tokens, 2 matches give 0.5 and the merge runs; 1 match gives 0.25 and
  // falls back.
  const std::size_t shorter = std::min(streamed_tokens.size(), injected_tokens.size());
  if (static_cast<double>(slots.matched) / static_cast<double>(shorter) < MINIMUM_INJECTED_ANCHOR_SHARE) {
    return fall_back(final_text, std::move(stats),
                     "unanchored matched=" + std::to_string(slots.matched) +
                         " streamed=" + std::to_string(streamed_tokens.size()) +
                         " injected=" + std::to_string(injected_tokens.size()));
  }
  // run() fills `stats` by reference, so it must finish before `stats` is moved into the result.
  std::u32string text =
      RevisionMerge(streamed_tokens, final_tokens, injected_tokens, slots, misspellings, stats).run();
  return InjectedMergeResult{std::move(text), std::move(stats)};
}

}  // namespace corvane
