#pragma once
// The system clipboard's plain text, for the copy, cut and paste keys of
// the module's own fields. A refusal of the clipboard is a failure; a
// clipboard without text reads as none. GUI thread only.
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/text.h"

namespace app {

class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  virtual QCoro::Task<Outcome<std::optional<Text>>> readText() = 0;
  virtual QCoro::Task<Outcome<Unit>> writeText(Text text) = 0;
};

// The application's QClipboard (plain text only). Without a GUI
// application, or when the clipboard did not take the text, it refuses.
class QtTextClipboard final : public TextClipboard {
 public:
  QCoro::Task<Outcome<std::optional<Text>>> readText() override;
  QCoro::Task<Outcome<Unit>> writeText(Text text) override;
};

}  // namespace app
