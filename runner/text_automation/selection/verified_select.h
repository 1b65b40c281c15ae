#pragma once
// Selecting a range and proving what got selected. Hosts move a selection
// to a neighbouring boundary, drop it or move the focus, so no selection is
// trusted until it is read back, in one of three strengths: a post-select
// text read-back, a quick endpoint-and-text check, and a select-first text
// check. Every line carries the calling strategy's label.
#include <optional>
#include <string>
#include <string_view>

#include "runner/text_automation/selection/selection_surface.h"

namespace runner::text_automation {

// Whether a select operation compares the focus after selecting.
enum class FocusCheck { none, focused_element };

struct SelectOptions {
  bool allow_list_marker = false;
  // No scroll before selecting (browser editors, where it moves the page).
  bool skip_scroll = false;
  FocusCheck focus = FocusCheck::none;
};

// The field's selection and its text.
struct SelectionRead {
  TextRange range;
  std::u32string text;
};

// The selection's text; nullopt when the field reports no selection. An
// unreadable text reads as empty.
std::optional<std::u32string> ReadSelectedText(SelectionSurface& field);
std::optional<SelectionRead> ReadSelection(SelectionSurface& field);

// The selection's endpoints against the range's, within `tolerance`
// characters each.
bool VerifySelectionEndpoints(const SelectionCall& call, TextRange range, const char* label, int tolerance);

// The selection holds `expected` (or it behind a list marker); an empty
// expected text asks for an empty caret.
bool VerifySelectionText(SelectionSurface& field, std::u32string_view expected, SelectionRead* out = nullptr);

// The focus after a selection: the element focused at the start still has it.
bool CheckFocusPreservedAfterSelect(const SelectionCall& call, FocusCheck focus, const char* label,
                                    const char* stage);

// Select, then read the text back (three tries with settle waits on a
// browser target); used where a range was rebuilt or narrowed.
bool SelectAndPostVerify(const SelectionCall& call, TextRange range, std::u32string_view expected,
                         const char* label, const SelectOptions& options);
// Select, then check the endpoints (1 character of drift allowed) and the
// text, up to three times; the default check after a search.
bool SelectAndQuickVerify(const SelectionCall& call, TextRange range, std::u32string_view expected,
                          const char* label, const SelectOptions& options);
// Select, then one text read.
bool SelectFirstVerify(const SelectionCall& call, TextRange range, std::u32string_view expected,
                       const char* label, const SelectOptions& options);

// The read-back of a selection built from offsets: the endpoints (1
// character of drift allowed for a caret), else, with an expected text, the
// selected text equal to it. Logs "<label>: <route>endpoint verify=%d"
// (route "fast " for the fast path).
bool ConfirmOffsetSelection(const SelectionCall& call, TextRange range, std::u32string_view expected,
                            const char* label, const char* route = "");

}  // namespace runner::text_automation
