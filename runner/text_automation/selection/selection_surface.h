#pragma once
// The focused field as the selection strategies see it: one document of
// characters (U+200B not counted) with ranges over it, searched, read,
// selected and read back the way a text-range interface offers it. Every
// call is one bounded round trip to the other program; a failure answers
// "unknown" (nullopt or false) and the strategy that made it moves on.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

// Document offsets [start, end).
struct TextRange {
  int start = 0;
  int end = 0;
  int length() const { return end - start; }
  bool operator==(const TextRange&) const = default;
};

enum class Endpoint { start, end };

// Sets one endpoint to an offset; the other follows when it is crossed, so
// that the range stays ordered (a collapse is setting one onto the other).
void SetEndpoint(TextRange& range, Endpoint endpoint, int offset);

class SelectionSurface {
 public:
  virtual ~SelectionSurface() = default;

  // Characters in the document.
  virtual std::optional<int> documentLength() = 0;
  // The text of a range.
  virtual std::optional<std::u32string> textOf(TextRange range) = 0;
  // The first occurrence of `needle` inside `within`, searched forward and
  // case-sensitively; nullopt when there is none or the search failed.
  virtual std::optional<TextRange> findText(TextRange within, std::u32string_view needle) = 0;
  // Moves an endpoint by `count` characters: stopped at the document's
  // bounds, pushing the other endpoint along when it crosses it. The
  // characters actually moved, signed; nullopt when the call failed.
  virtual std::optional<int> moveEndpoint(TextRange& range, Endpoint endpoint, int count);
  // Makes the range the field's selection (a caret when empty).
  virtual bool select(TextRange range) = 0;
  // The field's first selection, or its caret as an empty range; nullopt
  // when the field reports neither.
  virtual std::optional<TextRange> selection() = 0;
  // Brings the range into view; false when the host refused.
  virtual bool scrollIntoView(TextRange range) = 0;
  // Whether the element focused when the call began still has the focus:
  // true when none was remembered, nullopt when the focus cannot be read.
  virtual std::optional<bool> focusUnchanged() = 0;
  // The focus summary line written before a selection is made.
  virtual void logFocusSummary(const char* label, const char* phase, const char* reason_tag) = 0;
  // The settle waits between a selection and its read-back.
  virtual void pause(std::chrono::milliseconds duration) = 0;
};

// What every strategy is handed: the field and the native log.
struct SelectionCall {
  SelectionSurface& field;
  NativeLog& log;
};

// The whole document as a range; nullopt when its length is unknown.
std::optional<TextRange> DocumentRange(SelectionSurface& field);

// The document offset of a range's start, measured as the characters other
// than U+200B before it; logs "found-range start offset" under `label`.
std::optional<int> MeasureStartOffset(const SelectionCall& call, TextRange range, const char* label);

}  // namespace runner::text_automation
