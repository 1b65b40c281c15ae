// The browser editing routes over a scripted accessibility tree shaped as a
// browser shows a contenteditable: a host whose paragraphs are embedded
// children. The host's misbehaviours (a late read-back, a snap to a block
// boundary, a caret one early) are scripted on the calls that set them.
#include "runner/text_automation/browser/browser_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/utf.h"
#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/selection/automation_selection_environment.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;
using uiruntime::ChannelMap;

// Keys as a contenteditable takes them: Shift+Right extends the selection
// from where it was by one document character, over block boundaries; Ctrl+V
// pastes the clipboard's text at the caret of the block holding it.
class EditorKeys final : public KeySender {
 public:
  // `host` is read when a key comes.
  EditorKeys(testing::FakeAccessibility& accessibility, const Element& host, ClipboardBridge& clipboard)
      : accessibility_(accessibility), host_(host), clipboard_(clipboard) {}

  bool sendKey(int, bool) override { return true; }
  bool typeText(std::string_view) override { return true; }
  bool pressKey(int virtual_key, KeyModifiers modifiers) override {
    presses.push_back({virtual_key, modifiers});
    const std::optional<EditingDocument> document = EditingDocument::Read(accessibility_, host_);
    if (!document) return false;
    if (virtual_key == 0x27 && modifiers.shift) extend(*document);
    if (virtual_key == 0x56 && modifiers.ctrl) {
      pasted_formats = clipboard_.snapshot();
      if (const std::optional<std::string> text = clipboard_.text()) {
        pasted.push_back(*text);
        if (on_paste) on_paste(*text);
      }
    }
    return true;
  }

  std::vector<std::pair<int, KeyModifiers>> presses;
  std::vector<std::string> pasted;
  // The editor's handling of a fetched paste.
  std::function<void(const std::string&)> on_paste;
  std::optional<ClipboardSnapshot> pasted_formats;

 private:
  void extend(const EditingDocument& document) {
    if (!anchor_) {
      for (const EditingDocument::Piece& piece : document.pieces()) {
        if (!piece.element) continue;
        const int caret = accessibility_.caretOf(piece.element);
        if (caret < 0) continue;
        if (const std::optional<int> at = document.toDocument(piece.element, caret)) {
          anchor_ = focus_ = *at;
          break;
        }
      }
      if (!anchor_) return;
    }
    focus_ = std::min(focus_ + 1, document.length());
    for (const EditingDocument::Piece& piece : document.pieces()) {
      if (!piece.element) continue;
      const int from = std::max(*anchor_, piece.doc_start);
      const int to = std::min(focus_, piece.doc_start + piece.length);
      if (from >= to) {
        accessibility_.setSelections(piece.element, {});
        continue;
      }
      accessibility_.setSelections(piece.element,
                                   {TextSpan{piece.element_start + from - piece.doc_start,
                                             piece.element_start + to - piece.doc_start}});
    }
  }

  testing::FakeAccessibility& accessibility_;
  const Element& host_;
  ClipboardBridge& clipboard_;
  std::optional<int> anchor_;
  int focus_ = 0;
};

// A browser page whose focused contenteditable holds one paragraph per
// line of `lines`; the editor's class attribute is `class_name`.
struct EditorPage {
  explicit EditorPage(std::vector<std::string> lines, std::string class_name = "ql-editor") {
    FakeElementSpec host_spec;
    host_spec.role = Role::Section;
    host_spec.interfaces.hypertext = true;
    host_spec.attributes = {{"class", class_name}};
    host = fixture.addFocusedField("", host_spec, 5151, 0x4c00003, "Chromium").element;
    FakeElementSpec paragraph;
    paragraph.role = Role::Paragraph;
    paragraph.embedded = true;
    for (std::string& line : lines) {
      paragraph.text = std::move(line);
      blocks.push_back(fixture.accessibility.addEmbedded(host, paragraph));
      // As a browser reports it: only the block holding the caret has one.
      fixture.accessibility.setCaret(blocks.back(), -1);
    }
    context = std::make_unique<AutomationContext>(AutomationContext{
        fixture.accessibility, fixture.windows, keys, fixture.clipboard, fixture.gui, fixture.seams.seams(),
        fixture.captured.log(), fixture.clock, fixture.teardown_active, {}, {}, {}});
    browser.bind(*context);
  }

