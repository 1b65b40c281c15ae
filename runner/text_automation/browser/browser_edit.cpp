/*
 * Selects, searches and replaces text in the focused browser editor through the accessibility
 * tree, the clipboard and key presses. The selection routes open the focused element's editing
 * document as a BrowserDocumentSurface, hand it to the selection functions, then log and convert
 * the result. The paste routes act on whatever is selected at that moment, so the selection has to
 * be made first. Both forms work through the one AutomationContext that bind() gives them, and
 * report themselves unavailable until then.
 */
#include "runner/text_automation/browser/browser_edit.h"

#include <algorithm>
#include <functional>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/reads/focus_snapshot.h"
#include "runner/text_automation/selection/automation_selection_environment.h"
#include "runner/text_automation/write/clipboard_paste.h"
#include "runner/text_automation/write/write_field.h"

namespace runner::text_automation {
namespace {

constexpr const char* kHtmlType = "text/html";
constexpr const char* kPlainType = "text/plain;charset=utf-8";

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Stands in for a paste when the replacement is empty. A selection must be in place: at a bare
// caret the key takes the character after it instead.
BrowserSelection pressDelete(AutomationContext& context, std::chrono::milliseconds settle) {
  BrowserSelection result;
  result.ok = context.keys.pressKey(kVirtualKeyDelete, KeyModifiers{});
  if (!result.ok) {
    result.error = "Delete could not be sent";
    return result;
  }
  context.pause(settle);
  return result;
}

std::optional<Element> currentFocus(AutomationContext& context);

// The focused editor's document text; nullopt when it cannot be read.
std::optional<std::u32string> focusedDocumentText(AutomationContext& context) {
  // Focus is looked up anew on every call, so the text can still be compared when the page
  // replaces its editor object during the paste.
  const std::optional<Element> focused = currentFocus(context);
  if (!focused) return std::nullopt;
  const Element host =
      EditingDocument::EditingHostOf(context.accessibility, FindTextBearingElement(context.accessibility, *focused));
  std::optional<EditingDocument> document = EditingDocument::Read(context.accessibility, host);
  if (!document) return std::nullopt;
  return document->characters();
}

// The content on the clipboard in place of the user's, Ctrl+V, and the
// user's content back once the paste has landed (or the landing wait has
// passed and the editor has read the clipboard), never before: the editor
// reads the clipboard when it handles the keys, in more than one request,
// and a browser drops a paste whose clipboard changed meanwhile. Landed:
// fetched, and the editor's text changed where it can be read.
BrowserSelection pasteContent(AutomationContext& context, const ClipboardSnapshot& content, const char* set_error,
                              std::chrono::milliseconds settle) {
  BrowserSelection result;
  // The baseline and the user's clipboard are both read before anything changes; taken later, the
  // snapshot would hold the content being pasted. An unreadable clipboard does not stop the paste,
  // it only rules out the restore.
  const std::optional<std::u32string> before = focusedDocumentText(context);
  const std::optional<ClipboardSnapshot> prior = context.clipboard.snapshot();
  if (!prior) {
    context.log.NativeLogPrintf("[UIAutomation] browser paste: clipboard content could not be read; it cannot be put back");
  }
  if (!context.clipboard.setContent(content)) {
    result.error = set_error;
    return result;
  }
  context.pause(kPasteBeforeKeys);
  const bool sent = context.keys.pressKey(kVirtualKeyV, KeyModifiers{.ctrl = true});
  if (sent) context.pause(settle);
  const std::function<bool()> landed = [&] {
    // Without a baseline the fetch alone counts as landed. With one, a document that cannot be
    // read now counts as not landed, so the clipboard is not given back early. Pasting "cat" over
    // "cat" leaves the text equal, so the wait then runs to its bound.
    if (!context.clipboard.textFetched()) return false;
    if (!before) return true;
    const std::optional<std::u32string> now = focusedDocumentText(context);
    return now && *now != *before;
  };
  bool taken = sent && WaitForLanding(context, landed, kLandingWait);
  // A slow editor gets a second landing wait, but only if AwaitPasteFetch() answers true. Both
  // waits are skipped when the keys were not sent.
  if (sent && !taken && AwaitPasteFetch(context, "browser paste")) taken = WaitForLanding(context, landed, kLandingWait);
  // Tried even when Ctrl+V failed, since the user's content has already been replaced by then.
  const bool restored = prior && context.clipboard.restore(*prior);
  context.log.NativeLogPrintf("[UIAutomation] browser paste: formats=%zu sent=%d taken=%d clipboard_restored=%d",
                              content.formats.size(), sent, taken, restored);
  if (!sent) {
    result.error = "Ctrl+V could not be sent";
    return result;
  }
  // Success means that the keys were sent. Whether the text was seen to land is in `taken`, which
  // goes to the log alone, so a caller that needs certainty has to read the document back.
  result.ok = true;
  return result;
}

std::optional<Element> currentFocus(AutomationContext& context) {
  Element focused = FindFocusedElement(context, context.windows.activeWindow());
  if (!focused) return std::nullopt;
  return focused;
}

}  // namespace

// The focus callback holds the context by reference, so the context must outlive this surface.
BrowserDocumentSurface::BrowserDocumentSurface(AutomationContext& context, EditingDocument document, Element focused)
    : context_(context),
      inner_(context, std::move(document), std::move(focused), [&context] { return currentFocus(context); }) {}

bool BrowserDocumentSurface::select(TextRange range) {
  const EditingDocument& document = inner_.document();
  // The end may equal the length: in a document of 10 characters, [10,10) is the caret after the
  // last one.
  if (range.start < 0 || range.end < range.start || range.end > document.length()) return false;
  // A range inside one block, or a caret, on the block's own object.
  if (inner_.select(range)) return true;
  // A refused caret has no fallback with keys, and the length limit bounds the number of key
  // presses, one for each character.
  if (range.start == range.end || range.length() > kMaxShiftSelectCharacters) return false;
  // A range the blocks cannot set (one across blocks): the caret at the
  // start, once it reads back there, then the range taken one character at
  // a time.
  const TextRange caret{range.start, range.start};
  if (!inner_.select(caret)) return false;
  bool placed = false;
  // Shift+Right extends from wherever the caret really is, so no key is sent until the read-back
  // matches the start. After kReadBackPolls reads without a match the selection is given up.
  for (int poll = 0; poll < kReadBackPolls && !placed; ++poll) {
    placed = inner_.selection() == caret;
    if (!placed) inner_.pause(kReadBackPoll);
  }
  if (!placed) return false;
  // For [3,7) the caret stands at 3 and four presses extend the selection to 7. True says only
  // that the keys were sent, so the result still has to be read back; a press that fails midway
  // leaves a partial selection behind.
  for (int i = 0; i < range.length(); ++i) {
    if (!context_.keys.pressKey(kVirtualKeyRight, KeyModifiers{.shift = true})) return false;
  }
  return true;
}

namespace {

// Spaces, the controls from tab to carriage return, and U+FFFC, which marks an embedded object, do
// not count as text. A document holding just "\n" or one embedded child therefore shows nothing,
// while a no-break space (U+00A0) does count.
bool showsText(const std::optional<EditingDocument>& document) {
  if (!document) return false;
  for (const char32_t c : document->characters()) {
    if (c != U' ' && (c < U'\t' || c > U'\r') && c != U'\uFFFC') return true;
  }
  return false;
}

std::optional<EditingDocument> documentOf(Accessibility& accessibility, const Element& element) {
  return EditingDocument::Read(accessibility, EditingDocument::EditingHostOf(accessibility, element));
}

bool hasVisibleText(Accessibility& accessibility, const Element& element) {
  return showsText(documentOf(accessibility, element));
}

// Depth first, each child before its own subtree, down to four levels below the starting element.
// The budget is shared by the whole recursion, as every child examined costs calls to another
// program. From 16, a first child with 12 textless leaves uses 13, which leaves 3 for its
// siblings. Empty children are skipped without being charged.
Element searchTextBearing(Accessibility& accessibility, const Element& element, int depth, int& budget) {
  constexpr int kMaxChildren = 12;
  constexpr int kMaxDepth = 4;
  if (depth >= kMaxDepth) return nullptr;
  const int children = std::min(accessibility.childCount(element).value_or(0), kMaxChildren);
  for (int i = 0; i < children && budget > 0; ++i) {
    const Element child = accessibility.childAt(element, i);
    if (!child) continue;
    --budget;
    if (hasVisibleText(accessibility, child)) return child;
    if (Element below = searchTextBearing(accessibility, child, depth + 1, budget)) return below;
  }
  return nullptr;
}

}  // namespace

// Falls back to the element itself when no descendant shows text, so the answer is null only for a
// null element.
Element FindTextBearingElement(Accessibility& accessibility, const Element& element) {
  if (!element || hasVisibleText(accessibility, element)) return element;
  int budget = 16;
  const Element found = searchTextBearing(accessibility, element, 0, budget);
  return found ? found : element;
}

// `class_name` describes the focused element, even when the document comes from a descendant. It
// is filled in before the document is read, so it can be set although null is returned; with no
// focus it is left as it was.
std::unique_ptr<BrowserDocumentSurface> OpenFocusedBrowserDocument(AutomationContext& context,
                                                                   std::string* class_name) {
  Accessibility& accessibility = context.accessibility;
  const std::optional<Element> focused = currentFocus(context);
  if (!focused) return nullptr;
  if (class_name) {
    const auto attributes = accessibility.attributes(*focused);
    // Without attributes this is a default iterator, which must not be compared or read; the next
    // line tests `attributes` first for that reason.
    const auto found = attributes ? attributes->find("class") : decltype(attributes->end()){};
    *class_name = attributes && found != attributes->end() ? found->second : std::string();
  }
  Element bearing = *focused;
  std::optional<EditingDocument> document = documentOf(accessibility, bearing);
  // A document that can be read but shows no text is kept when no descendant does better, so an
  // empty editor can still be opened. When a descendant is found, its document replaces this one,
  // even if that read fails.
  if (!showsText(document)) {
    bearing = FindTextBearingElement(accessibility, *focused);
    if (!SameElement(bearing, *focused)) document = documentOf(accessibility, bearing);
  }
  if (!document) return nullptr;
  return std::make_unique<BrowserDocumentSurface>(context, std::move(*document), bearing);
}

namespace {

// Tries each child's own document, then its subtree, within the same kind of depth, width and
// shared budget limits as searchTextBearing(). `mismatch` is only ever raised here, so one child's
// mismatch survives later failures, and the caller must start it at false.
BrowserSelection searchDescendants(AutomationContext& context, const Element& element, std::u32string_view text,
                                   int occurrence, int hint, int depth, int& budget, bool* mismatch) {
  constexpr int kMaxChildren = 12;
  constexpr int kMaxDepth = 4;
  Accessibility& accessibility = context.accessibility;
  BrowserSelection result;
  if (!element || depth >= kMaxDepth || budget <= 0) {
    result.error = "descend limit";
    return result;
  }
  const int children = std::min(accessibility.childCount(element).value_or(0), kMaxChildren);
  if (children <= 0) {
    result.error = "no children";
    return result;
  }
  for (int i = 0; i < children && budget > 0; ++i) {
    const Element child = accessibility.childAt(element, i);
    if (!child) continue;
    --budget;
    // The child's own text, searched in its own document.
    if (std::optional<EditingDocument> document = EditingDocument::Read(accessibility, child)) {
      BrowserDocumentSurface field(context, std::move(*document), child);
      bool child_mismatch = false;
      BrowserSelection found = FindText(field, text, occurrence, hint, &child_mismatch);
      if (child_mismatch && mismatch) *mismatch = true;
      if (found.ok) return found;
    }
    // Reached also when the child has no readable document, since a plain container may hold the
    // matching field further down. The error from below is dropped; the caller gets the one set at
    // its own level.
    BrowserSelection below = searchDescendants(context, child, text, occurrence, hint, depth + 1, budget, mismatch);
    if (below.ok) return below;
  }
  result.error = "not found in descendants";
  return result;
}

}  // namespace

BrowserSelection SelectByTextInDescendants(AutomationContext& context, const Element& element,
                                           std::u32string_view text, int occurrence, int hint, bool* mismatch) {
  int budget = 16;
  return searchDescendants(context, element, text, occurrence, hint, 0, budget, mismatch);
}

BrowserSelection PasteOverSelection(AutomationContext& context, std::u32string_view text,
                                    std::chrono::milliseconds settle) {
  if (text.empty()) return pressDelete(context, settle);
  ClipboardSnapshot content;
  content.formats.emplace_back(kPlainType, bytesOf(base::u32_to_utf8(text)));
  return pasteContent(context, content, "SetClipboard failed", settle);
}

BrowserSelection PasteHtmlOverSelection(AutomationContext& context, const std::string& html, const std::string& plain,
                                        std::chrono::milliseconds settle) {
  // The plain text decides: when it is empty Delete is pressed, whatever `html` holds. Otherwise
  // both formats are offered, so an editor that does not take HTML can still read the text.
  if (plain.empty()) return pressDelete(context, settle);
  ClipboardSnapshot content;
  content.formats.emplace_back(kHtmlType, bytesOf(html));
  content.formats.emplace_back(kPlainType, bytesOf(plain));
  return pasteContent(context, content, "SetClipboard (CF_HTML) failed", settle);
}

BrowserSelection PasteStructured(AutomationContext& context, std::u32string_view text, StructuralPasteShape shape,
                                 std::chrono::milliseconds settle, std::size_t* html_bytes) {
  // The plain shape returns before `html_bytes` is written, so the caller must set it to 0
  // beforehand. For other shapes it is written before the paste and says nothing about success.
  if (shape == StructuralPasteShape::PlainText) return PasteOverSelection(context, text, settle);
  const PastePayload payload = BuildPastePayload(text, shape);
  if (html_bytes != nullptr) *html_bytes = payload.html.size();
  return PasteHtmlOverSelection(context, payload.html, payload.plain, settle);
}

BrowserEditOutcome OutcomeOf(const BrowserSelection& result) {
  return BrowserEditOutcome{result.ok, result.error,
                            uiruntime::ChannelMap{{"requestedStart", result.requested_start},
                                                  {"requestedEnd", result.requested_end},
                                                  {"actualStart", result.actual_start},
                                                  {"actualEnd", result.actual_end},
                                                  {"hresult", result.hresult},
                                                  {"driftTolerated", result.drift_tolerated}}};
}

namespace {

void logRoute(AutomationContext& context, const char* route, const BrowserSelection& r) {
  context.log.NativeLogPrintf(
      "[UIAutomation] browser %s: ok=%d requested=[%d,%d) actual=[%d,%d) attempts=%d snap_repaired=%d text_ok=%d "
      "drift_tolerated=%d err=%s",
      route, r.ok, r.requested_start, r.requested_end, r.actual_start, r.actual_end, r.attempts, r.snap_repaired,
      r.text_ok, r.drift_tolerated, r.error.c_str());
}

class AtspiBrowserTextEdit final : public BrowserTextEdit {
 public:
  AutomationContext* context = nullptr;

