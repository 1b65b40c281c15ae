#pragma once
// Whether the pointer is over the pad card: the see-through rule reads it
// with the appearance preview, and leaving the card ends the preview.
#include <functional>
#include <utility>

namespace app {

class PadHover {
 public:
  explicit PadHover(std::function<void()> cancelPreview) : cancelPreview_(std::move(cancelPreview)) {}
  void entered() { over_ = true; }
  void left() {
    over_ = false;
    if (cancelPreview_) cancelPreview_();
  }
  // The pad closed.
  void reset() { over_ = false; }
  bool over() const { return over_; }

 private:
  std::function<void()> cancelPreview_;
  bool over_ = false;
};

}  // namespace app