  // The calls that set a selection or caret on the host itself.
  int callsOnHost(const char* method) const {
    const auto calls = fixture.accessibility.calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const testing::RecordedCall& call) {
      return call.method == method && call.element == testing::FakeAccessibility::idOf(host);
    }));
  }
  int shiftRights() const {
    return static_cast<int>(std::count_if(keys.presses.begin(), keys.presses.end(), [](const auto& press) {
      return press.first == 0x27 && press.second.shift;
    }));
  }

  AutomationFixture fixture;
  Element host;
  std::vector<Element> blocks;
  EditorKeys keys{fixture.accessibility, host, fixture.clipboard};
  std::unique_ptr<AutomationContext> context;
  BrowserEditing browser;
};

std::int32_t detail(const BrowserEditOutcome& outcome, const char* key) {
  const ChannelMap* map = outcome.details.map();
  const uiruntime::ChannelValue* value = map ? map->find(key) : nullptr;
  return value && value->get<std::int32_t>() ? *value->get<std::int32_t>() : -99;
}

TEST(BrowserEditTest, RangeInsideOneBlockIsSetOnThatBlock) {
  EditorPage page({"alpha beta", "gamma delta"});
  BrowserTextEdit& edit = page.browser.textEdit();
  ASSERT_TRUE(edit.available());
  const BrowserEditOutcome outcome = edit.selectRange(17, 22, std::string("delta"), false);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(page.fixture.accessibility.selectionsOf(page.blocks[1]), (std::vector<TextSpan>{{6, 11}}));
  EXPECT_EQ(detail(outcome, "actualStart"), 17);
  EXPECT_EQ(detail(outcome, "actualEnd"), 22);

  const BrowserEditOutcome caret = edit.moveCaretWithRetry(13);
  EXPECT_TRUE(caret.ok) << caret.error;
  EXPECT_EQ(page.fixture.accessibility.caretOf(page.blocks[1]), 2);
  EXPECT_EQ(page.callsOnHost("setSelection") + page.callsOnHost("addSelection") + page.callsOnHost("setCaretOffset"),
            0);
  EXPECT_EQ(page.shiftRights(), 0);
}

TEST(BrowserEditTest, RangeAcrossBlocksIsTakenOneCharacterAtATime) {
  EditorPage page({"alpha beta", "gamma delta"});
  const BrowserEditOutcome outcome = page.browser.textEdit().selectRange(6, 16, std::string("beta\ngamma"), false);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(page.shiftRights(), 10);
  EXPECT_EQ(page.fixture.accessibility.selectionsOf(page.blocks[0]), (std::vector<TextSpan>{{6, 10}}));
  EXPECT_EQ(page.fixture.accessibility.selectionsOf(page.blocks[1]), (std::vector<TextSpan>{{0, 5}}));
  EXPECT_EQ(page.callsOnHost("setSelection") + page.callsOnHost("addSelection"), 0);
}

TEST(BrowserEditTest, RangeLongerThanTheKeyBoundIsRefused) {
  EditorPage page({std::string(1500, 'a'), std::string(1500, 'b')});
  const BrowserEditOutcome outcome = page.browser.textEdit().selectRange(10, 2011, std::nullopt, false);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "Select failed");
  EXPECT_EQ(page.shiftRights(), 0);
}

TEST(BrowserEditTest, SelectionThatReadsBackLateIsWaitedFor) {
  EditorPage page({"alpha beta gamma"});
  testing::FakeAccessibility& tree = page.fixture.accessibility;
  // The browser shows the new selection only on the third read after it
  // was set.
  std::optional<TextSpan> pending;
  int reads = 0;
  tree.afterCall("setSelection", [&] {
    pending = tree.selectionsOf(page.blocks[0]).at(0);
    tree.setSelections(page.blocks[0], {});
    reads = 0;
  });
  tree.afterCall("addSelection", [&] {
    pending = tree.selectionsOf(page.blocks[0]).at(0);
    tree.setSelections(page.blocks[0], {});
    reads = 0;
  });
  tree.afterCall("selections", [&] {
    if (pending && ++reads == 3) tree.setSelections(page.blocks[0], {*std::exchange(pending, std::nullopt)});
  });
  const BrowserEditOutcome outcome = page.browser.textEdit().selectRange(6, 10, std::string("beta"), false);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(detail(outcome, "actualStart"), 6);
}

