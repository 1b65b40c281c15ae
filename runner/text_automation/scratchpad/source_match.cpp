/*
 * Finds where a source text is shown on screen by comparing recognised words with it, reduced to
 * lower-case letters and digits. MatchSourceInLines looks for a long run of words within one line.
 * For wrapped text, BuildSegments joins words into segments and MatchSourceAcrossLines stacks
 * these into chains, falling back to partial fragments when no whole chain fits. Ambiguous text is
 * refused rather than guessed at, and the longer evidence wins. The last two functions compare
 * captured pixels and decide which window area can be captured.
 */
#include "runner/text_automation/scratchpad/source_match.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "base/utf.h"

namespace runner::text_automation::scratchpad {

namespace {

// The chain and fragment bounds of the across-lines match.
constexpr int kMinWords = 6;
// Lengths here count normalised characters, so spaces and punctuation add nothing towards the 40.
constexpr std::size_t kMinMatchLength = 40;
constexpr int kBottomMargin = 45;
constexpr std::size_t kMaxChainSegments = 4;
constexpr std::size_t kMinFragmentLength = 10;
constexpr std::size_t kMaxFragmentPositions = 32;
constexpr std::size_t kMaxSpans = 64;
// The most normalised source characters that may lie between two neighbouring fragments, such as
// ones that recognition misread.
constexpr std::size_t kMaxSpanGap = 16;
constexpr std::size_t kMinFragmentChain = 3;

// The locale the character classes come from, whatever the program's
// global locale is.
locale_t textLocale() {
  // Made once on first use and kept for the life of the program. If C.UTF-8 is missing, the plain
  // C locale takes over, and letters outside ASCII may then be dropped as punctuation.
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return made != static_cast<locale_t>(nullptr) ? made
                                                  : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

// NormalizeAlnum, CountWords and alnumRuns all share this test. The offsets from alnumRuns index
// text from NormalizeAlnum, so the two must agree on every character.
bool isAlnum(char32_t c) { return iswalnum_l(static_cast<wint_t>(c), textLocale()) != 0; }

// Where a text of at least kGram characters occurs in a set of texts,
// found through a hash table of every kGram-character stretch, so that the
// matchers' many searches of the same source and screen stay cheap. Texts
// are held by pointer and must outlive the index.
class GramIndex {
 public:
  static constexpr std::size_t kGram = 10;

  explicit GramIndex(std::vector<const std::u32string*> texts) : texts_(std::move(texts)) {
    std::size_t total = 0;
    // A text of 12 characters has 12 - 10 + 1 = 3 stretches. Shorter texts count as 0, since the
    // unsigned subtraction would wrap.
    for (const std::u32string* text : texts_) total += text->size() >= kGram ? text->size() - kGram + 1 : 0;
    // The bucket count stays a power of two so that mask_ can replace a division, and is at least
    // twice the number of stretches to keep the lists short. For 100 stretches it doubles from 16
    // up to 256.
    std::size_t buckets = 16;
    while (buckets < 2 * total) buckets *= 2;
    mask_ = buckets - 1;
    heads_.assign(buckets, -1);
    entries_.reserve(total);
    for (std::uint32_t t = 0; t < texts_.size(); ++t) {
      const std::u32string& text = *texts_[t];
      if (text.size() < kGram) continue;
      std::uint64_t hash = 0;
      for (std::size_t i = 0; i < kGram; ++i) hash = hash * kBase + text[i];
      add(hash, t, 0);
      for (std::size_t i = kGram; i < text.size(); ++i) {
        // Slides the stretch by one character: the oldest one, weighted by kBase to the ninth, is
        // taken out, the rest move up one power and the new one is added. Unsigned arithmetic
        // wraps the same way here and in occurrences, so equal stretches get equal hashes.
        hash = (hash - text[i - kGram] * power()) * kBase + text[i];
        add(hash, t, static_cast<std::uint32_t>(i - kGram + 1));
      }
    }
  }

  // Calls `found(text, offset)` for each occurrence (overlapping ones too,
  // in no set order) until it answers false.
  template <class Found>
  void occurrences(std::u32string_view needle, Found found) const {
    // A needle shorter than kGram has no hash in the table, so the texts are searched directly.
    // Stepping by one character keeps overlapping hits.
    if (needle.size() < kGram) {
      for (std::uint32_t t = 0; t < texts_.size(); ++t) {
        for (std::size_t at = texts_[t]->find(needle); at != std::u32string::npos;
             at = texts_[t]->find(needle, at + 1)) {
          if (!found(t, at)) return;
        }
      }
      return;
    }
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < kGram; ++i) hash = hash * kBase + needle[i];
    // The bucket must be worked out exactly as in add, or stored stretches would not be found. A
    // negative index ends the list.
    for (std::int32_t at = heads_[(hash ^ (hash >> 29)) & mask_]; at >= 0; at = entries_[static_cast<std::size_t>(at)].next) {
      const Entry& entry = entries_[static_cast<std::size_t>(at)];
      // Different hashes can share a bucket, so this cheap test comes before the text is compared.
      if (entry.hash != hash) continue;
      const std::u32string& text = *texts_[entry.text];
      if (text.size() - entry.offset < needle.size()) continue;
      // The hash covers only the first ten characters and can collide, so the whole needle is
      // compared.
      if (std::u32string_view(text).substr(entry.offset, needle.size()) != needle) continue;
      if (!found(entry.text, entry.offset)) return;
    }
  }

  // Occurrences in all the texts together, counted up to `limit` + 1.
  std::size_t count(std::u32string_view needle, std::size_t limit) const {
    std::size_t n = 0;
    // With a limit of 1 the search stops at the second hit and returns 2, which means more than
    // one, not exactly two.
    occurrences(needle, [&](std::uint32_t, std::size_t) { return ++n <= limit; });
    return n;
  }

 private:
  static constexpr std::uint64_t kBase = 1000003;
  static std::uint64_t power() {
    static const std::uint64_t value = [] {
      std::uint64_t p = 1;
      for (std::size_t i = 1; i < kGram; ++i) p *= kBase;
      return p;
    }();
    return value;
  }
  // Entries with the same bucket form a list through next, which is an index into entries_, or -1
  // at the end.
  struct Entry {
    std::uint64_t hash;
    std::uint32_t text;
    std::uint32_t offset;
    std::int32_t next;
  };
  void add(std::uint64_t hash, std::uint32_t text, std::uint32_t offset) {
    // Mixed, so that the bucket does not rest on the last characters only.
    const std::size_t bucket = (hash ^ (hash >> 29)) & mask_;
    entries_.push_back({hash, text, offset, heads_[bucket]});
    heads_[bucket] = static_cast<std::int32_t>(entries_.size() - 1);
  }
  std::vector<const std::u32string*> texts_;
  std::size_t mask_ = 0;
  std::vector<std::int32_t> heads_;
  std::vector<Entry> entries_;
};

// Found in the source exactly once as a start position.
bool occursOnce(const GramIndex& source, const std::u32string& text) { return source.count(text, 1) == 1; }

}  // namespace

PixelBox UnionOf(const PixelBox& a, const PixelBox& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

std::u32string NormalizeAlnum(std::string_view utf8) {
  std::u32string text;
  for (char32_t c : base::utf8_to_u32(utf8)) {
    // Adds one character for each alphanumeric one, so lower-casing never shifts the offsets.
    if (isAlnum(c)) text.push_back(static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), textLocale())));
  }
  return text;
}

