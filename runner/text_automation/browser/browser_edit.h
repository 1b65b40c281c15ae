#pragma once
// The browser editing routes of the automation channel, over the focused
// editor's flattened document (EditingDocument): selections by offsets and
// by text proven by their read-back, the caret, and the pastes of plain and
// structured text through the clipboard, whose earlier content is put back
// once the paste has been taken.
//
// A range inside one block is set on that block's own object (a caret with
// its caret offset); a range across blocks is the caret at its start and
// one Shift+Right per character, since the editing host's own selection
// call selects whole paragraphs. The selection is read back from the
// blocks' own selections.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/text_automation/browser/browser_selection.h"
#include "runner/text_automation/browser/paste_payloads.h"
#include "runner/text_automation/editing_document.h"
#include "runner/text_automation/seams/seams.h"
#include "runner/text_automation/selection/document_surface.h"

namespace runner::text_automation {

struct AutomationContext;

inline constexpr int kMaxShiftSelectCharacters = 2000;
// Every selection of the channel's methods: 4 attempts, 60 ms apart.
inline constexpr int kBrowserAttempts = 4;
inline constexpr std::chrono::milliseconds kBrowserAttemptWait{60};

// The focused editor's document as ranges, selected across blocks by keys
// and scrolled by the blocks' own text interface.
class BrowserDocumentSurface final : public SelectionSurface {
 public:
  BrowserDocumentSurface(AutomationContext& context, EditingDocument document, Element focused);

  std::optional<int> documentLength() override { return inner_.documentLength(); }
  std::optional<std::u32string> textOf(TextRange range) override { return inner_.textOf(range); }
  std::optional<TextRange> findText(TextRange within, std::u32string_view needle) override {
    return inner_.findText(within, needle);
  }
  bool select(TextRange range) override;
  std::optional<TextRange> selection() override { return inner_.selection(); }
  bool scrollIntoView(TextRange range) override { return inner_.scrollIntoView(range); }
  std::optional<bool> focusUnchanged() override { return inner_.focusUnchanged(); }
  void logFocusSummary(const char* label, const char* phase, const char* reason_tag) override {
    inner_.logFocusSummary(label, phase, reason_tag);
  }
  void pause(std::chrono::milliseconds duration) override { inner_.pause(duration); }

 private:
  AutomationContext& context_;
  DocumentSelectionSurface inner_;
};

// The element whose document holds the text: `element` when its document
// shows a character other than white space and U+FFFC, else the first such
// among its children, depth first (12 children an element, 4 levels, 16
// elements in all), else `element`.
Element FindTextBearingElement(Accessibility& accessibility, const Element& element);

// The focused editor of the active window (its text-bearing element), read
// now; null when there is none or its text cannot be read. `class_name`
// gets the focused element's class.
std::unique_ptr<BrowserDocumentSurface> OpenFocusedBrowserDocument(AutomationContext& context,
                                                                   std::string* class_name = nullptr);

// The text search in the element's descendants, each child's own text
// searched in turn, depth first (12 children an element, 4 levels, 16
// elements in all): "descend limit", "no children" or "not found in
// descendants" when none holds it.
BrowserSelection SelectByTextInDescendants(AutomationContext& context, const Element& element,
                                           std::u32string_view text, int occurrence, int hint, bool* mismatch);

// The paste strategies. Each puts its content on the clipboard in place of
// the user's, waits kPasteBeforeKeys, presses Ctrl+V, waits `settle`, then
// (when the editor has not taken the content yet) waits for it to (at most
// the landing wait) and puts the user's clipboard back. An empty text
// presses Delete (the selection is removed) and waits `settle`.
inline constexpr std::chrono::milliseconds kPasteBeforeKeys{30};
// The settle of the replacement's browser routes.
inline constexpr std::chrono::milliseconds kBrowserRouteSettle{250};
BrowserSelection PasteOverSelection(AutomationContext& context, std::u32string_view text,
                                    std::chrono::milliseconds settle);
BrowserSelection PasteHtmlOverSelection(AutomationContext& context, const std::string& html, const std::string& plain,
                                        std::chrono::milliseconds settle);
// `html_bytes`, when given, gets the size of the rich-text form pasted.
BrowserSelection PasteStructured(AutomationContext& context, std::u32string_view text, StructuralPasteShape shape,
                                 std::chrono::milliseconds settle, std::size_t* html_bytes = nullptr);

// The channel's details of a route: {requestedStart, requestedEnd,
// actualStart, actualEnd, hresult}.
BrowserEditOutcome OutcomeOf(const BrowserSelection& result);

// The real forms of the BrowserTextEdit and StructuralPaste seams; bound to
// the context once it exists (the context holds the seams).
class BrowserEditing {
 public:
  BrowserEditing();
  ~BrowserEditing();
  BrowserEditing(const BrowserEditing&) = delete;
  BrowserEditing& operator=(const BrowserEditing&) = delete;

  void bind(AutomationContext& context);
  BrowserTextEdit& textEdit();
  StructuralPaste& structuralPaste();

 private:
  struct Forms;
  std::unique_ptr<Forms> forms_;
};

}  // namespace runner::text_automation