  bool available() const override { return context != nullptr; }

  BrowserEditOutcome pasteOverSelection(std::string_view text) override {
    // Goes around onDocument(), because a paste needs the focus and the selection but no opened
    // document here.
    if (!context) return {};
    return OutcomeOf(PasteOverSelection(*context, base::utf8_to_u32(text), kBrowserRouteSettle));
  }

  BrowserEditOutcome selectRange(int start, int end, std::optional<std::string> expected_text,
                                 bool snap_tolerance) override {
    return onDocument("selectRange", "el is null", [&](SelectionSurface& field, const std::string&) {
      // Kept in a local so that the pointer passed on stays valid for the whole retry call; a null
      // pointer stands for no expected text.
      const std::optional<std::u32string> expected =
          expected_text ? std::optional(base::utf8_to_u32(*expected_text)) : std::nullopt;
      return SelectOffsetRangeWithRetry(field, start, end, expected ? &*expected : nullptr, kBrowserAttempts,
                                        kBrowserAttemptWait, snap_tolerance);
    });
  }

  BrowserEditOutcome moveCaretWithRetry(int position) override {
    return onDocument("moveCaretWithRetry", "el is null", [&](SelectionSurface& field, const std::string& class_name) {
      return MoveCaretWithRetry(field, position, kBrowserAttempts, kBrowserAttemptWait, IsProseMirrorClass(class_name));
    });
  }