// A word is an unbroken run of alphanumeric characters, so "re-use it" counts as 3.
int CountWords(std::string_view utf8) {
  int words = 0;
  bool in_word = false;
  for (char32_t c : base::utf8_to_u32(utf8)) {
    const bool alnum = isAlnum(c);
    if (alnum && !in_word) ++words;
    in_word = alnum;
  }
  return words;
}

// Tries every run of at least six recognised words in a line and keeps the longest that occurs
// once in the source and once on screen. The result is the box of its middle word. A source under
// 40 normalised characters gives no match.
MatchResult MatchSourceInLines(std::string_view source, const std::vector<RecognizedLine>& lines,
                               int client_height) {
  MatchResult best;
  const std::u32string normalized_source = NormalizeAlnum(source);
  if (normalized_source.size() < kMinMatchLength) return best;
  std::vector<std::vector<std::u32string>> words(lines.size());
  std::vector<std::u32string> line_texts(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const RecognizedWord& word : lines[i]) {
      words[i].push_back(NormalizeAlnum(word.text));
      // Joined without separators, in the same form as the normalised source, so differences in
      // spacing cannot prevent a match.
      line_texts[i] += words[i].back();
    }
  }
  const GramIndex source_index({&normalized_source});
  std::vector<const std::u32string*> screen;
  for (const std::u32string& line : line_texts) screen.push_back(&line);
  const GramIndex screen_index(std::move(screen));
  // Only words between these limits may serve as the anchor: for a height of 1000, from 200 down
  // to 955.
  const int top_limit = client_height / 5;
  const int bottom_limit = client_height - kBottomMargin;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t count = lines[i].size();
    if (count < kMinWords) continue;
    for (std::size_t s = 0; s + kMinWords <= count; ++s) {
      std::u32string window;
      for (std::size_t e = s; e < count; ++e) {
        window += words[i][e];
        // Short windows are skipped but keep growing. Requiring more than best.evidence means that
        // the earlier of two equal matches stays.
        if (e - s + 1 < kMinWords || window.size() < kMinMatchLength || window.size() <= best.evidence) continue;
        // A longer window holds this one: it cannot be in the source either.
        const std::size_t in_source = source_index.count(window, 1);
        if (in_source == 0) break;
        // A window found twice in the source may become unique with another word, so the search
        // goes on instead of stopping.
        if (in_source != 1) continue;
        if (screen_index.count(window, 1) != 1) continue;
        // With s = 2 and e = 7 the anchor is word 4. If it lies outside the limits the window is
        // passed over, though a longer one may still have an anchor inside.
        const RecognizedWord& anchor = lines[i][(s + e) / 2];
        if (anchor.box.top < top_limit || anchor.box.bottom > bottom_limit) continue;
        best = MatchResult{anchor.box, anchor.box, window.size(), true};
      }
    }
  }
  return best;
}