// A host that moves a requested [10, 20) to the block boundary at 8.
TEST(BrowserEditTest, BlockBoundarySnapIsRepairedOnlyWithSnapTolerance) {
  struct Case {
    const char* class_name;  // setSelection gives ProseMirror editors snap tolerance
    bool snaps_again;
    bool ok;
    std::string error;
    std::int32_t attempts_selecting;
  };
  const Case cases[] = {
      {"ProseMirror", false, true, "", 2},
      {"ProseMirror", true, false, "block-boundary snap: requested=[10,20) actual=[8,20) endpoints=start_differs", 2},
      // Without it the mismatch is retried until two reads agree.
      {"ql-editor", true, false, "read-back mismatch: requested=[10,20) actual=[8,20) endpoints=n/a", 2},
  };
  for (const Case& c : cases) {
    EditorPage page({"0123456789abcdefghijKLMNOPQRST"}, c.class_name);
    testing::FakeAccessibility& tree = page.fixture.accessibility;
    int selects = 0;
    auto snap = [&] {
      ++selects;
      const TextSpan now = tree.selectionsOf(page.blocks[0]).at(0);
      if (now.start > 8 && now.start <= 11 && now.end == 20 && (c.snaps_again || selects == 1)) {
        tree.setSelections(page.blocks[0], {TextSpan{8, 20}});
      }
    };
    tree.afterCall("setSelection", snap);
    tree.afterCall("addSelection", snap);
    const BrowserEditOutcome outcome = page.browser.textEdit().selectRange(10, 20, std::nullopt, IsProseMirrorClass(c.class_name));
    EXPECT_EQ(outcome.ok, c.ok) << c.class_name << " " << outcome.error;
    EXPECT_EQ(outcome.error, c.error) << c.class_name;
    EXPECT_EQ(selects, c.attempts_selecting) << c.class_name << c.snaps_again;
    if (c.ok) {
      EXPECT_EQ(tree.selectionsOf(page.blocks[0]), (std::vector<TextSpan>{{10, 20}}));
    }
  }
}

// The caret's read-back: at the offset, or one early in a ProseMirror
// editor; a caret further off answers false (an insertion would land
// there), also where it equals the range built for it at the document's
// end.
TEST(BrowserEditTest, CaretCountsOnlyAtItsOffsetOrOneEarlyWithDriftTolerance) {
  struct Case {
    const char* class_name;
    std::string text;
    int requested;
    int lands;  // -1: where it was asked
    bool ok;
  };
  const Case cases[] = {
      {"ProseMirror", "abcdefghij", 7, 6, true},
      {"ProseMirror", "abcdefghij", 7, 5, false},
      {"ql-editor", "abcdefghij", 7, 6, false},
      {"ql-editor", "abcdefghij", 7, -1, true},
      {"ql-editor", "abcde", 7, -1, false},
      {"ql-editor", "abcde", 9, -1, false},
  };
  for (const Case& c : cases) {
    EditorPage page({c.text}, c.class_name);
    testing::FakeAccessibility& tree = page.fixture.accessibility;
    if (c.lands >= 0) tree.afterCall("setCaretOffset", [&] { tree.setCaret(page.blocks[0], c.lands); });
    const BrowserEditOutcome outcome = page.browser.textEdit().moveCaretWithRetry(c.requested);
    EXPECT_EQ(outcome.ok, c.ok) << c.class_name << " " << c.text << " " << c.requested << "->" << c.lands << " "
                                << outcome.error;
  }
}

TEST(BrowserEditTest, OffsetsSkipZeroWidthSpaces) {
  EditorPage page({"a\u200B" "bcdef"});
  const BrowserEditOutcome outcome = page.browser.textEdit().selectRange(2, 5, std::string("cde"), false);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(page.fixture.accessibility.selectionsOf(page.blocks[0]), (std::vector<TextSpan>{{3, 6}}));
}

TEST(BrowserEditTest, ExpectedTextElsewhereFailsWithSummariesOnly) {
  EditorPage page({"abcdef"});
  const BrowserEditOutcome outcome = page.browser.textEdit().selectRange(0, 3, std::string("zzz"), false);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error.rfind("offset range holds [\u20393 chars\u203a lead=letter trail=letter], expected [\u20393 chars\u203a", 0),
            0u)
      << outcome.error;
  EXPECT_EQ(outcome.error.find("abc"), std::string::npos);
  EXPECT_EQ(outcome.error.find("zzz"), std::string::npos);

  // An expected text that is empty matches nothing.
  EditorPage other({"abcdef"});
  std::unique_ptr<BrowserDocumentSurface> field = OpenFocusedBrowserDocument(*other.context);
  ASSERT_TRUE(field);
  const std::u32string empty;
  const BrowserSelection result = SelectOffsetRange(*field, 0, 3, &empty, nullptr, false, false);
  EXPECT_NE(result.error.find("expected [\u20390 chars\u203a lead=none trail=none]"), std::string::npos) << result.error;
}