  BrowserEditOutcome selectByText(std::string_view text, int hint) override {
    const std::u32string sought = base::utf8_to_u32(text);
    return onDocument("selectByText", "focused is null", [&](SelectionSurface& field, const std::string&) {
      // The fallback search starts at the focused element, which may lie above the one whose
      // document was opened. If focus has gone meanwhile, the empty element makes that search
      // answer "descend limit".
      const Element focused = currentFocus(*context).value_or(nullptr);
      return SelectByText(field, sought, 0, hint, kBrowserAttempts, kBrowserAttemptWait, [&](bool* mismatch) {
        return SelectByTextInDescendants(*context, focused, sought, 0, hint, mismatch);
      });
    });
  }

  BrowserEditOutcome readSelectionOffsets() override {
    return onDocument("readSelectionOffsets", "el is null",
                      [&](SelectionSurface& field, const std::string&) { return ReadSelectionRange(field); });
  }

 private:
  // Opens the document afresh for every call, so nothing read earlier can go stale between calls.
  // `no_element` is reported both when nothing is focused and when the focused element yields no
  // document. Failures are logged as well as successes.
  template <class Route>
  BrowserEditOutcome onDocument(const char* name, const char* no_element, Route route) {
    if (!context) return {};
    std::string class_name;
    const std::unique_ptr<BrowserDocumentSurface> field = OpenFocusedBrowserDocument(*context, &class_name);
    BrowserSelection result;
    if (field) {
      result = route(*field, class_name);
    } else {
      result.error = no_element;
    }
    logRoute(*context, name, result);
    return OutcomeOf(result);
  }
};

class ClipboardStructuralPaste final : public StructuralPaste {
 public:
  AutomationContext* context = nullptr;