// Joins neighbouring words of a line into segments and splits at wide gaps, such as those between
// columns. Words outside the vertical limits are left out.
std::vector<RecognizedWord> BuildSegments(const std::vector<RecognizedLine>& lines, int client_height) {
  std::vector<RecognizedWord> segments;
  const double top_limit = client_height / 5;
  const double bottom_limit = client_height - kBottomMargin;
  for (const RecognizedLine& line : lines) {
    std::optional<RecognizedWord> open;
    for (const RecognizedWord& word : line) {
      if (word.box.top < top_limit || word.box.bottom > bottom_limit) continue;
      if (open) {
        const int gap = word.box.left - open->box.right;
        const int height = std::max(word.box.height(), open->box.height());
        // The scale is the taller of the word and the segment so far. At a height of 20 a gap of
        // 60 still joins, while 61 starts a new segment.
        if (gap > 3 * height) {
          segments.push_back(std::move(*open));
          open.reset();
        } else {
          open->box = UnionOf(open->box, word.box);
        }
      }
      // Also reached after a split, where the reset above makes this word open the next segment.
      // The third value keeps the first word's box while the second grows with the segment.
      if (!open) open = RecognizedWord{{}, word.box, word.box};
      open->text += word.text;
      open->text += ' ';
    }
    if (open) segments.push_back(std::move(*open));
  }
  return segments;
}