// Texts whose end repeats their start: an exact hit is not moved.
TEST(BrowserEditTest, SearchSelectsTheOccurrenceNearestTheHint) {
  struct Case {
    std::string document;
    std::string text;
    int hint;
    int start;
  };
  const Case cases[] = {
      {"aaaa", "aa", 2, 2},
      {"daddad", "dad", 3, 3},
      {"1.11.1", "1.1", 3, 3},
      {"dad", "dad", 0, 0},
      {"alpha beta gamma beta", "beta", 15, 17},
      {"alpha beta gamma beta", "beta", -1, 6},
  };
  for (const Case& c : cases) {
    EditorPage page({c.document});
    const BrowserEditOutcome outcome = page.browser.textEdit().selectByText(c.text, c.hint);
    EXPECT_TRUE(outcome.ok) << c.document << " " << outcome.error;
    EXPECT_EQ(detail(outcome, "requestedStart"), c.start) << c.document << " " << c.text;
    EXPECT_EQ(detail(outcome, "actualStart"), c.start) << c.document << " " << c.text;
  }
  EditorPage page({"alpha"});
  EXPECT_EQ(page.browser.textEdit().selectByText("zeta", 0).error, "FindText: not found");
  EXPECT_EQ(page.browser.textEdit().selectByText("", 0).error, "text is empty");
}

TEST(BrowserEditTest, ReadSelectionOffsetsReportsTheBlocksSelection) {
  EditorPage page({"alpha", "beta"});
  page.fixture.accessibility.setSelections(page.blocks[1], {TextSpan{1, 3}});
  const BrowserEditOutcome outcome = page.browser.textEdit().readSelectionOffsets();
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(detail(outcome, "actualStart"), 7);
  EXPECT_EQ(detail(outcome, "actualEnd"), 9);
}

// The focus on a wrapper without text of its own: the editor inside it is
// worked on.
TEST(BrowserEditTest, TextBearingElementInsideTheFocusedOneIsUsed) {
  AutomationFixture fixture;
  FakeElementSpec wrapper;
  wrapper.role = Role::Section;
  wrapper.interfaces = Interfaces{false, false, false, true, false};
  const Element focused = fixture.addFocusedField("", wrapper, 5151, 0x4c00003, "Chromium").element;
  FakeElementSpec panel;
  panel.role = Role::Panel;
  panel.interfaces = Interfaces{true, false, false, true, false};
  panel.text = " \uFFFC ";
  const Element blank = fixture.accessibility.add(focused, panel);
  FakeElementSpec editor;
  editor.role = Role::Entry;
  editor.states.editable = true;
  editor.text = "inner words";
  FakeElementSpec box;
  box.role = Role::Panel;
  const Element inner = fixture.accessibility.add(fixture.accessibility.add(focused, box), editor);
  EXPECT_TRUE(SameElement(FindTextBearingElement(fixture.accessibility, focused), inner));
  EXPECT_FALSE(SameElement(FindTextBearingElement(fixture.accessibility, focused), blank));

  BrowserEditing browser;
  browser.bind(fixture.context);
  const BrowserEditOutcome outcome = browser.textEdit().selectRange(6, 11, std::string("words"), false);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(fixture.accessibility.selectionsOf(inner), (std::vector<TextSpan>{{6, 11}}));

  // Nothing with text: the focused element itself.
  AutomationFixture empty;
  const Element alone = empty.addFocusedField("", wrapper).element;
  EXPECT_TRUE(SameElement(FindTextBearingElement(empty.accessibility, alone), alone));
}

