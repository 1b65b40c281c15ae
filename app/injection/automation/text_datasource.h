#pragma once
// The interface every text target implements: the focused field of another
// application (through the native text channel), one of the module's own
// text fields, a remote session, a MEDITECH field or the pad buffer. Every
// call runs on the UI thread and may take as long as the target does. A
// false or empty answer is the target's "no"; a thrown error is a failure
// of the call itself (a platform error that says the write may have landed
// among them), which the repository turns into a failure value.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/injection/automation/text_read_records.h"
#include "app/store/records/focused_text_records.h"
#include "uiruntime/channel/channel_value.h"

namespace app {

// The arguments of a select-by-text call besides the text and its start.
struct SelectionByTextQuery {
  Text text;
  std::int64_t start = 0;
  std::optional<std::int64_t> windowBefore{};
  std::optional<std::int64_t> windowAfter{};
  std::optional<std::int64_t> targetStart{};
  std::optional<std::int64_t> targetEnd{};
  std::optional<std::int64_t> anchorLedgerStart{};
  std::optional<Text> anchorText{};
};

// The selection's format ("fontWeight", "isItalic", "underlineStyle").
using FormatAttributes = std::map<std::string, uiruntime::ChannelValue>;

// A key batch the datasource cannot press as one request; nothing of it
// was pressed.
class KeyBatchUnsupported : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TextDatasource {
 public:
  virtual ~TextDatasource() = default;

  // A stable name of the datasource's kind, for diagnostics.
  virtual std::string_view typeName() const = 0;

  virtual QCoro::Task<bool> simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) = 0;
  // All `count` presses, or false: not all of them landed (some may
  // have). A datasource that has no batch presses throws
  // KeyBatchUnsupported before pressing anything.
  virtual QCoro::Task<bool> simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) = 0;
  virtual QCoro::Task<bool> setTabInterceptActive(bool active) = 0;
  virtual QCoro::Task<bool> setMacroMode(bool active) = 0;
  virtual QCoro::Task<bool> tabNavigate(bool forward) = 0;
  // None: nothing readable has the focus.
  virtual QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars,
                                                                         std::optional<std::int64_t> windowAfterChars,
                                                                         bool preferLocalWindow) = 0;
  virtual QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText) = 0;
  virtual QCoro::Task<SelectionByTextResult> setSelectionByText(SelectionByTextQuery query) = 0;
  virtual QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool forward, int maxPasses,
                                                                               int windowAfterChars,
                                                                               int windowBeforeChars) = 0;
  virtual QCoro::Task<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() = 0;
  virtual QCoro::Task<bool> replaceSelection(Text text) = 0;
  virtual QCoro::Task<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest request) = 0;
  virtual QCoro::Task<bool> moveCaretTo(std::int64_t position) = 0;
  virtual QCoro::Task<bool> collapseSelectionToEnd() = 0;
  virtual QCoro::Task<bool> applyShortPunctuationKeys(Text text) = 0;
  virtual QCoro::Task<bool> saveFocusedWindow() = 0;
  virtual QCoro::Task<bool> restoreFocusedWindow() = 0;
  virtual QCoro::Task<bool> insertText(Text text) = 0;
  virtual QCoro::Task<bool> setDareduzivMode(bool active, bool alt, bool ctrl, bool shift,
                                             std::optional<int> vkCode) = 0;
  virtual QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() = 0;
  virtual QCoro::Task<bool> sendKeys(Text text) = 0;
};

}  // namespace app