namespace {

struct Chain {
  std::vector<std::size_t> segments;
  std::u32string text;
  int words = 0;
};

// Records each chain at every length from one to four segments, so text that ends partway down a
// block has a chain of its own. Segments without letters or digits take no part.
std::vector<Chain> buildChains(const std::vector<RecognizedWord>& segments,
                               const std::vector<std::u32string>& normalized) {
  std::vector<Chain> chains;
  for (std::size_t a = 0; a < segments.size(); ++a) {
    if (normalized[a].empty()) continue;
    Chain chain{{a}, normalized[a], CountWords(segments[a].text)};
    chains.push_back(chain);
    const PixelBox& first = segments[a].box;
    while (chain.segments.size() < kMaxChainSegments) {
      const PixelBox& last = segments[chain.segments.back()].box;
      std::optional<std::size_t> next;
      for (std::size_t j = 0; j < segments.size(); ++j) {
        if (normalized[j].empty()) continue;
        const PixelBox& box = segments[j].box;
        const int height = std::max(last.height(), box.height());
        // The next segment must lie below the last, with an overlap of up to 2 pixels allowed, and
        // start near the chain's first left edge. At a height of 20 the vertical gap may be 160
        // and the sideways shift 40. Comparing with the first segment keeps a chain from drifting
        // sideways, and the strict test on top keeps it moving down.
        if (height <= 0 || box.top < last.bottom - 2 || box.top <= last.top || box.top - last.bottom > 8 * height ||
            std::abs(box.left - first.left) > std::max(2 * height, 12)) {
          continue;
        }
        // Takes the highest candidate, and the earlier one when two tops are equal.
        if (!next || box.top < segments[*next].box.top) next = j;
      }
      if (!next) break;
      chain.segments.push_back(*next);
      chain.text += normalized[*next];
      chain.words += CountWords(segments[*next].text);
      chains.push_back(chain);
    }
  }
  return chains;
}

PixelBox chainBox(const Chain& chain, const std::vector<RecognizedWord>& segments) {
  // Starts from a real box, because a zeroed one would stretch the union to the origin.
  PixelBox box = segments[chain.segments.front()].box;
  for (std::size_t index : chain.segments) box = UnionOf(box, segments[index].box);
  return box;
}

// Where each occurrence of `text` in the recorded chains starts: the segment
// and the offset in its normalised text. One position means one place on
// screen, however many chains overlap there.
std::set<std::pair<std::size_t, std::size_t>> screenPositions(const std::vector<Chain>& chains,
                                                              const std::vector<std::u32string>& normalized,
                                                              const std::u32string& text) {
  std::set<std::pair<std::size_t, std::size_t>> positions;
  for (const Chain& chain : chains) {
    for (std::size_t at = chain.text.find(text); at != std::u32string::npos; at = chain.text.find(text, at + 1)) {
      std::size_t offset = at;
      for (std::size_t index : chain.segments) {
        // Walks the chain to the segment that holds the start. With segments of 12 and 20
        // characters, a hit at 15 becomes offset 3 in the second.
        if (offset < normalized[index].size()) {
          positions.emplace(index, offset);
          break;
        }
        offset -= normalized[index].size();
      }
    }
  }
  return positions;
}

// A stretch of one segment with its start positions in the source. The whole flag says that it
// covers all of the segment's normalised text.
struct Fragment {
  std::vector<std::size_t> positions;
  std::size_t length = 0;
  int runs = 0;
  bool whole = false;
};

// The runs of alphanumeric characters of a segment, as [start, end) in its
// normalised text.
std::vector<std::pair<std::size_t, std::size_t>> alnumRuns(std::string_view utf8) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t at = 0;
  bool in_run = false;
  for (char32_t c : base::utf8_to_u32(utf8)) {
    if (isAlnum(c)) {
      // The text "Run: quick-brown" gives [0, 3), [3, 8) and [8, 13), since only alphanumeric
      // characters advance the offset.
      if (!in_run) runs.emplace_back(at, at);
      ++at;
      runs.back().second = at;
      in_run = true;
    } else {
      in_run = false;
    }
  }
  return runs;
}

