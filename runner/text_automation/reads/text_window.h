#pragma once
// Bounded slices of a field's document around its selection or around a
// range the module names, with the selection as document offsets. Offsets
// and lengths are characters of the document (U+200B not counted: the
// document holds none).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace runner::text_automation {

// The selection of a document: [start, end), the caret at the end.
struct DocumentSelection {
  int start = 0;
  int end = 0;
};

struct TextWindow {
  std::u32string text;
  int selection_start = 0;
  int selection_end = 0;
  int caret = 0;
  std::u32string selected_text;
  int slice_start = 0;
  bool clipped_start = false;
  bool clipped_end = false;
  int target_offset_in_slice = 0;
};

using WindowLog = std::function<void(const char* line)>;

// The slice around the selection: the whole document when it fits in
// before + after, else before characters ahead of the selection and after
// characters past it, clipped at the document's ends.
std::optional<TextWindow> ReadTextWindowAroundSelection(const std::u32string& document,
                                                        std::optional<DocumentSelection> selection, int before,
                                                        int after, const WindowLog& log);

// The slice around [target_start, target_end), moved by the drift of
// `anchor` (the occurrence nearest `anchor_hint`, of at most 56 examined)
// when one is given (anchor not empty and hint >= 0).
std::optional<TextWindow> ReadTextWindowAroundTarget(const std::u32string& document,
                                                     std::optional<DocumentSelection> selection, int target_start,
                                                     int target_end, int before, int after,
                                                     const std::u32string& anchor, int anchor_hint,
                                                     const WindowLog& log);

// The window with offsets relative to its own text; a document without a
// selection is returned whole with offsets 0, clippedStart false and
// clippedEnd true; an empty one without a selection fails.
std::optional<TextWindow> ReadLocalTextWindow(const std::u32string& document,
                                              std::optional<DocumentSelection> selection, int before, int after,
                                              const WindowLog& log);

struct WindowBounds {
  int start = 0;
  int end = 0;
  bool ok = false;
  bool operator==(const WindowBounds&) const = default;
};

// The window of `before` characters ahead of [start, end) and `after` past
// it, cut at the document's ends; not ok for a selection outside the
// document or an empty document.
WindowBounds ComputeWindowBounds(int document_length, int start, int end, int before, int after);
// The selection's start in the document, checked against the window text
// that starts at `window_start`: `expected` when the selected text is empty,
// longer than the window, or found exactly there; otherwise the occurrence
// of the selected text (overlapping ones included) nearest to it, the first
// on a tie; `expected` when it does not occur.
int RealignSelectionStart(std::u32string_view window, std::u32string_view selected, int window_start, int expected);
// Where the window text lies in the document: `measured` when it lies there
// (an empty window: `measured` when inside the document, else -1);
// otherwise the occurrence nearest to `measured`, the first on a tie; -1
// when it does not occur.
int RealignSliceStart(std::u32string_view document, std::u32string_view window, int measured);
// A leading U+FEFF becomes U+2060 (same length), so offsets stay aligned.
std::string ReplaceLeadingBom(std::string utf8);

}  // namespace runner::text_automation
