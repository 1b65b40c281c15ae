#pragma once
// Text recognition over one image: the words of each line with their boxes,
// in image pixels. The system's form runs Tesseract; the tests give
// recorded word lists.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/text_automation/scratchpad/source_match.h"

namespace runner::text_automation::scratchpad {

// The recognition engine failed on an image it took.
class RecognitionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // The largest side the engine takes.
  virtual int maxImageDimension() const = 0;
  // `bgra`: width x height x 4 bytes (blue, green, red, ignored), top row
  // first. Nullopt when there is no engine (its language is not
  // installed). Throws RecognitionError when the engine fails.
  virtual std::optional<std::vector<RecognizedLine>> recognize(const std::vector<std::uint8_t>& bgra, int width,
                                                               int height) = 0;
};

// Tesseract with the trained data of `language`; the engine starts at the
// first recognition. One thread uses it.
std::unique_ptr<TextRecognizer> MakeTesseractRecognizer(std::string language);

// The capture at twice its size, smoothly scaled; empty when it has no
// pixels.
std::vector<std::uint8_t> UpscaleCapture(const ClientCapture& capture);

}  // namespace runner::text_automation::scratchpad