// Finds the longest stretch of whole runs in a segment that is shown once on screen and occurs in
// the source, so a misread word at either end need not spoil the rest.
std::optional<Fragment> bestFragment(const RecognizedWord& segment, const std::u32string& normalized,
                                     const GramIndex& source, const GramIndex& screen) {
  std::optional<Fragment> best;
  const auto runs = alnumRuns(segment.text);
  for (std::size_t first = 0; first < runs.size(); ++first) {
    for (std::size_t last = first; last < runs.size(); ++last) {
      const std::size_t start = runs[first].first;
      const std::size_t length = runs[last].second - start;
      if (length < kMinFragmentLength || (best && length <= best->length)) continue;
      const std::u32string_view fragment = std::u32string_view(normalized).substr(start, length);
      // Shown more than once: a longer fragment may still be unique.
      if (screen.count(fragment, 1) != 1) continue;
      std::vector<std::size_t> positions;
      bool refused = false;
      source.occurrences(fragment, [&](std::uint32_t, std::size_t at) {
        // A 33rd occurrence marks the fragment as too common. A longer one from the same start may
        // be rarer, so only this length is given up.
        if (positions.size() == kMaxFragmentPositions) {
          refused = true;
          return false;
        }
        positions.push_back(at);
        return true;
      });
      // A longer fragment from the same start holds this one.
      if (positions.empty()) break;
      if (refused) continue;
      best = Fragment{std::move(positions), length, static_cast<int>(last - first + 1),
                      start == 0 && length == normalized.size()};
    }
  }
  return best;
}

struct Span {
  std::size_t start;
  std::size_t end;
};

// Matches chains of three or more segments when recognition errors keep their full text from being
// found. The segments' best fragments must follow one another closely in the source, and exactly
// one such path may remain.
void matchByFragments(const std::vector<Chain>& chains, const std::vector<RecognizedWord>& segments,
                      const std::vector<std::u32string>& normalized, const GramIndex& source, MatchResult& best) {
  std::vector<const std::u32string*> screen;
  for (const std::u32string& text : normalized) screen.push_back(&text);
  const GramIndex screen_index(std::move(screen));
  std::vector<std::optional<Fragment>> fragments(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (!normalized[i].empty()) fragments[i] = bestFragment(segments[i], normalized[i], source, screen_index);
  }
  for (const Chain& chain : chains) {
    if (chain.segments.size() < kMinFragmentChain) continue;
    std::vector<Span> spans;
    std::size_t length = 0;
    int runs = 0;
    std::optional<PixelBox> anchor;
    bool broken = false;
    for (std::size_t step = 0; step < chain.segments.size() && !broken; ++step) {
      const std::optional<Fragment>& fragment = fragments[chain.segments[step]];
      // One segment without a usable fragment rules out the whole chain.
      if (!fragment) {
        broken = true;
        break;
      }
      std::vector<Span> next;
      if (step == 0) {
        for (std::size_t p : fragment->positions) next.push_back({p, p + fragment->length});
      } else {
        for (const Span& span : spans) {
          for (std::size_t p : fragment->positions) {
            // Each span is extended by the fragments that start at or shortly after its end. A
            // span [100, 140) and a fragment of 20 at 150 give [100, 170), while one at 157 leaves
            // a gap of 17 and is refused.
            if (p >= span.end && p - span.end <= kMaxSpanGap) next.push_back({span.start, p + fragment->length});
          }
        }
      }
      // Stops when no path is left or when more than 64 remain, which bounds the work on
      // repetitive sources.
      if (next.empty() || next.size() > kMaxSpans) broken = true;
      spans = std::move(next);
      length += fragment->length;
      runs += fragment->runs;
      // Only a segment matched in full can supply the anchor, so a chain with none is refused
      // below.
      if (!anchor && fragment->whole) anchor = segments[chain.segments[step]].first_box;
    }
    if (broken) continue;
    // Fragments must cover at least four fifths of their source span: 48 characters over 60 pass,
    // over 61 they do not.
    const auto dense = std::count_if(spans.begin(), spans.end(),
                                     [&](const Span& span) { return 5 * length >= 4 * (span.end - span.start); });
    if (dense != 1 || !anchor || length < kMinMatchLength || runs < kMinWords || length <= best.evidence) continue;
    best = MatchResult{*anchor, chainBox(chain, segments), length, true};
  }
}

}  // namespace

