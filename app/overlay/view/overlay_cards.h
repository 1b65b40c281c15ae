#pragma once
// The overlay's cards as plain rules for their QML: the width the cards
// share and the live transcript card's styled runs.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

// The cards' width in logical pixels: the default window width (physical
// pixels) over the pixel ratio, less the screen's 24 px of margins, never
// below 0; before that width is known, the first positive width the layout
// offered.
double defaultCardWidth(std::optional<double> defaultWindowWidth, double dpr, std::optional<double> firstAvailable);

enum class TranscriptRunStyle { plain, selection, macro };

struct TranscriptRun {
  std::u32string text;
  TranscriptRunStyle style = TranscriptRunStyle::plain;
  bool operator==(const TranscriptRun&) const = default;
};

// The transcript split for drawing, in code points: a selection (start
// below end, clamped to the text) wins over the macro ranges, which are
// clamped, sorted, and skipped where they overlap one drawn before.
std::vector<TranscriptRun> transcriptRuns(const std::u32string& text,
                                          std::optional<std::pair<std::int64_t, std::int64_t>> selection,
                                          const std::vector<std::pair<std::int64_t, std::int64_t>>& macroRanges);

}  // namespace app