// Text only a child of the focused element holds (not embedded in its
// text): found by the search of its descendants.
TEST(BrowserEditTest, SearchGoesOnInTheDescendants) {
  AutomationFixture fixture;
  FakeElementSpec outer;
  outer.role = Role::Section;
  const Element focused = fixture.addFocusedField("outer text", outer, 5151, 0x4c00003, "Chromium").element;
  FakeElementSpec box;
  box.role = Role::Panel;
  box.text = "";
  const Element middle = fixture.accessibility.add(focused, box);
  FakeElementSpec child;
  child.role = Role::Paragraph;
  child.text = "the needle here";
  const Element inner = fixture.accessibility.add(middle, child);
  BrowserEditing browser;
  browser.bind(fixture.context);
  const BrowserEditOutcome outcome = browser.textEdit().selectByText("needle", -1);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(fixture.accessibility.selectionsOf(inner), (std::vector<TextSpan>{{4, 10}}));
  EXPECT_EQ(detail(outcome, "requestedStart"), 4);

  EXPECT_EQ(browser.textEdit().selectByText("absent", -1).error, "FindText: not found");
  EXPECT_EQ(SelectByTextInDescendants(fixture.context, inner, U"x", 0, -1, nullptr).error, "no children");
}

TEST(BrowserEditTest, NoFocusedEditorIsReported) {
  AutomationFixture fixture;
  BrowserEditing browser;
  browser.bind(fixture.context);
  EXPECT_EQ(browser.textEdit().selectRange(0, 1, std::nullopt, false).error, "el is null");
  EXPECT_EQ(browser.textEdit().selectByText("a", 0).error, "focused is null");
}

TEST(BrowserEditTest, ScrollIntoViewAsksTheBlockHoldingTheRange) {
  EditorPage page({"alpha", "beta gamma"});
  std::unique_ptr<BrowserDocumentSurface> field = OpenFocusedBrowserDocument(*page.context);
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->scrollIntoView({11, 16}));
  const auto calls = page.fixture.accessibility.calls();
  const auto scroll = std::find_if(calls.begin(), calls.end(),
                                   [](const testing::RecordedCall& call) { return call.method == "scrollSubstringTo"; });
  ASSERT_NE(scroll, calls.end());
  EXPECT_EQ(scroll->element, testing::FakeAccessibility::idOf(page.blocks[1]));
  EXPECT_EQ(scroll->numbers, (std::vector<int>{5, 10}));
}

// The pastes put the user's clipboard back, every format of it, once the
// editor has taken the paste.
TEST(BrowserEditTest, PastesPutTheUsersClipboardBack) {
  const ClipboardSnapshot users{{{"image/png", {1, 2, 3}}, {"text/plain;charset=utf-8", {'m', 'i', 'n', 'e'}}}};
  struct Case {
    std::optional<StructuralPasteShape> shape;  // none: the plain route of the text edit seam
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {std::nullopt, {"text/plain;charset=utf-8"}},
      {StructuralPasteShape::PlainText, {"text/plain;charset=utf-8"}},
      {StructuralPasteShape::Paragraphs, {"text/html", "text/plain;charset=utf-8"}},
      {StructuralPasteShape::LineBreaks, {"text/html", "text/plain;charset=utf-8"}},
      {StructuralPasteShape::SlateFragment, {"text/html", "text/plain;charset=utf-8"}},
  };
  for (const Case& c : cases) {
    EditorPage page({"alpha"});
    page.fixture.clipboard.setFormats(users);
    const StructuralPasteSent sent = c.shape ? page.browser.structuralPaste().paste("a\nb", *c.shape, std::chrono::milliseconds(60))
                                             : StructuralPasteSent{page.browser.textEdit().pasteOverSelection("a\nb").ok, 0, {}};
    EXPECT_TRUE(sent.sent);
    // The rich-text form's size, for the insertion's line.
    const bool rich = c.shape && *c.shape != StructuralPasteShape::PlainText;
    EXPECT_EQ(sent.html_bytes, rich ? page.keys.pasted_formats->formats.front().second.size() : 0u);
    ASSERT_TRUE(page.keys.pasted_formats);
    std::vector<std::string> types;
    for (const auto& [type, bytes] : page.keys.pasted_formats->formats) types.push_back(type);
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(page.keys.pasted, (std::vector<std::string>{"a\nb"}));
    EXPECT_EQ(page.fixture.clipboard.contents(), users);
    const std::vector<std::string> calls = page.fixture.clipboard.callNames();
    EXPECT_EQ(calls.front(), "snapshot");
    EXPECT_EQ(calls.back(), "restore");
  }
}

