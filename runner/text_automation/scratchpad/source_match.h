#pragma once
// Where the scratchpad's source text lies in a window's recognised text: the
// types of one capture and one recognition, and the two matchers over them
// (a stretch of one line, and a stretch over several lines of a left-aligned
// block), with the pixel check that tells whether the screen under a match
// stayed still. All pure: no screen, no recognizer.
//
// Texts are compared normalised (NormalizeAlnum): only the characters the
// C.UTF-8 locale calls alphanumeric, lower-cased, so words of any script
// take part; lengths count code points.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runner::text_automation::scratchpad {

// Left, top, right, bottom (right and bottom exclusive).
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int height() const { return bottom - top; }
  bool operator==(const PixelBox&) const = default;
};

PixelBox UnionOf(const PixelBox& a, const PixelBox& b);

// One capture of a window's client area. `pixels`: width x height x 4 bytes
// (blue, green, red, ignored), rows top to bottom without gaps; empty when
// the capture failed. All zero when there was nothing to capture.
struct ClientCapture {
  PixelBox screen_rect;  // the client area in root pixels; left, top: the origin
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  // The screen's dots per inch (only logged).
  unsigned dpi = 96;
};

// The largest client side captured, in either direction.
inline constexpr int kMaxCaptureSide = 4096;

// One recognised word, or one segment of words (the words in order, each
// followed by one blank). Boxes in client pixels of the unscaled capture;
// `first_box` is a segment's first word's box (a word's own box).
struct RecognizedWord {
  std::string text;  // UTF-8
  PixelBox box;
  PixelBox first_box;
};

using RecognizedLine = std::vector<RecognizedWord>;

struct MatchResult {
  PixelBox target_box;  // whose centre is clicked
  PixelBox stable_box;  // whose pixels must not change before the click
  std::uint64_t evidence = 0;  // matched normalised characters
  bool found = false;
};

std::u32string NormalizeAlnum(std::string_view utf8);
// The maximal runs of alphanumeric characters.
int CountWords(std::string_view utf8);

// A stretch of at least 6 words and 40 characters on one line, found once
// in the source and once on screen, clicked in its middle word (which lies
// below the top fifth and above the lowest 45 pixels of the client area).
MatchResult MatchSourceInLines(std::string_view source, const std::vector<RecognizedLine>& lines, int client_height);

// The segments of the lines: runs of words closer than three line heights,
// words in the top fifth and the lowest 45 pixels left out. Never across
// lines.
std::vector<RecognizedWord> BuildSegments(const std::vector<RecognizedLine>& lines, int client_height);

// Chains of up to 4 segments down a left-aligned block: a chain's text found
// once in the source and once on screen, else the segments' own fragments
// in source order. Clicked in the first word of the chain's first line (the
// whole chain's first line for a text match, the anchor segment's first word
// for fragments).
MatchResult MatchSourceAcrossLines(std::string_view source, const std::vector<RecognizedWord>& segments);

// Whether the bytes under `box` are the same in both captures, taken of the
// same screen rectangle. An empty box holds; a box outside the capture, or
// a capture without pixels, does not.
bool SameRegionPixels(const ClientCapture& earlier, const ClientCapture& fresh, const PixelBox& box);

// The client area to capture: nothing for an unmapped window, a side outside
// 1..kMaxCaptureSide, or an area not wholly on the root.
struct CaptureArea {
  bool found = false;
  PixelBox screen_rect;
};
CaptureArea CaptureAreaFor(bool viewable, int root_x, int root_y, int width, int height, int root_width,
                           int root_height);

}  // namespace runner::text_automation::scratchpad
