#pragma once
// Placeholders of inserted macros ('{{date}}', '[left/right]') found in a
// window of field text, and the order in which the nearest-placeholder
// selection tries them.
#include <string>
#include <string_view>
#include <vector>

namespace runner::text_automation {

struct PlaceholderToken {
  int start = 0;  // window-local, inclusive
  int end = 0;    // window-local, exclusive
  std::u32string inner;
  std::u32string token;
  bool operator==(const PlaceholderToken&) const = default;
};

// Every "{{...}}" and "[...]" of the text, sorted by start. Bracket tokens
// may overlap or nest: '[a [b] c]' gives '[a [b]' and '[b]'.
std::vector<PlaceholderToken> ScanPlaceholderTokens(std::u32string_view text);

// The tokens in the order to try: forward, those at or after the selection's
// end in text order, then those before it nearest first; backward, those
// before the selection's start nearest first, then the rest in text order. A
// token that encloses a non-empty selection is left out.
std::vector<PlaceholderToken> OrderPlaceholderCandidates(const std::vector<PlaceholderToken>& tokens, bool forward,
                                                         int selection_start, int selection_end);

// Which occurrence of its own text a token is among the sorted tokens.
int PlaceholderOccurrenceIndex(const std::vector<PlaceholderToken>& sorted, const PlaceholderToken& candidate);

// Window sizes asked of the placeholder search: 0 to 256000, and a size
// from 1 to 4095 raised to 4096.
int ClampPlaceholderWindow(long long requested);
// Passes asked of it: 1 to 6.
int ClampPlaceholderPasses(long long requested);

inline constexpr int kPlaceholderWindowLimit = 256000;
inline constexpr int kPlaceholderCandidatesPerPass = 6;

}  // namespace runner::text_automation