  bool available() const override { return context != nullptr; }
  StructuralPasteSent paste(std::string_view text, StructuralPasteShape shape,
                            std::chrono::milliseconds settle) override {
    if (!context) return {};
    std::size_t html_bytes = 0;
    const BrowserSelection result = PasteStructured(*context, base::utf8_to_u32(text), shape, settle, &html_bytes);
    // The size was noted before the paste was tried, so it is passed on only when the paste
    // succeeded.
    return {result.ok, result.ok ? html_bytes : 0, result.error};
  }
};

}  // namespace

struct BrowserEditing::Forms {
  AtspiBrowserTextEdit text_edit;
  ClipboardStructuralPaste paste;
};

BrowserEditing::BrowserEditing() : forms_(std::make_unique<Forms>()) {}
// Defaulted here, after Forms is defined, because unique_ptr needs the complete type to delete it.
BrowserEditing::~BrowserEditing() = default;

// Only the address is stored, so the context must stay alive for as long as the forms are used.
// Binding again redirects references already handed out by textEdit() and structuralPaste(), since
// the form objects stay the same.
void BrowserEditing::bind(AutomationContext& context) {
  forms_->text_edit.context = &context;
  forms_->paste.context = &context;
}

BrowserTextEdit& BrowserEditing::textEdit() { return forms_->text_edit; }
StructuralPaste& BrowserEditing::structuralPaste() { return forms_->paste; }

}  // namespace runner::text_automation
