#pragma once
// The decisions of a text write that depend only on what was read from the
// focused field: how its surface is described in the log, which structured
// paste a browser editor gets, whether a suggestion menu may be open before
// a typed line break, and whether a run of typed line breaks landed.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace runner::text_automation {

// What insertText reads once from the focused element.
struct InsertSurface {
  std::string class_name;  // the element's class attribute
  bool browser = false;    // a browser document (web content)
  bool edit_like = false;  // a native edit control; none on this desktop
  bool text_pattern = false;
  bool word = false;  // a text document that is not a native edit control
  bool slate = false;
  bool wysihtml5 = false;
  bool br_mode = false;
  bool own_process = false;

  bool operator==(const InsertSurface&) const = default;
};

// `class="<first 120 bytes, control characters, '"' and DEL as '_'>"` and
// each flag as name=0/1. Log text only.
std::string FormatInsertSurface(const InsertSurface& surface);

// The Slate and wysihtml5 tests of a class name are the surface
// classification's (reads/surface_classification.h).
bool IsComposeNoteEditorClass(std::string_view class_name);

enum class StructuralPasteKind { none = 0, slate_plain_text = 1, slate_fragment = 2, br_html = 3, cf_html = 4 };

struct StructuralPasteDecision {
  StructuralPasteKind kind = StructuralPasteKind::none;
  const char* text = "";
};

struct StructuralPasteInputs {
  bool already_injected = false;
  bool browser = false;
  bool edit_like = false;
  bool in_app_target = false;
  bool has_line_break = false;
  bool has_blank_line_run = false;
  bool slate = false;
  bool br_mode = false;
};

// First match wins, in the order the fields above are listed.
StructuralPasteDecision DecideStructuralPaste(const StructuralPasteInputs& in);

// The character before the caret is '.', '/' or '@'.
bool CaretFollowsMenuTrigger(std::u32string_view document, int caret);
bool IsMenuTrigger(char32_t c);

// The last text insertText injected: its last character, its target window
// and when the call ended.
struct LastInsertMemo {
  char32_t tail = 0;
  std::uint64_t window = 0;
  std::chrono::steady_clock::time_point at{};
  bool set = false;
};

inline constexpr std::chrono::milliseconds kSuggestionMenuMemoAge{2000};

bool ShouldDismissSuggestionMenu(bool browser, bool edit_like, bool live_read_trigger, char32_t last_tail,
                                 bool same_target, std::uint64_t age_ms);

// False only when n > 0 and neither the caret nor the document length moved
// on by n.
bool EnterRunLanded(int caret_before, int length_before, int caret_after, int length_after, int n);

// One or two characters, each of ".,;:!?".
bool IsShortPunctuationToken(std::u32string_view text);

}  // namespace runner::text_automation