// Tries whole chains first, which need two segments, six words and 40 characters, and uses
// fragments only when none of them matched.
MatchResult MatchSourceAcrossLines(std::string_view source, const std::vector<RecognizedWord>& segments) {
  MatchResult best;
  const std::u32string normalized_source = NormalizeAlnum(source);
  if (normalized_source.size() < kMinMatchLength) return best;
  std::vector<std::u32string> normalized;
  normalized.reserve(segments.size());
  for (const RecognizedWord& segment : segments) normalized.push_back(NormalizeAlnum(segment.text));
  const std::vector<Chain> chains = buildChains(segments, normalized);
  const GramIndex source_index({&normalized_source});
  for (const Chain& chain : chains) {
    if (chain.segments.size() < 2 || chain.words < kMinWords || chain.text.size() < kMinMatchLength ||
        chain.text.size() <= best.evidence) {
      continue;
    }
    if (!occursOnce(source_index, chain.text)) continue;
    // Overlapping chains repeat the same text, so distinct start positions are counted instead of
    // hits.
    if (screenPositions(chains, normalized, chain.text).size() != 1) continue;
    best = MatchResult{segments[chain.segments.front()].first_box, chainBox(chain, segments), chain.text.size(), true};
  }
  if (!best.found) matchByFragments(chains, segments, normalized, source_index, best);
  return best;
}

// Compares the box in two captures byte by byte. Captures that differ in screen position or size,
// or a box outside them, count as changed.
bool SameRegionPixels(const ClientCapture& earlier, const ClientCapture& fresh, const PixelBox& box) {
  if (earlier.pixels.empty() || fresh.pixels.empty() || !(earlier.screen_rect == fresh.screen_rect)) return false;
  if (earlier.width != fresh.width || earlier.height != fresh.height) return false;
  if (box.left < 0 || box.top < 0 || box.right > earlier.width || box.bottom > earlier.height) return false;
  const auto expected = static_cast<std::size_t>(earlier.width) * static_cast<std::size_t>(earlier.height) * 4;
  // Both buffers must hold exactly four bytes per pixel, so the row offsets below stay within
  // them.
  if (earlier.pixels.size() != expected || fresh.pixels.size() != expected) return false;
  // An empty box has nothing to compare and counts as unchanged, but only after the captures
  // themselves have passed.
  if (box.right <= box.left || box.bottom <= box.top) return true;
  const std::size_t stride = static_cast<std::size_t>(earlier.width) * 4;
  const std::size_t bytes = static_cast<std::size_t>(box.right - box.left) * 4;
  for (int row = box.top; row < box.bottom; ++row) {
    // With a width of 100 and a box from 10 to 30, each row starts 40 bytes into its 400-byte
    // stride and compares 80 bytes.
    const std::size_t at = static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(box.left) * 4;
    if (std::memcmp(earlier.pixels.data() + at, fresh.pixels.data() + at, bytes) != 0) return false;
  }
  return true;
}

CaptureArea CaptureAreaFor(bool viewable, int root_x, int root_y, int width, int height, int root_width,
                           int root_height) {
  if (!viewable || width < 1 || height < 1 || width > kMaxCaptureSide || height > kMaxCaptureSide) return {};
  // A window that reaches past any edge of the root gets no area at all instead of a clipped one.
  // Touching the right or bottom edge exactly is accepted.
  if (root_x < 0 || root_y < 0 || root_x + width > root_width || root_y + height > root_height) return {};
  return {true, {root_x, root_y, root_x + width, root_y + height}};
}

}  // namespace runner::text_automation::scratchpad