// A browser fetches a paste at once but shows it a moment later, and drops
// it when the clipboard changes in between: the user's content goes back
// only once the editor's text has changed.
TEST(BrowserEditTest, ClipboardGoesBackOnlyOnceThePasteShows) {
  EditorPage page({"alpha"});
  testing::FakeAccessibility& tree = page.fixture.accessibility;
  tree.setCaret(page.blocks[0], 5);
  const ClipboardSnapshot users{{{"text/plain;charset=utf-8", {'m', 'i', 'n', 'e'}}}};
  page.fixture.clipboard.setFormats(users);
  std::optional<std::string> pending;
  int reads = 0;
  std::optional<ClipboardSnapshot> when_shown;
  page.keys.on_paste = [&](const std::string& text) { pending = text; };
  tree.afterCall("text", [&] {
    if (pending && ++reads == 3) {
      when_shown = page.fixture.clipboard.contents();
      tree.typeAt(page.blocks[0], *std::exchange(pending, std::nullopt));
    }
  });
  EXPECT_TRUE(page.browser.structuralPaste().paste(" x\ny", StructuralPasteShape::Paragraphs, std::chrono::milliseconds(0)).sent);
  ASSERT_TRUE(when_shown);
  EXPECT_NE(*when_shown, users);
  EXPECT_EQ(tree.textOf(page.blocks[0]), "alpha x\ny");
  EXPECT_EQ(page.fixture.clipboard.contents(), users);
}

// Every paste gives the clipboard 30 ms before Ctrl+V and the editor its
// settle after it, also when the editor takes the content at once; an empty
// text is Delete and the settle.
TEST(BrowserEditTest, PastesWaitBeforeTheirKeysAndSettleAfterThem) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::string text;
    std::optional<StructuralPasteShape> shape;  // none: the replacement's plain route
    milliseconds settle;
  };
  const Case cases[] = {
      {"the replacement's plain route", "ab", std::nullopt, kBrowserRouteSettle},
      {"an insertion's plain paste", "a\nb", StructuralPasteShape::PlainText, milliseconds(60)},
      {"an insertion's paragraphs", "a\nb", StructuralPasteShape::Paragraphs, milliseconds(0)},
      {"a replacement's paragraphs", "a\nb", StructuralPasteShape::Paragraphs, kBrowserRouteSettle},
      {"an empty replacement", "", std::nullopt, kBrowserRouteSettle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorPage page({"alpha"});
    testing::FakeAccessibility& tree = page.fixture.accessibility;
    tree.setCaret(page.blocks[0], 5);
    std::optional<AutomationClock::time_point> keys_at;
    page.keys.on_paste = [&](const std::string& text) {
      keys_at = page.fixture.clock.now();
      tree.typeAt(page.blocks[0], text);
    };
    const AutomationClock::time_point start = page.fixture.clock.now();
    const bool sent = c.shape ? page.browser.structuralPaste().paste(c.text, *c.shape, c.settle).sent
                              : page.browser.textEdit().pasteOverSelection(c.text).ok;
    const AutomationClock::time_point end = page.fixture.clock.now();
    EXPECT_TRUE(sent);
    if (c.text.empty()) {
      ASSERT_EQ(page.keys.presses.size(), 1u);
      EXPECT_EQ(page.keys.presses[0].first, 0x2E);
      EXPECT_EQ(end - start, c.settle);
      continue;
    }
    ASSERT_TRUE(keys_at);
    EXPECT_EQ(*keys_at - start, kPasteBeforeKeys);
    EXPECT_EQ(end - *keys_at, c.settle);
  }
}

TEST(BrowserEditTest, PasteFailuresAndTheEmptyText) {
  {
    EditorPage page({"alpha"});
    page.fixture.clipboard.failCalls("setContent");
    EXPECT_EQ(page.browser.textEdit().pasteOverSelection("a").error, "SetClipboard failed");
    const std::vector<std::string> errors = {PasteStructured(*page.context, U"a\nb", StructuralPasteShape::Paragraphs, std::chrono::milliseconds(0)).error};
    EXPECT_EQ(errors.front(), "SetClipboard (CF_HTML) failed");
    EXPECT_TRUE(page.keys.presses.empty());
  }
  {
    EditorPage page({"alpha"});
    EXPECT_TRUE(page.browser.structuralPaste().paste("", StructuralPasteShape::SlateFragment, std::chrono::milliseconds(0)).sent);
    ASSERT_EQ(page.keys.presses.size(), 1u);
    EXPECT_EQ(page.keys.presses[0].first, 0x2E);
    EXPECT_TRUE(page.fixture.clipboard.callNames().empty());
  }
}

}  // namespace
}  // namespace runner::text_automation
