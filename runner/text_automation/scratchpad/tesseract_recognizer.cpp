/*
 * Turns an image into lines of words through Tesseract and, separately, doubles a capture's size.
 * Recognition starts the engine on first use, hands it the pixels, walks the result word by word
 * and clears the engine before it returns or reports a failed recognition. The two jobs share only
 * the pixel layout, four bytes per pixel without gaps.
 */
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QImage>

#include <cstring>

#include "runner/text_automation/scratchpad/text_recognizer.h"

namespace runner::text_automation::scratchpad {

namespace {

// Tesseract's own limit on an image side.
constexpr int kTesseractMaxSide = 32767;

class TesseractRecognizer final : public TextRecognizer {
 public:
  explicit TesseractRecognizer(std::string language) : language_(std::move(language)) {}
  ~TesseractRecognizer() override {
    if (started_) api_.End();
  }

  int maxImageDimension() const override { return kTesseractMaxSide; }

  std::optional<std::vector<RecognizedLine>> recognize(const std::vector<std::uint8_t>& bgra, int width,
                                                       int height) override {
    // Without an engine this answers nullopt on every call, whereas an image without words gives
    // an empty list.
    if (!start()) return std::nullopt;
    // The engine gets a bare pointer, so the size must match exactly: 100 x 50 pixels need 20000
    // bytes.
    if (width < 1 || height < 1 || bgra.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
      throw RecognitionError("image size does not match its pixels");
    }
    // Tesseract reads four-byte pixels as red, green, blue, alpha; the
    // channel order does not matter to it, since it works on grey.
    api_.SetImage(bgra.data(), width, height, 4, width * 4);
    if (api_.Recognize(nullptr) != 0) {
      api_.Clear();
      throw RecognitionError("recognition failed");
    }
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    if (it) {
      do {
        // A continue in this loop still runs the Next in its condition, so a skipped word moves on
        // to the following one.
        if (it->Empty(tesseract::RIL_WORD)) continue;
        if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) lines.emplace_back();
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        if (!text || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
        const PixelBox box{left, top, right, bottom};
        // Boxes are in pixels of the image given: for one from UpscaleCapture, a word at client x
        // 50 comes back at about 100.
        lines.back().push_back(RecognizedWord{text.get(), box, box});
      } while (it->Next(tesseract::RIL_WORD));
    }
    api_.Clear();
    return lines;
  }

 private:
  bool start() {
    // One attempt only: a failed Init is remembered, so installing the language later has no
    // effect on this object.
    if (!tried_) {
      tried_ = true;
      started_ = api_.Init(nullptr, language_.c_str(), tesseract::OEM_DEFAULT) == 0;
      // Tesseract prints nothing to the user's terminal from a desktop
      // program.
      if (started_) api_.SetVariable("debug_file", "/dev/null");
    }
    return started_;
  }

  std::string language_;
  tesseract::TessBaseAPI api_;
  bool tried_ = false;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<TextRecognizer> MakeTesseractRecognizer(std::string language) {
  return std::make_unique<TesseractRecognizer>(std::move(language));
}

std::vector<std::uint8_t> UpscaleCapture(const ClientCapture& capture) {
  const auto bytes = static_cast<std::size_t>(capture.width) * static_cast<std::size_t>(capture.height) * 4;
  if (capture.width < 1 || capture.height < 1 || capture.pixels.size() != bytes) return {};
  // RGB32 is the blue, green, red, ignored byte order on little-endian
  // machines, the capture's own.
  const QImage source(capture.pixels.data(), capture.width, capture.height, capture.width * 4, QImage::Format_RGB32);
  // The QImage above only borrows the capture's buffer; scaled makes an image of its own. Smooth
  // scaling may change the format, so it is converted back before the bytes are copied.
  const QImage scaled = source.scaled(capture.width * 2, capture.height * 2, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
  if (scaled.isNull()) return {};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(scaled.width()) * static_cast<std::size_t>(scaled.height()) * 4);
  const auto row_bytes = static_cast<std::size_t>(scaled.width()) * 4;
  for (int row = 0; row < scaled.height(); ++row) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * row_bytes, scaled.constScanLine(row), row_bytes);
  }
  return pixels;
}

}  // namespace runner::text_automation::scratchpad
